#include <gtest/gtest.h>

#include <string>

#include "camera/CameraValues.h"

namespace quor {
namespace {

TEST(CameraValuesTest, AddressKeepsItsTextAndReadsHostAndPort) {
    struct Case {
        const char* text;
        const char* host;
        int port;
    };
    const Case cases[] = {
        {"192.168.0.5", "192.168.0.5", 80},    {"192.168.0.5:8080", "192.168.0.5", 8080},
        {"192.168.0.5:80", "192.168.0.5", 80},  // written with its port: shown so
        {"10.0.0.1:0", "10.0.0.1", 0},          // not a port: never asked
        {"10.0.0.1:70000", "10.0.0.1", 0},     {"10.0.0.1:", "10.0.0.1", 0},
    };
    for (const Case& c : cases) {
        const CameraAddress address(c.text);
        EXPECT_EQ(address.Text(), c.text);
        EXPECT_EQ(address.Host(), c.host) << c.text;
        EXPECT_EQ(address.Port(), c.port) << c.text;
    }
}

TEST(CameraValuesTest, VersionIsKeptWithoutItsPrefixAndLabelledWithIt) {
    struct Case {
        const char* label;
        const char* text;
    };
    const Case cases[] = {
        {"ver1.11", "1.11"},
        {"1.11", "1.11"},         // a version as the camera reports it is taken as it is
        {"verver2.0", "ver2.0"},  // only one prefix is the tool's own
        {"version", "sion"},      // the prefix is a prefix, whatever follows
        {"unknown", "unknown"},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FirmwareVersion::FromLabel(c.label).Text(), c.text) << c.label;
    }
    EXPECT_EQ(FirmwareVersion::FromReported("1.11").Label(), "ver1.11");
    EXPECT_EQ(FirmwareVersion::FromReported("1.11"), FirmwareVersion::FromLabel("ver1.11"));
    EXPECT_FALSE(FirmwareVersion::FromReported("1.10") == FirmwareVersion::FromLabel("ver1.11"));
    // A camera reporting a version that merely starts with "ver" is not the tool's label.
    EXPECT_FALSE(FirmwareVersion::FromReported("ver1.11") == FirmwareVersion::FromLabel("ver1.11"));
}

TEST(CameraValuesTest, CredentialsBuildTheAuthorizationLine) {
    EXPECT_EQ(BasicCredentials::FromToken("YWRtaW46cXVvcg==").HeaderLine(),
              "Authorization: Basic YWRtaW46cXVvcg==");
    EXPECT_EQ(BasicCredentials::FromPair("admin:quor").Token(), "YWRtaW46cXVvcg==");
    EXPECT_EQ(BasicCredentials::FromNameAndPassword(u"admin", u"quor").Token(), "YWRtaW46cXVvcg==");
    // Names and passwords are sent as UTF-8; no credentials at all is ":" alone.
    EXPECT_EQ(BasicCredentials::FromNameAndPassword(u"J\u00fcrgen", u"pa ss").Token(),
              "SsO8cmdlbjpwYSBzcw==");
    EXPECT_EQ(BasicCredentials::FromNameAndPassword(u"", u"").HeaderLine(),
              "Authorization: Basic Og==");
}

}  // namespace
}  // namespace quor
