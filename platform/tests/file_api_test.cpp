// The file calls: what CreateFileW opens (and what it refuses, never waiting
// on a pipe), what the handle says it is, turning it into a stream, flushing
// and cutting it, and renaming one file over another.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "common/utf.hpp"
#include "platform/fileapi.hpp"
#include "platform/process.hpp"
#include "platform/scoped_handle.hpp"
#include "platform/sim/machine.hpp"
#include "test_support/scratch_dir.hpp"

namespace {

namespace fs = std::filesystem;
using namespace platform;
using test_support::read_text;
using test_support::write_text;

// Turns a filesystem path into the UTF-16 string that the wide calls take, using the same
// conversion for every call in this file.
std::u16string wide(const fs::path& path) {
    return common::path_to_utf16(path);
}

// Opens with read, write and delete sharing all allowed, so a test can hold several handles on one
// name. It always adds kFileAttributeNormal to the extra flags and passes the template through. It
// returns the raw HANDLE, so the caller must wrap or close it.
HANDLE open(const fs::path& path, DWORD access, DWORD disposition, DWORD flags = 0,
            HANDLE template_file = nullptr) {
    return CreateFileW(wide(path).c_str(), access,
                       kFileShareRead | kFileShareWrite | kFileShareDelete, nullptr, disposition,
                       kFileAttributeNormal | flags, template_file);
}

// Each test gets a fresh scratch directory, and dir is a reference to its path. dir must stay
// declared after scratch, because members are initialised in declaration order and dir reads
// scratch.path().
class FileApi : public ::testing::Test {
protected:
    test_support::ScratchDir scratch{"file_api_test"};
    const fs::path& dir = scratch.path();
};

// What stands at the name decides what CreateFileW gives, at once.
TEST_F(FileApi, OpensWhatStandsAtTheNameWithoutWaiting) {
    // Each row names what to put at the path and the open to try. When error is set, the open must
    // fail and the other expectations are ignored. type is checked for every handle that opens,
    // but attributes and content only for disk handles.
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> make;
        DWORD access;
        DWORD disposition;
        DWORD flags;
        std::optional<DWORD> error;  // none: opened
        DWORD type;                  // of the opened handle
        // These are compared after masking the handle's attributes to the normal, directory and
        // reparse-point bits.
        DWORD attributes;            // the bits of interest
        std::string content;         // read through the handle, for a file
    };
    // The maker captures text by value, so the returned callable still holds its text after file()
    // returns.
    auto file = [](std::string text) { return [text](const fs::path& p) { write_text(p, text); }; };
    // Writes the target before linking to it. The loop removes the target every round, so each
    // link case starts with fresh "linked" content.
    auto link = [this](const fs::path& p) {
        write_text(dir / "target", "linked");
        fs::create_symlink(dir / "target", p);
    };
    // Both pipe cases expect a handle back at once. An open that blocked until a peer appeared
    // would hang this test.
    auto fifo = [](const fs::path& p) { test_support::make_fifo(p); };
    auto nothing = [](const fs::path&) {};
    // A folder opened this way is refused with access denied. A dangling link still occupies the
    // name, so CreateNew over it fails with file-exists even though nothing stands behind it.
    const Case cases[] = {
        {"a file", file("text"), kGenericRead, kOpenExisting, 0, std::nullopt, kFileTypeDisk,
         kFileAttributeNormal, "text"},
        {"a folder", [](const fs::path& p) { fs::create_directory(p); }, kGenericRead,
         kOpenExisting, 0, kErrorAccessDenied, 0, 0, ""},
        {"a pipe, to read", fifo, kGenericRead, kOpenExisting, 0, std::nullopt, kFileTypePipe, 0,
         ""},
        {"a pipe with no reader, to write", fifo, kGenericWrite, kOpenAlways, 0, std::nullopt,
         kFileTypePipe, 0, ""},
        {"a device", [](const fs::path& p) { fs::create_symlink("/dev/null", p); }, kGenericWrite,
         kOpenExisting, 0, std::nullopt, kFileTypeChar, 0, ""},
        {"a link, followed", link, kGenericRead, kOpenExisting, 0, std::nullopt, kFileTypeDisk,
         kFileAttributeNormal, "linked"},
        {"a link, opened itself", link, kGenericRead, kOpenExisting, kFileFlagOpenReparsePoint,
         std::nullopt, kFileTypeDisk, kFileAttributeReparsePoint, ""},
        {"nothing", nothing, kGenericRead, kOpenExisting, 0, kErrorFileNotFound, 0, 0, ""},
        {"nothing, made", nothing, kGenericWrite, kOpenAlways, 0, std::nullopt, kFileTypeDisk,
         kFileAttributeNormal, ""},
        {"nothing, made new", nothing, kGenericWrite, kCreateNew, 0, std::nullopt, kFileTypeDisk,
         kFileAttributeNormal, ""},
        {"a file, made new", file("old"), kGenericWrite, kCreateNew, 0, kErrorFileExists, 0, 0, ""},
        {"a link to nothing, made new", [](const fs::path& p) { fs::create_symlink("gone", p); },
         kGenericWrite, kCreateNew, 0, kErrorFileExists, 0, 0, ""},
    };
    // Every case reuses the name "file". The leftovers of the previous case are cleared first:
    // remove_all for a folder, and a separate remove for the link target.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto path = dir / "file";
        fs::remove_all(path);
        fs::remove(dir / "target");
        c.make(path);
        // Zeroing the last error first makes the later check see only what this open set.
        SetLastError(0);
        ScopedHandle h(open(path, c.access, c.disposition, c.flags));
        // A failing open must give exactly kInvalidHandleValue and the expected error; nothing
        // else is checked for it.
        if (c.error) {
            EXPECT_EQ(h.get(), kInvalidHandleValue);
            EXPECT_EQ(GetLastError(), *c.error);
            continue;
        }
        // On a failed open the error code is printed alongside, to show why the handle is invalid.
        ASSERT_TRUE(h) << GetLastError();
        EXPECT_EQ(GetFileType(h.get()), c.type);
        // Pipe and character-device handles end here, with only their type checked.
        if (c.type != kFileTypeDisk) {
            continue;
        }
        BY_HANDLE_FILE_INFORMATION info{};
        ASSERT_NE(GetFileInformationByHandle(h.get(), &info), 0);
        EXPECT_EQ(info.dwFileAttributes &
                      (kFileAttributeNormal | kFileAttributeDirectory | kFileAttributeReparsePoint),
                  c.attributes);
        // Only handles whose attributes are exactly normal go on. The case that opens the link
        // itself stops after its reparse-point bit has been seen.
        if (c.attributes != kFileAttributeNormal) {
            continue;
        }
        // fs::is_regular_file follows links, so in the followed-link case this checks the target.
        EXPECT_TRUE(fs::is_regular_file(path));
        EXPECT_EQ(info.nFileSizeHigh, 0u);
        // The size must equal the expected content, for example 4 for "text" and 0 for a newly
        // made file. The high word must be zero.
        EXPECT_EQ(info.nFileSizeLow, c.content.size());
        EXPECT_EQ(info.nNumberOfLinks, 1u);
        // Read-only cases also hand the handle to a CRT descriptor. Once _open_osfhandle succeeds,
        // the ScopedHandle is detached so that only the descriptor, and later the stream's fclose,
        // closes the handle.
        if (c.access == kGenericRead) {
            const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h.get()), 0);
            ASSERT_GE(fd, 0);
            (void)h.detach();
            std::FILE* stream = _fdopen(fd, "rb");
            ASSERT_NE(stream, nullptr);
            // The buffer is one byte longer than expected, so any extra content would show as a
            // longer read. For "text", 5 bytes are offered and fread's count of 4 trims the
            // string.
            std::string read(c.content.size() + 1, '\0');
            read.resize(std::fread(read.data(), 1, read.size(), stream));
            EXPECT_EQ(read, c.content);
            EXPECT_EQ(std::fclose(stream), 0);
        }
    }
}

