/*
 * Tests the factory credentials setting. A token is sound only if it is sixteen Base64 characters
 * whose decoded text joins a name and a password with a colon. The value comes from a command-line
 * option, then an environment variable, then a built-in value, and it lands in a process-wide
 * setting that CameraHttpClient reads. The last test changes that shared setting and puts back the
 * built-in value before it ends.
 */
#include <gtest/gtest.h>

#include <string>

#include "camera/CameraHttpClient.h"
#include "camera/FactoryCredentials.h"
#include "platform/Base64.h"

namespace quor {
namespace {

// CheckFactoryCredentials returns an empty string for a sound token and a reason otherwise.
// Sixteen characters decode to 12 bytes, less one for each padding character: root:secret has 11
// bytes and one padding character, adm:password has 12 and none.
TEST(FactoryCredentialsTest, CheckAcceptsOnlySixteenCharactersOfBase64OfNameAndPassword) {
    struct Case {
        std::string token;
        bool sound;
        const char* why;
    };
    // With two padding characters, the last data character may carry only four bits. A character
    // with its low bits set leaves bits over and is refused.
    const Case cases[] = {
        {"YWRtaW46cXVvcg==", true, "admin:quor, two padding characters"},
        {Base64Encode("root:secret"), true, "one padding character"},
        {Base64Encode("adm:password"), true, "no padding"},
        {"+/94OnBhc3N3bw==", true, "+ and / in the alphabet"},
        {"", false, "empty"},
        {"YWRtaW46cXVvcg=", false, "15 characters"},
        {"YWRtaW46cXVvcg===", false, "17 characters"},
        {"YWRtaW46cXVvcg==\n", false, "a trailing line break"},
        {"YWRtaW46 XVvcg==", false, "a space"},
        {"YWRtaW46cXVvc-==", false, "a character outside the alphabet"},
        {"YWRtaW46cX=vcg==", false, "padding in the middle"},
        {"YWRtaW46cXV=====", false, "more than two padding characters"},
        {"YWRtaW46cXVvch==", false, "bits left over in the last character"},
        {Base64Encode("adminpasswd!"), false, "no colon between name and password"},
    };
    for (const Case& c : cases) {
        const std::string why = CheckFactoryCredentials(c.token);
        // The reason is printed when a case fails, so a wrong verdict shows what the check said.
        EXPECT_EQ(why.empty(), c.sound) << c.why << ": " << why;
    }
}

TEST(FactoryCredentialsTest, ChoiceTakesTheOptionThenTheEnvironmentThenTheBuiltInValue) {
    const std::string a = Base64Encode("root:secret");
    const std::string b = Base64Encode("adm:password");
    using S = FactoryCredentialsSource;
    struct Case {
        std::optional<std::string> option;
        std::optional<std::string> environment;
        std::string token;
        S source;
    };
    // An empty environment value falls through to the built-in token. A sound option is taken
    // without the variable being checked, so a malformed variable cannot block it.
    const Case cases[] = {
        {a, b, a, S::CommandLine},
        {std::nullopt, b, b, S::Environment},
        {std::nullopt, std::nullopt, BuiltInFactoryCredentials(), S::BuiltIn},
        // An empty variable is an unset one.
        {std::nullopt, "", BuiltInFactoryCredentials(), S::BuiltIn},
        // A sound option wins over a malformed variable, which is then not looked at.
        {a, "junk", a, S::CommandLine},
    };
    for (const Case& c : cases) {
        const FactoryCredentialsChoice choice = ChooseFactoryCredentials(c.option, c.environment);
        EXPECT_EQ(choice.error, "");
        EXPECT_EQ(choice.token, c.token);
        EXPECT_EQ(choice.source, c.source);
    }
}

TEST(FactoryCredentialsTest, RefusedChoiceNamesItsSourceAndNeverRepeatsTheValue) {
    const std::string secret = "c2VjcmV0c2VjcmV0";  // 16 characters, no colon inside
    const struct {
        std::optional<std::string> option;
        std::optional<std::string> environment;
        const char* named;
    } cases[] = {
        {secret, std::nullopt, "--factory-credentials"},
        {std::nullopt, secret, "QUOR_FACTORY_CREDENTIALS"},
        {"", Base64Encode("root:secret"), "--factory-credentials"},  // given empty on purpose
    };
    // An empty option still counts as given. It is refused and does not fall through to a sound
    // environment value.
    for (const auto& c : cases) {
        const FactoryCredentialsChoice choice = ChooseFactoryCredentials(c.option, c.environment);
        EXPECT_EQ(choice.token, "");
        // rfind with position 0 matches only at the start, so the error must begin with the option
        // or variable name. The token itself must never appear in the error.
        EXPECT_EQ(choice.error.rfind(c.named, 0), 0u) << choice.error;
        EXPECT_EQ(choice.error.find(secret), std::string::npos) << choice.error;
    }
}

TEST(FactoryCredentialsTest, TheSettingInForceIsWhatTheRestoreIsSentWith) {
    EXPECT_EQ(CheckFactoryCredentials(BuiltInFactoryCredentials()), "");
    EXPECT_EQ(CameraHttpClient::FactoryCredentials().Token(), BuiltInFactoryCredentials());

    const std::string site = Base64Encode("root:secret");
    // SetFactoryCredentials returns true and replaces the value for a sound token. It returns
    // false and keeps the current value for a malformed one.
    ASSERT_TRUE(SetFactoryCredentials(site));
    EXPECT_EQ(CameraHttpClient::FactoryCredentials().Token(), site);
    // A malformed value changes nothing.
    EXPECT_FALSE(SetFactoryCredentials("not base64 at all"));
    EXPECT_EQ(CurrentFactoryCredentials(), site);

    // The setting outlives this test, so it is set back to the built-in token for the tests that
    // follow.
    ASSERT_TRUE(SetFactoryCredentials(BuiltInFactoryCredentials()));
}

}  // namespace
}  // namespace quor
