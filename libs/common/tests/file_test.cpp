#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <optional>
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

// The replaced file's permission bits stay (user details saved 0600 are
// not opened up to others); a new file gets the usual ones.
TEST_F(SaveFile, KeepsThePermissionBitsOfTheFileItReplaces) {
    const fs::perms kModes[] = {fs::perms(0600), fs::perms(0640), fs::perms(0604), fs::perms(0755)};
    auto target = dir / "a.bin";
    for (auto mode : kModes) {
        ASSERT_TRUE(common::save_file_atomically(target, "old"));
        fs::permissions(target, mode);
        ASSERT_TRUE(common::save_file_atomically(target, "new"));
        EXPECT_EQ(fs::status(target).permissions(), mode) << static_cast<int>(mode);
        EXPECT_EQ(read_text(target), "new");
        fs::remove(target);
    }
    const mode_t mask = ::umask(022);
    ASSERT_TRUE(common::save_file_atomically(target, "new"));
    ::umask(mask);
    EXPECT_EQ(fs::status(target).permissions(), fs::perms(0644));
}

// Only the temporary files of this name pattern whose process has ended are
// removed; a running process may still be saving, and every other file stays.
TEST_F(SaveFile, LeftoverTemporaryFilesOfEndedProcessesAreRemoved) {
    const auto target = dir / "a.bin";
    test_support::write_text(target, "saved");
    struct Case {
        std::string name;
        bool removed;
    };
    const Case cases[] = {
        {"a.bin.123-0-0123456789abcdef.tmp", true},     // ended
        {"a.bin.123-17-fedcba9876543210.tmp", true},    // ended, another save of it
        {"a.bin.456-0-0123456789abcdef.tmp", false},    // still running
        {"a.bin.tmp", false},                           // not a name saves use
        {"a.bin.123-0-0123456789abcdef.tmp.x", false},  // nor these
        {"a.bin.123-0-0123456789abcdeg.tmp", false},
        {"a.bin.123-0-0123456789abcde.tmp", false},
        {"a.bin.-0-0123456789abcdef.tmp", false},
        {"a.bin.123--0123456789abcdef.tmp", false},
        {"a.bin.99999999999-0-0123456789abcdef.tmp", false},
        {"b.bin.123-0-0123456789abcdef.tmp", false},  // another file's
        {"xa.bin.123-0-0123456789abcdef.tmp", false},
    };
    for (const auto& c : cases) {
        test_support::write_text(dir / c.name, "name and e-mail");
    }
    fs::create_directory(dir / "a.bin.124-0-0123456789abcdef.tmp");  // not a file
    std::set<uint32_t> asked;
    common::remove_stale_temporaries(target, [&asked](uint32_t process_id) {
        asked.insert(process_id);
        return process_id == 456;
    });
    for (const auto& c : cases) {
        EXPECT_EQ(!fs::exists(dir / c.name), c.removed) << c.name;
    }
    EXPECT_TRUE(fs::is_directory(dir / "a.bin.124-0-0123456789abcdef.tmp"));
    EXPECT_EQ(read_text(target), "saved");
    EXPECT_EQ(asked, (std::set<uint32_t>{123, 456}));
}

class ReadRegularFile : public ::testing::Test {
protected:
    test_support::ScratchDir scratch{"file_test"};
    const fs::path& dir = scratch.path();
};

// What stands at the path decides: only a regular file of at most the limit
// is read, and nothing waits (a FIFO with no writer is refused at once).
TEST_F(ReadRegularFile, OnlyARegularFileWithinTheLimitIsRead) {
    constexpr uint64_t kLimit = 8;
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> make;
        common::Links links;
        std::optional<common::ReadStage> failure;  // none: read
        std::string message;                       // of the failure
    };
    auto text = [](std::string t) {
        return [t](const fs::path& p) { test_support::write_text(p, t); };
    };
    auto link_to = [&](std::string t) {
        return [this, t](const fs::path& p) {
            test_support::write_text(dir / "target", t);
            fs::create_symlink(dir / "target", p);
        };
    };
    const Case cases[] = {
        {"an empty file", text(""), common::Links::Follow, std::nullopt, ""},
        {"a file of the limit", text("12345678"), common::Links::Follow, std::nullopt, ""},
        {"a file one byte over", text("123456789"), common::Links::Follow,
         common::ReadStage::TooLarge, "the file is larger than 8 bytes"},
        {"a sparse file of 16 GiB",
         [](const fs::path& p) { test_support::make_sparse_file(p, std::uintmax_t{16} << 30); },
         common::Links::Follow, common::ReadStage::TooLarge, "the file is larger than 8 bytes"},
        {"a FIFO", [](const fs::path& p) { test_support::make_fifo(p); }, common::Links::Follow,
         common::ReadStage::Open, "not a regular file"},
        {"a folder", [](const fs::path& p) { fs::create_directory(p); }, common::Links::Follow,
         common::ReadStage::Open, "Access is denied. (os error 5)"},
        {"nothing", [](const fs::path&) {}, common::Links::Follow, common::ReadStage::Open,
         "The system cannot find the file specified. (os error 2)"},
        {"a link, followed", link_to("linked"), common::Links::Follow, std::nullopt, ""},
        {"a link, refused", link_to("linked"), common::Links::Refuse, common::ReadStage::Open,
         "not a regular file"},
    };
    for (const auto& c : cases) {
        const auto path = dir / "file";
        fs::remove_all(path);
        fs::remove(dir / "target");
        c.make(path);
        auto read = common::read_regular_file(path, kLimit, c.links);
        if (!c.failure) {
            ASSERT_TRUE(read) << c.what << ": " << read.error().error.message();
            const auto expected = read_text(fs::is_symlink(path) ? dir / "target" : path);
            EXPECT_EQ(std::string(read->begin(), read->end()), expected) << c.what;
            continue;
        }
        ASSERT_FALSE(read) << c.what;
        EXPECT_EQ(read.error().stage, *c.failure) << c.what;
        EXPECT_EQ(read.error().error.message(), c.message) << c.what;
    }
}

// Opening for writing never waits for a reader either, and empties only a
// regular file.
TEST_F(ReadRegularFile, OpeningForWritingTakesOnlyARegularFile) {
    const auto path = dir / "file";
    test_support::write_text(path, "old");
    {
        auto file = common::open_regular_file(path, common::OpenMode::Append);
        ASSERT_TRUE(file);
        std::fputs("+more", file->get());
    }
    EXPECT_EQ(read_text(path), "old+more");
    ASSERT_TRUE(common::open_regular_file(path, common::OpenMode::Truncate));
    EXPECT_EQ(read_text(path), "");
    ASSERT_TRUE(common::open_regular_file(dir / "new", common::OpenMode::Append));
    EXPECT_TRUE(fs::is_regular_file(dir / "new"));

    test_support::make_fifo(dir / "fifo");
    for (auto mode :
         {common::OpenMode::Read, common::OpenMode::Append, common::OpenMode::Truncate}) {
        auto file = common::open_regular_file(dir / "fifo", mode);
        ASSERT_FALSE(file) << static_cast<int>(mode);
        EXPECT_EQ(file.error(), common::not_a_regular_file()) << static_cast<int>(mode);
    }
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
