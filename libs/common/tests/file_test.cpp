#include <gtest/gtest.h>
#include <random>

#include <fstream>
#include <sstream>

#include "common/file.hpp"

namespace {

namespace fs = std::filesystem;

std::string read_all(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class SaveFile : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("tava-file-test-" + std::to_string(std::random_device{}()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
};

TEST_F(SaveFile, WritesThePartsInOrderAndReplacesTheOldFile) {
    auto target = dir / "a.bin";
    ASSERT_TRUE(common::save_file_atomically(target, "old"));
    const uint8_t one[] = {'n', 'e'};
    const uint8_t two[] = {'w'};
    const std::span<const uint8_t> parts[] = {one, {}, two};
    ASSERT_TRUE(common::save_file_atomically(target, parts));
    EXPECT_EQ(read_all(target), "new");
    EXPECT_FALSE(fs::exists(dir / "a.bin.tmp"));
}

TEST_F(SaveFile, FailuresLeaveTheOldFileWholeAndNoTemporaryBehind) {
    // Renaming over a folder fails after the temporary file was written.
    auto folder = dir / "taken";
    fs::create_directories(folder / "inside");
    auto r = common::save_file_atomically(folder, "text");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().stage, common::SaveStage::Replace);
    EXPECT_TRUE(fs::is_directory(folder / "inside"));
    EXPECT_FALSE(fs::exists(dir / "taken.tmp"));

    // A folder that does not exist: nothing can be created.
    auto missing = common::save_file_atomically(dir / "nope" / "a.bin", "text");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().stage, common::SaveStage::Create);
    EXPECT_EQ(missing.error().error.os_code(), 2u);
}

TEST(IoErrorFrom, MapsTheCommonFileErrorsToWindowsCodes) {
    EXPECT_EQ(
        common::io_error_from(std::make_error_code(std::errc::no_such_file_or_directory)).os_code(),
        2u);
    EXPECT_EQ(common::io_error_from(std::make_error_code(std::errc::permission_denied)).os_code(),
              5u);
    auto other = common::io_error_from(std::make_error_code(std::errc::no_space_on_device));
    EXPECT_FALSE(other.os_code());
    EXPECT_EQ(other.kind(), common::IoErrorKind::Other);
    EXPECT_FALSE(common::io_error_from_errno(0).os_code());  // no errno: a generic I/O error
}

}  // namespace
