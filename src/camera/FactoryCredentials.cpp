/*
 * Checks a Basic-credentials token by decoding its Base64 by hand, picks the token from the
 * command line, the environment or the build, and keeps the value in force for the process behind
 * a mutex. Only SetFactoryCredentials writes that value, and it first runs the check that
 * ChooseFactoryCredentials reports with, so a refused token never replaces it.
 */
#include "camera/FactoryCredentials.h"

#include <mutex>

#ifndef QUOR_FACTORY_CREDENTIALS
#error "QUOR_FACTORY_CREDENTIALS is set by the build"
#endif

namespace quor {
namespace {

constexpr size_t kTokenLength = 16;

// Value of one Base64 character; -1 for any other character.
int Sextet(char c) {
    // The standard alphabet's order: 'A' is 0, 'a' is 26 and '0' is 52.
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// C++ builds a function-local static once, on first use, even when threads race to it.
std::mutex& SettingMutex() {
    static std::mutex m;
    return m;
}

std::string& Setting() {
    static std::string value = QUOR_FACTORY_CREDENTIALS;
    return value;
}

}  // namespace

std::string CheckFactoryCredentials(std::string_view token) {
    if (token.size() != kTokenLength) {
        return "it has " + std::to_string(token.size()) + " characters instead of 16";
    }
    size_t padding = 0;
    while (padding < token.size() && token[token.size() - 1 - padding] == '=') ++padding;
    if (padding > 2) return "it ends in more than two \"=\"";
    const std::string_view digits = token.substr(0, token.size() - padding);
    std::string bytes;
    unsigned buffer = 0;
    int bits = 0;
    for (char c : digits) {
        const int v = Sextet(c);
        if (v < 0) {
            // An "=" among the digits is not trailing padding.
            if (c == '=') return "\"=\" may only pad its end";
            return "it holds a character that is not Base64";
        }
        // Sextets gather in `buffer`, and a byte leaves whenever 8 bits are ready. 16 digits give
        // 12 bytes with no bits left; 15 digits and one "=" give 11 bytes with 2 bits left; 14
        // digits and two "=" give 10 bytes with 4 bits left.
        buffer = (buffer << 6) | static_cast<unsigned>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            bytes += static_cast<char>((buffer >> bits) & 0xFF);
        }
    }
    // What the last character carries beyond the final byte must be zero, or the token is not
    // the encoding of any name and password (a camera would decode something else).
    if (bits > 0 && (buffer & ((1u << bits) - 1)) != 0)
        return "its last character is not canonical";
    if (bytes.find(':') == std::string::npos) {
        return "it does not encode a name and a password joined by \":\"";
    }
    return {};
}

// An option that was given wins even when it is empty, and is then refused for its length. An
// empty environment variable counts as unset.
FactoryCredentialsChoice ChooseFactoryCredentials(const std::optional<std::string>& option,
                                                  const std::optional<std::string>& environment) {
    FactoryCredentialsChoice choice;
    std::string from;
    if (option) {
        choice.token = *option;
        choice.source = FactoryCredentialsSource::CommandLine;
        from = "--factory-credentials";
    } else if (environment && !environment->empty()) {
        choice.token = *environment;
        choice.source = FactoryCredentialsSource::Environment;
        from = kFactoryCredentialsVariable;
    } else {
        choice.token = BuiltInFactoryCredentials();
        from = "the built-in factory credentials";
    }
    // The value itself is not repeated: it is a password.
    if (std::string why = CheckFactoryCredentials(choice.token); !why.empty()) {
        choice.error =
            from + ": not a 16-character Base64 token of \"name:password\" (" + why + ")";
        // Emptied, since `token` is documented as empty whenever `error` is set.
        choice.token.clear();
    }
    return choice;
}

std::string BuiltInFactoryCredentials() { return QUOR_FACTORY_CREDENTIALS; }

// Returns a copy taken under the lock.
std::string CurrentFactoryCredentials() {
    std::lock_guard<std::mutex> lock(SettingMutex());
    return Setting();
}

bool SetFactoryCredentials(const std::string& token) {
    if (!CheckFactoryCredentials(token).empty()) return false;
    std::lock_guard<std::mutex> lock(SettingMutex());
    Setting() = token;
    return true;
}

}  // namespace quor