// A handle becomes a stream that owns it; what is written reaches the file
// through the flush, and the file can be cut where the pointer stands.
TEST_F(FileApi, AHandleBecomesAStreamThatOwnsIt) {
    const auto path = dir / "file";
    // kOpenAlways keeps the existing 8 bytes and puts the pointer at offset 0, so SetEndOfFile
    // cuts the file to 0.
    write_text(path, "old text");
    ScopedHandle h(open(path, kGenericWrite, kOpenAlways));
    ASSERT_TRUE(h);
    ASSERT_NE(SetEndOfFile(h.get()), 0);  // at its start: emptied
    EXPECT_EQ(fs::file_size(path), 0u);

    // The handle value is kept as an integer to compare with _get_osfhandle and to prove later
    // that the stream closed it.
    const intptr_t handle = reinterpret_cast<intptr_t>(h.get());
    const int fd = _open_osfhandle(handle, 0);
    ASSERT_GE(fd, 0);
    (void)h.detach();  // the descriptor owns it now
    EXPECT_EQ(_get_osfhandle(fd), handle);
    std::FILE* stream = _fdopen(fd, "wb");
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(_fileno(stream), fd);
    ASSERT_EQ(std::fputs("new", stream), 1);
    // fflush moves the stream's buffer into the handle. FlushFileBuffers then flushes the handle
    // itself, reached through the fd-to-handle mapping. Both must run before fclose releases them.
    ASSERT_EQ(std::fflush(stream), 0);
    EXPECT_NE(FlushFileBuffers(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)))), 0);
    EXPECT_EQ(std::fclose(stream), 0);
    // Reading just "new", not "new text", confirms the earlier truncation.
    EXPECT_EQ(read_text(path), "new");
    // The stream closed the handle.
    EXPECT_EQ(CloseHandle(reinterpret_cast<HANDLE>(handle)), 0);
    // A second close of the stream's handle fails and sets kErrorInvalidHandle.
    EXPECT_EQ(GetLastError(), kErrorInvalidHandle);

    // Appending: every write goes to the end.
    ScopedHandle appending(open(path, kFileAppendData, kOpenAlways));
    ASSERT_TRUE(appending);
    // kOAppend marks the descriptor for appending; the handle was opened with append-only access.
    const int append_fd = _open_osfhandle(reinterpret_cast<intptr_t>(appending.get()), kOAppend);
    ASSERT_GE(append_fd, 0);
    (void)appending.detach();
    // Closing the descriptor closes the handle too, which is why the ScopedHandle was detached
    // first.
    EXPECT_EQ(_close(append_fd), 0);

    // -1 is rejected in both directions. GetFileType on the invalid handle answers unknown and
    // sets the last error.
    EXPECT_EQ(_get_osfhandle(-1), -1);
    EXPECT_EQ(_open_osfhandle(-1, 0), -1);
    EXPECT_EQ(GetFileType(kInvalidHandleValue), kFileTypeUnknown);
    EXPECT_EQ(GetLastError(), kErrorInvalidHandle);
}

