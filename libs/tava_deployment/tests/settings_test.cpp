// The compiled-in settings and the key unmasking.

#include <gtest/gtest.h>

#include <openssl/sha.h>

#include <string>
#include <vector>

#include "tava_deployment/settings.hpp"

namespace tava_deployment {
namespace {

TEST(Unmask, EachByteIsTheBlockXorTheConstantsDigestCyclingEvery32Bytes) {
    MaskedKey key;
    key.constant.fill(0x5A);
    uint8_t digest[SHA256_DIGEST_LENGTH];
    // The digest is computed here independently of unmask, so the test checks the derivation
    // rather than repeating it.
    SHA256(key.constant.data(), key.constant.size(), digest);
    // A block of 70 bytes whose key is 'k' + i % 26: byte 32 and byte 64
    // reuse digest bytes 0, ...
    std::string expected;
    // Byte 32 expects 'a'+6 = 'g' masked with digest byte 0. Byte 64 expects 'a'+12 = 'm', masked
    // with digest byte 0 again.
    for (size_t i = 0; i < 70; ++i) {
        expected += static_cast<char>('a' + i % 26);
        key.block.push_back(static_cast<uint8_t>(expected.back()) ^ digest[i % 32]);
    }
    EXPECT_EQ(unmask(key).text(), expected);
}

TEST(Redact, EveryWholeOccurrenceOfTheSecretIsMarked) {
    struct Case {
        const char* text;
        const char* secret;
        const char* expected;
    };
    // "aaaa" with "aa" gives two markers, not three, since matches do not overlap. A prefix of the
    // secret or a change of case is left alone. Empty text is shorter than any secret, and an
    // empty secret leaves the text unchanged.
    const Case cases[] = {
        {"key: s3cr3t", "s3cr3t", "key: [redacted]"},
        {"s3cr3ts3cr3t and s3cr3t.", "s3cr3t", "[redacted][redacted] and [redacted]."},
        {"aaaa", "aa", "[redacted][redacted]"},
        {"s3cr3 is only a part", "s3cr3t", "s3cr3 is only a part"},
        {"S3CR3T differs in case", "s3cr3t", "S3CR3T differs in case"},
        {"", "s3cr3t", ""},
        {"no secret", "", "no secret"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string text(c.text);
        std::string secret(c.secret);
        std::vector<uint8_t> bytes(text.begin(), text.end());
        // The span views the string's bytes without its terminator, so only the secret's
        // characters are matched.
        redact(bytes, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(secret.data()),
                                               secret.size()));
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.expected);
    }
}

// Checks the settings compiled into this binary: the unmasked key lengths match the header's
// stated 56 and 88 bytes, and both timeouts are the ServiceEndpoint defaults.
TEST(CompiledSettings, TheDevelopmentDeploymentHoldsKeysOfTheirLengthsAndTheBuildsCa) {
    const Settings& s = compiled();
    EXPECT_TRUE(s.report_service.base_url.starts_with("https://"));
    EXPECT_FALSE(s.report_service.base_url.ends_with("/"));
    EXPECT_EQ(s.access_id.size(), 22u);
    Secret access = unmask(s.report_key);
    EXPECT_EQ(access.text().size(), 56u);
    EXPECT_EQ(unmask(s.signing_key).bytes().size(), 88u);
    EXPECT_TRUE(s.trusted_roots_pem.starts_with("-----BEGIN CERTIFICATE-----"));
    EXPECT_EQ(s.report_service.connect_timeout, std::chrono::seconds(15));
    EXPECT_EQ(s.report_service.total_timeout, std::chrono::seconds(60));
}

TEST(ScopedSettings, ReplacesTheSettingsInForceAndPutsThemBack) {
    // A copy taken before the guard, so the check after the scope shows the earlier value back in
    // force.
    const std::string before = current()->report_service.base_url;
    {
        Settings s = compiled();
        s.report_service.base_url = "https://127.0.0.1:1";
        // The guard stores its own copy of s, so later changes to s would not reach current().
        ScopedSettings guard(s);
        EXPECT_EQ(current()->report_service.base_url, "https://127.0.0.1:1");
    }
    EXPECT_EQ(current()->report_service.base_url, before);
}

}  // namespace
}  // namespace tava_deployment
