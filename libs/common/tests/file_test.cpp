#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "common/file.hpp"
#include "test_support/scratch_dir.hpp"

namespace {

namespace fs = std::filesystem;

using test_support::read_text;

/// The names in a folder.
std::set<std::string> entries(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) {
        names.insert(e.path().filename().string());
    }
    return names;
}

// Every flush to disk made while `watched` is set: whether it was a file or a
// folder, and what the target file held at that moment. The test binary is
// linked with fsync wrapped (see the library's CMakeLists.txt).
struct SyncRecord {
    bool folder;
    off_t size;          // of the flushed file or folder
    std::string target;  // the target's content when it happened
    bool operator==(const SyncRecord&) const = default;
    friend void PrintTo(const SyncRecord& r, std::ostream* os) {
        *os << (r.folder ? "folder" : "file") << " of " << r.size << " bytes, target \"" << r.target
            << "\"";
    }
};
const fs::path* watched = nullptr;
std::vector<SyncRecord> syncs;

}  // namespace

extern "C" int __real_fsync(int fd);
extern "C" int __wrap_fsync(int fd) {
    if (watched) {
        struct stat st {};
        ::fstat(fd, &st);
        syncs.push_back({S_ISDIR(st.st_mode), S_ISDIR(st.st_mode) ? 0 : st.st_size,
                         fs::exists(*watched) ? read_text(*watched) : "(none)"});
    }
    return __real_fsync(fd);
}

namespace {

class SaveFile : public ::testing::Test {
protected:
    test_support::ScratchDir scratch{"file_test"};
    const fs::path& dir = scratch.path();
};

TEST_F(SaveFile, WritesThePartsInOrderAndReplacesTheOldFile) {
    auto target = dir / "a.bin";
    ASSERT_TRUE(common::save_file_atomically(target, "old"));
    const uint8_t one[] = {'n', 'e'};
    const uint8_t two[] = {'w'};
    const std::span<const uint8_t> parts[] = {one, {}, two};
    ASSERT_TRUE(common::save_file_atomically(target, parts));
    EXPECT_EQ(read_text(target), "new");
    EXPECT_EQ(entries(dir), std::set<std::string>{"a.bin"});
}

TEST_F(SaveFile, TheNewFileReachesTheDiskBeforeTheRenameAndItsFolderAfter) {
    auto target = dir / "a.bin";
    ASSERT_TRUE(common::save_file_atomically(target, "old"));
    watched = &target;
    syncs.clear();
    auto saved = common::save_file_atomically(target, "newer");
    watched = nullptr;
    ASSERT_TRUE(saved);
    // The complete temporary file is flushed while the target still holds
    // the old text; the folder is flushed once the new name is in place.
    const std::vector<SyncRecord> expected = {{false, 5, "old"}, {true, 0, "newer"}};
    EXPECT_EQ(syncs, expected);
}

// Two processes saving the same file at once each write a temporary file of
// their own: every save succeeds and what remains is one of them, whole.
TEST_F(SaveFile, ConcurrentSavesFromTwoProcessesNeverShareATemporaryFile) {
    auto target = dir / "a.bin";
    auto save_many = [&](char fill) {
        bool all = true;
        for (int i = 0; i < 100; ++i) {
            std::string text(64 * 1024 + i, fill);
            all = common::save_file_atomically(target, text).has_value() && all;
        }
        return all;
    };
    pid_t child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        ::_exit(save_many('c') ? 0 : 1);
    }
    bool parent_ok = save_many('p');
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(parent_ok);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    std::string text = read_text(target);
    ASSERT_GE(text.size(), 64u * 1024);
    EXPECT_EQ(text, std::string(text.size(), text.front()));
    EXPECT_EQ(entries(dir), std::set<std::string>{"a.bin"});
}

TEST_F(SaveFile, FailuresLeaveTheOldFileWholeAndNoTemporaryBehind) {
    // Renaming over a folder fails after the temporary file was written.
    auto folder = dir / "taken";
    fs::create_directories(folder / "inside");
    auto r = common::save_file_atomically(folder, "text");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().stage, common::SaveStage::Replace);
    EXPECT_TRUE(fs::is_directory(folder / "inside"));
    EXPECT_EQ(entries(dir), std::set<std::string>{"taken"});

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
