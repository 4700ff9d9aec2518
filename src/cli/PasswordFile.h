#pragma once

#include <string>

namespace quor {

// The password file that names standard input.
constexpr const char* kPasswordFromInput = "-";

// The password: the first line of the file (of standard input for "-", read up to its first
// line end only), without its line end and without a UTF-8 byte-order mark before it. False
// with `error` (a sentence naming the file) when the file is missing, unreadable, empty, not
// UTF-8 text, or its first line is empty; standard input is refused when it is a terminal.
// `warning` (optional) gets a sentence when other users of the computer can read the file.
bool ReadPasswordFile(const std::string& path, std::string& password, std::string& error,
                      std::string* warning = nullptr);

// Asks for the password of `user` on the controlling terminal (/dev/tty), echo off, and reads
// one line. False with `error` when there is no terminal to ask on, or the line read is empty
// or not UTF-8 text. The prompt and the line end after the answer go to the terminal only.
bool AskPassword(const std::string& user, std::string& password, std::string& error);

}  // namespace quor
