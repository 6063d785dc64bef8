/*
 * Tests SHGetKnownFolderPath and BCryptGenRandom against the simulated machine. Each folder id
 * maps to one of the machine's known folders, which comes back as a UTF-16 string the caller frees
 * with CoTaskMemFree. A folder set to none fails with E_FAIL and writes a null path, while an
 * unknown id or a null out-pointer is an invalid argument. Random bytes come from the current
 * machine's random source, so a given seed decides them. A failure injected into that source is
 * returned as the status until it is cleared. Bad pairs of algorithm handle, buffer and flags get
 * their own statuses.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "common/utf.hpp"
#include "platform/bcrypt.hpp"
#include "platform/shell.hpp"
#include "platform/sim/machine.hpp"

namespace {

using platform::sim::KnownFolder;

// Pairs a folder id with the machine folder it must resolve to.
struct FolderCase {
    const platform::KNOWNFOLDERID* id;
    KnownFolder folder;
};

class KnownFolderPath : public ::testing::TestWithParam<FolderCase> {};

TEST_P(KnownFolderPath, GivesTheMachinesFolderAsAWideString) {
    platform::sim::ScopedMachine m;
    // The out-pointer starts as a non-null sentinel, so the assertions prove the call itself wrote
    // it.
    char16_t* path = reinterpret_cast<char16_t*>(1);
    ASSERT_EQ(
        platform::SHGetKnownFolderPath(*GetParam().id, platform::kKfFlagDefault, nullptr, &path),
        platform::kSOk);
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(common::utf16_to_utf8(path), m->folders().known_folder(GetParam().folder)->string());
    platform::CoTaskMemFree(path);
}

TEST_P(KnownFolderPath, FailsWithANullPathWhenTheFolderHasNone) {
    platform::sim::ScopedMachine m;
    m->folders().set_known_folder(GetParam().folder, std::nullopt);
    // The same sentinel shows that a failing call sets the path to null.
    char16_t* path = reinterpret_cast<char16_t*>(1);
    EXPECT_EQ(platform::SHGetKnownFolderPath(*GetParam().id, 0, nullptr, &path), platform::kEFail);
    EXPECT_EQ(path, nullptr);
    platform::CoTaskMemFree(path);
}

INSTANTIATE_TEST_SUITE_P(
    Folders, KnownFolderPath,
    ::testing::Values(FolderCase{&platform::kFolderidLocalappdata, KnownFolder::LocalAppData},
                      FolderCase{&platform::kFolderidRoamingappdata, KnownFolder::RoamingAppData},
                      FolderCase{&platform::kFolderidProfile, KnownFolder::Profile}));

TEST(KnownFolderPathArgs, UnknownFolderIdIsInvalidArgument) {
    platform::sim::ScopedMachine m;
    platform::KNOWNFOLDERID other = platform::kFolderidProfile;
    // Flipping one bit of the last byte makes the id differ from the profile id, and the call
    // rejects it as an invalid argument.
    other.Data4[7] ^= 1;
    char16_t* path = nullptr;
    EXPECT_EQ(platform::SHGetKnownFolderPath(other, 0, nullptr, &path), platform::kEInvalidarg);
    EXPECT_EQ(path, nullptr);
    EXPECT_EQ(platform::SHGetKnownFolderPath(platform::kFolderidProfile, 0, nullptr, nullptr),
              platform::kEInvalidarg);
}

TEST(KnownFolderPathArgs, NonAsciiFolderSurvivesTheWideString) {
    platform::sim::ScopedMachine m;
    // A folder with non-ASCII names must come back as the UTF-16 form of its UTF-8 path.
    auto folder = m->folders().root() / "Usérs" / "测试";
    m->folders().set_known_folder(KnownFolder::RoamingAppData, folder);
    char16_t* path = nullptr;
    ASSERT_EQ(platform::SHGetKnownFolderPath(platform::kFolderidRoamingappdata, 0, nullptr, &path),
              platform::kSOk);
    EXPECT_EQ(std::u16string(path), common::utf8_to_utf16(folder.string()));
    platform::CoTaskMemFree(path);
}

TEST(GenRandom, FillsFromTheMachinesRandomSource) {
    platform::sim::ScopedMachine reference, installed;  // the later one is current
    reference->random().seed(7);
    installed->random().seed(7);
    // reference draws the expected 24 bytes from seed 7 itself. got is filled through
    // BCryptGenRandom, which uses installed, the current machine, with the same seed.
    std::array<uint8_t, 24> expected{}, got{};
    reference->random().bytes(expected);
    ASSERT_EQ(
        platform::BCryptGenRandom(nullptr, got.data(), static_cast<platform::ULONG>(got.size()),
                                  platform::kBcryptUseSystemPreferredRng),
        platform::kStatusSuccess);
    EXPECT_EQ(got, expected);
}

TEST(GenRandom, ReportsTheMachinesFailureAndRecovers) {
    platform::sim::ScopedMachine m;
    constexpr platform::NTSTATUS kUnsuccessful = static_cast<platform::NTSTATUS>(0xC0000001);
    // The injected status is returned as-is. Setting it back to none makes the next call succeed.
    m->random().set_failure(kUnsuccessful);
    std::array<uint8_t, 16> buf{};
    EXPECT_EQ(
        platform::BCryptGenRandom(nullptr, buf.data(), 16, platform::kBcryptUseSystemPreferredRng),
        kUnsuccessful);
    m->random().set_failure(std::nullopt);
    EXPECT_EQ(
        platform::BCryptGenRandom(nullptr, buf.data(), 16, platform::kBcryptUseSystemPreferredRng),
        platform::kStatusSuccess);
}

TEST(GenRandom, RejectsBadArgumentCombinations) {
    platform::sim::ScopedMachine m;
    auto* fake = reinterpret_cast<platform::BCRYPT_ALG_HANDLE>(0x40);
    std::array<uint8_t, 8> buf{};
    struct Case {
        platform::BCRYPT_ALG_HANDLE alg;
        uint8_t* buffer;
        platform::ULONG flags;
        platform::NTSTATUS status;
    } cases[] = {
        {nullptr, buf.data(), 0, platform::kStatusInvalidHandle},
        {fake, buf.data(), platform::kBcryptUseSystemPreferredRng,
         platform::kStatusInvalidParameter},
        {fake, buf.data(), 0, platform::kStatusInvalidHandle},
        {nullptr, nullptr, platform::kBcryptUseSystemPreferredRng,
         platform::kStatusInvalidParameter},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::BCryptGenRandom(c.alg, c.buffer, 8, c.flags), c.status);
    }
}

}  // namespace