// A file made with a template takes the template's permission bits, less
// none: a file saved over one only its owner reads stays so.
TEST_F(FileApi, AFileMadeFromATemplateTakesItsPermissionBits) {
    const auto old_path = dir / "old";
    // Each round recreates the old file with one mode, opens it as the template, and creates "new"
    // with kCreateNew. The new file must carry exactly that mode.
    for (auto mode : {fs::perms(0600), fs::perms(0640), fs::perms(0755)}) {
        SCOPED_TRACE(static_cast<int>(mode));
        write_text(old_path, "old");
        fs::permissions(old_path, mode);
        ScopedHandle template_file(open(old_path, kGenericRead, kOpenExisting));
        ASSERT_TRUE(template_file);
        ScopedHandle made(open(dir / "new", kGenericWrite, kCreateNew, 0, template_file.get()));
        ASSERT_TRUE(made);
        EXPECT_EQ(fs::status(dir / "new").permissions(), mode);
        // The new handle is closed before both files are removed, so the next round's kCreateNew
        // finds no "new" and the old file is rewritten fresh.
        made.reset();
        fs::remove(dir / "new");
        fs::remove(old_path);
    }
    // The umask is fixed at 022 around the plain create, so the expected 0644 does not depend on
    // the runner's umask. It is restored before any assertion can return early.
    const mode_t mask = ::umask(022);
    ScopedHandle plain(open(dir / "new", kGenericWrite, kCreateNew));
    ::umask(mask);
    ASSERT_TRUE(plain);
    EXPECT_EQ(fs::status(dir / "new").permissions(), fs::perms(0644));
}

