#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quor {

// The Basic credentials of a camera's factory-default administrator, in force right after an
// upgrade: saved settings are written back with them. The value is built in
// (QUOR_FACTORY_CREDENTIALS) and a site can replace it for one run of the program, from the
// environment variable of the same name or from the command line.

// Name of the environment variable that overrides the built-in value.
inline constexpr const char* kFactoryCredentialsVariable = "QUOR_FACTORY_CREDENTIALS";

// Checks that `token` is what a camera expects after "Authorization: Basic ": exactly 16
// characters of standard Base64 ("=" only as trailing padding, unused bits zero) whose bytes
// are a name and a password joined by ":". Empty when it is; otherwise why not, as a sentence.
std::string CheckFactoryCredentials(std::string_view token);

// Where the credentials in force came from.
enum class FactoryCredentialsSource { BuiltIn, Environment, CommandLine };

struct FactoryCredentialsChoice {
    std::string token;  // the value to use; empty when `error` is set
    FactoryCredentialsSource source = FactoryCredentialsSource::BuiltIn;
    std::string error;  // empty when the chosen value is sound
};

// The command-line value when given, else the environment's when set and not empty, else the
// built-in one; checked, with an error that names where the refused value came from.
FactoryCredentialsChoice ChooseFactoryCredentials(const std::optional<std::string>& option,
                                                  const std::optional<std::string>& environment);

// The value the program was built with.
std::string BuiltInFactoryCredentials();
// The value in force for this process: the built-in one until SetFactoryCredentials.
std::string CurrentFactoryCredentials();
// Replaces the value in force for this process. False, and nothing changed, for a token that
// CheckFactoryCredentials refuses. Safe from any thread; meant to be called once at start.
bool SetFactoryCredentials(const std::string& token);

}  // namespace quor