TEST_F(FileApi, MoveFileReplacesAFileOnlyWhenAsked) {
    const auto from = dir / "from";
    const auto to = dir / "to";
    // make_target builds whatever stands at `to`. When error is set, the move must fail and leave
    // `from` with its text.
    struct Case {
        const char* what;
        std::function<void()> make_target;
        DWORD flags;
        std::optional<DWORD> error;
    };
    // Without kMovefileReplaceExisting, an existing file is refused with already-exists. A folder
    // is refused with access denied even when replacing is asked for.
    const Case cases[] = {
        {"onto nothing", [] {}, kMovefileWriteThrough, std::nullopt},
        {"over a file", [&] { write_text(to, "old"); },
         kMovefileReplaceExisting | kMovefileWriteThrough, std::nullopt},
        {"over a file, not asked to", [&] { write_text(to, "old"); }, kMovefileWriteThrough,
         kErrorAlreadyExists},
        {"over a folder", [&] { fs::create_directories(to / "inside"); },
         kMovefileReplaceExisting | kMovefileWriteThrough, kErrorAccessDenied},
    };
    // Every round clears `to`, including a folder tree, and rewrites `from`, because a successful
    // previous round moved it away.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(to);
        write_text(from, "new");
        c.make_target();
        SetLastError(0);
        const BOOL moved = MoveFileExW(wide(from).c_str(), wide(to).c_str(), c.flags);
        if (c.error) {
            EXPECT_EQ(moved, 0);
            EXPECT_EQ(GetLastError(), *c.error);
            EXPECT_EQ(read_text(from), "new");
            continue;
        }
        EXPECT_NE(moved, 0);
        EXPECT_FALSE(fs::exists(from));
        EXPECT_EQ(read_text(to), "new");
    }
    // A source that is missing gives file-not-found even when replacing is allowed.
    const BOOL missing =
        MoveFileExW(wide(dir / "gone").c_str(), wide(to).c_str(), kMovefileReplaceExisting);
    EXPECT_EQ(missing, 0);
    EXPECT_EQ(GetLastError(), kErrorFileNotFound);
}

// CloseHandle takes file handles and the machine's own alike.
TEST_F(FileApi, CloseHandleClosesFilesAndTheMachinesHandles) {
    // Installing a machine gives the pipe ends a handle table whose live count for "pipe" can be
    // read after both ends are closed.
    platform::sim::ScopedMachine machine;
    HANDLE file = open(dir / "file", kGenericWrite, kOpenAlways);
    ASSERT_NE(file, kInvalidHandleValue);
    HANDLE read_end = nullptr;
    HANDLE write_end = nullptr;
    ASSERT_NE(CreatePipe(&read_end, &write_end, nullptr, 0), 0);
    EXPECT_NE(CloseHandle(file), 0);
    EXPECT_NE(CloseHandle(read_end), 0);
    EXPECT_NE(CloseHandle(write_end), 0);
    EXPECT_EQ(machine->handles().live("pipe"), 0u);
    // Closing an already closed handle, whether a file or a pipe end, fails with
    // kErrorInvalidHandle. The last error is zeroed before each try.
    for (HANDLE closed : {file, read_end}) {
        SetLastError(0);
        EXPECT_EQ(CloseHandle(closed), 0);
        EXPECT_EQ(GetLastError(), kErrorInvalidHandle);
    }
}

// A name reaches the host's file whatever bytes the host's name holds: a
// byte that is no UTF-8 travels as the lone surrogate U+DC80 + byte.
TEST_F(FileApi, NamesReachTheHostsFileByteForByte) {
    // Each file is written with its own name as content. The size check and the read after
    // renaming therefore show that the exact bytes of the name went through the wide-string path
    // and back.
    for (const std::string name : {"plain.log", "Tava \xC3\xA9 \xF0\x9F\x98\x80.log",
                                   "tava-updater_\xFF.log", "\xED\xB3\xBF"}) {
        SCOPED_TRACE(name);
        write_text(dir / name, name);
        ScopedHandle h(open(dir / name, kGenericRead, kOpenExisting));
        ASSERT_TRUE(h) << GetLastError();
        BY_HANDLE_FILE_INFORMATION info{};
        ASSERT_NE(GetFileInformationByHandle(h.get(), &info), 0);
        EXPECT_EQ(info.nFileSizeLow, name.size());
        // Renaming to the same name plus "2" exercises MoveFileExW on the same bytes, in both the
        // source and the target name.
        const auto renamed = dir / (name + "2");
        EXPECT_NE(
            MoveFileExW(wide(dir / name).c_str(), wide(renamed).c_str(), kMovefileReplaceExisting),
            0);
        EXPECT_EQ(read_text(renamed), name);
    }
    // Any other lone surrogate names nothing the host can hold.
    const std::u16string lone = wide(dir) + u"/\xD800";
    SetLastError(0);
    // Opened with no sharing, no flags and kCreateNew, the path is refused as kInvalidHandleValue
    // with kErrorInvalidParameter.
    EXPECT_EQ(CreateFileW(lone.c_str(), kGenericWrite, 0, nullptr, kCreateNew, 0, nullptr),
              kInvalidHandleValue);
    EXPECT_EQ(GetLastError(), kErrorInvalidParameter);
}

TEST(CurrentProcess, IsThisProcess) {
    // The simulated process id is the host's own process id.
    EXPECT_EQ(GetCurrentProcessId(), static_cast<DWORD>(::getpid()));
}

}  // namespace
