/*
 * Tests how the user details are kept in integrity.json: they are saved, loaded, cleared and their
 * errors reported, and the file also tests UUID creation and handing the details to the crash
 * reporter. Each StateTest owns a simulated machine whose known folders, random source and handle
 * table the code under test reads. Tests arrange files and folder settings under that machine's
 * root, then call integrity_json_path, save_saved_state, load_saved_state or clear_user_details.
 * Load results hold a SavedState or a LoadError, and save results hold a SaveError; the tests
 * check the error's kind, name and optional io_error. Case tables run one arrange-call-check loop
 * and stream the case name into each failure message.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <string>

#include "platform/sim/machine.hpp"
#include "quorv_logger/capture.hpp"
#include "tava_test_gui/crash_reporter.hpp"
#include "tava_test_gui/state.hpp"
#include "test_support/scratch_dir.hpp"

namespace {

namespace fs = std::filesystem;
using namespace tava_test_gui::state;
using platform::sim::KnownFolder;
using quorv_logger::Level;

// Log target of the state code; captured records are filtered by it.
constexpr std::string_view kTarget = "tava_test_gui::state";
// Lower-case version-4 form: the third group starts with 4 and the fourth group starts with 8, 9,
// a or b.
const std::regex kUuidV4("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");

// A machine of its own per test, so the file lives under its root.
class StateTest : public ::testing::Test {
protected:
    // Built by hand rather than through integrity_json_path, so the tests compare the two. It
    // dereferences the optional, so it must only be called while RoamingAppData is set.
    fs::path expected_path() const {
        return *machine->folders().known_folder(KnownFolder::RoamingAppData) / "Quorvane" /
               "Integrity" / "data" / "integrity.json";
    }
    platform::sim::ScopedMachine machine;
};

// Runs a test body in a directory of its own, then goes back.
class ScopedCurrentDir {
public:
    // previous_ is captured before anything changes. The folder is created first because the
    // current directory cannot be moved into a missing folder. If either call throws, the
    // destructor does not run, but the directory has not changed either.
    explicit ScopedCurrentDir(const fs::path& dir) : previous_(fs::current_path()) {
        fs::create_directories(dir);
        fs::current_path(dir);
    }
    // Runs on scope exit, including early returns from failed ASSERTs, so later tests start from
    // the old directory.
    ~ScopedCurrentDir() { fs::current_path(previous_); }

private:
    fs::path previous_;
};

// A default-built UserDetails gets a fresh id, an empty name and e-mail, and the TAVA_USBC type.
TEST_F(StateTest, NewDetailsGetARandomVersion4Uuid) {
    UserDetails a;
    UserDetails b;
    EXPECT_TRUE(std::regex_match(a.uuid, kUuidV4)) << a.uuid;
    EXPECT_TRUE(std::regex_match(b.uuid, kUuidV4)) << b.uuid;
    // Two constructions give different ids, so the id is drawn each time rather than fixed.
    EXPECT_NE(a.uuid, b.uuid);
    EXPECT_EQ(a.name, "");
    EXPECT_EQ(a.email, "");
    EXPECT_EQ(a.tava_type, "TAVA_USBC");
}

// The saved details count only with a name of 3 bytes and an e-mail of 5
// (UTF-8 bytes, not characters).
TEST(UserDetailsComplete, NeedsThreeBytesOfNameAndFiveOfEmail) {
    struct Case {
        std::string name;
        std::string email;
        bool complete;
    };
    const Case cases[] = {
        {"Ann", "a@b.c", true},
        {"An", "a@b.c", false},
        {"Ann", "a@b.", false},
        {"", "", false},
        {"Annabel", "anna@example.com", true},
        // "é" is two bytes: two characters are enough for the name.
        {"\u00e9A", "a@b.c", true},
        {"\u00e9", "a@b.c", false},
        {"Ann", "\u00e9\u00e9@", true},
        {"Ann", "\u00e9@b", false},
    };
    for (const auto& c : cases) {
        // uuid and tava_type are the same in every case, so only name and email decide the outcome
        // here.
        UserDetails details(c.name, c.email, "uuid", "TAVA_USBC");
        EXPECT_EQ(details.complete(), c.complete) << c.name << " / " << c.email;
    }
}

// Reseeding the machine's random source with the same value repeats the UUID, which shows new_uuid
// reads that source rather than another one.
TEST_F(StateTest, UuidComesFromTheSystemRandomSource) {
    machine->random().seed(99);
    std::string first = new_uuid();
    machine->random().seed(99);
    EXPECT_EQ(new_uuid(), first);
}

TEST_F(StateTest, FailingRandomSourceStillGivesAnIdOfItsOwn) {
    // With the random source made to fail, each construction still gets a valid, distinct
    // version-4 id.
    machine->random().set_failure(static_cast<int32_t>(0xC0000001));
    quorv_logger::LogCapture capture;
    UserDetails a;
    UserDetails b;
    EXPECT_TRUE(std::regex_match(a.uuid, kUuidV4)) << a.uuid;
    EXPECT_NE(a.uuid, b.uuid);
    // One record per construction: two UserDetails give exactly two texts under kTarget.
    EXPECT_EQ(capture.texts(kTarget).size(), 2u);
}

TEST_F(StateTest, PathIsInTheRoamingDataFolder) {
    EXPECT_EQ(integrity_json_path(), expected_path());
    // The local folder takes no part.
    machine->folders().set_known_folder(KnownFolder::LocalAppData, std::nullopt);
    // Removing LocalAppData leaves the path unchanged, so only the roaming folder is consulted.
    EXPECT_EQ(integrity_json_path(), expected_path());
}

// The exact bytes a save must produce: two-space indentation, keys in the order name, email, uuid,
// tava_type, and no trailing newline. In the name, the quote, backslash and newline are escaped,
// while the non-ASCII bytes are written as they are.
constexpr std::string_view kSavedText =
    "{\n"
    "  \"user_details\": {\n"
    "    \"name\": \"Ada \\\"Q\\\" \\\\ L\\n\xC3\xA9\",\n"
    "    \"email\": \"ada@example.com\",\n"
    "    \"uuid\": \"1b4e28ba-2fa1-4d2b-883f-0016d3cca427\",\n"
    "    \"tava_type\": \"TAVA_HDMI\"\n"
    "  }\n"
    "}";

// The name holds a quote, a backslash, a newline and non-ASCII bytes, so one sample checks every
// escaping path on save and load.
SavedState sample() {
    return SavedState{UserDetails("Ada \"Q\" \\ L\n\xC3\xA9", "ada@example.com",
                                  "1b4e28ba-2fa1-4d2b-883f-0016d3cca427", "TAVA_HDMI")};
}

// Two saves in a row must write the same bytes, and a load must give back a value equal to what
// was saved.
TEST_F(StateTest, SavesTheExactPrettyFormAndReadsItBack) {
    ASSERT_TRUE(save_saved_state(sample()));
    EXPECT_EQ(test_support::read_text(expected_path()), kSavedText);
    // Saving again gives the same bytes, and leaves no temporary file.
    ASSERT_TRUE(save_saved_state(sample()));
    EXPECT_EQ(test_support::read_text(expected_path()), kSavedText);
    // Only integrity.json remains in its folder, so a save leaves no temporary file beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(expected_path().parent_path()),
                            fs::directory_iterator()),
              1);
    auto loaded = load_saved_state();
    ASSERT_TRUE(loaded);
    EXPECT_EQ(*loaded, sample());
}

TEST_F(StateTest, TextThatIsNotUtf8IsRepairedSoTheFileStaysReadable) {
    SavedState s = sample();
    // The name gets a byte that is invalid in UTF-8; the save must still succeed.
    s.user_details.name = "Bad\xFF name";
    ASSERT_TRUE(save_saved_state(std::move(s)));
    auto loaded = load_saved_state();
    ASSERT_TRUE(loaded);
    // On reload, the bad byte comes back as a three-byte sequence in its place, and the text
    // around it is kept.
    EXPECT_EQ(loaded->user_details.name, "Bad\xEF\xBF\xBD name");
}

// Accepted forms: an object with the four keys in any order, plus unknown keys of any type, even
// duplicated ones; or an array of exactly four strings in field order; with white space around
// either form. Keys inside other top-level objects are ignored, including a nested user_details.
TEST_F(StateTest, ReadingAcceptsWhatTheFormatAllows) {
    const UserDetails ada("Ada", "ada@example.com", "u-1", "TAVA_USBC");
    struct Case {
        std::string_view name;
        std::string text;
    } cases[] = {
        {"canonical",
         R"({"user_details":{"name":"Ada","email":"ada@example.com","uuid":"u-1","tava_type":"TAVA_USBC"}})"},
        {"reordered with an extra number key",
         R"({"user_details":{"tava_type":"TAVA_USBC","uuid":"u-1","extra":42,"email":"ada@example.com","name":"Ada"}})"},
        {"unknown keys outside",
         R"({"version":3,"other":{"name":1,"name":2,"user_details":[]},"user_details":{"name":"Ada","email":"ada@example.com","uuid":"u-1","tava_type":"TAVA_USBC"}})"},
        {"duplicate unknown key",
         R"({"user_details":{"x":1,"x":2,"name":"Ada","email":"ada@example.com","uuid":"u-1","tava_type":"TAVA_USBC"}})"},
        {"array form", R"({"user_details":["Ada","ada@example.com","u-1","TAVA_USBC"]})"},
        {"white space around",
         " \n\t{ \"user_details\" : [\"Ada\", \"ada@example.com\", \"u-1\", \"TAVA_USBC\"] }\n "},
    };
    for (const auto& c : cases) {
        test_support::write_text(expected_path(), c.text);
        auto loaded = load_saved_state();
        // gtest evaluates the streamed message only on failure, so error() is reached only when
        // loaded holds an error.
        ASSERT_TRUE(loaded) << c.name << ": " << loaded.error().name();
        EXPECT_EQ(loaded->user_details, ada) << c.name;
    }
}

// Rejected: duplicates of known keys or of user_details, a non-string where a text belongs, arrays
// not of length four, a non-object root, empty input, and anything after the value, even a NUL.
// Invalid UTF-8 is the one FileError, because reading the file as text fails before any parsing.
TEST_F(StateTest, ReadingRejectsEverythingElse) {
    struct Case {
        std::string_view name;
        std::string text;
        LoadError::Kind error;
    } cases[] = {
        {"missing tava_type", R"({"user_details":{"name":"A","email":"e","uuid":"u"}})",
         LoadError::Kind::FormatError},
        {"duplicate name",
         R"({"user_details":{"name":"A","name":"B","email":"e","uuid":"u","tava_type":"t"}})",
         LoadError::Kind::FormatError},
        {"duplicate user_details",
         R"({"user_details":["A","e","u","t"],"user_details":["A","e","u","t"]})",
         LoadError::Kind::FormatError},
        {"number for a text",
         R"({"user_details":{"name":1,"email":"e","uuid":"u","tava_type":"t"}})",
         LoadError::Kind::FormatError},
        {"null for a text",
         R"({"user_details":{"name":"A","email":null,"uuid":"u","tava_type":"t"}})",
         LoadError::Kind::FormatError},
        {"details as a text", R"({"user_details":"A"})", LoadError::Kind::FormatError},
        {"no details", R"({"details":{}})", LoadError::Kind::FormatError},
        {"array too short", R"({"user_details":["A","e","u"]})", LoadError::Kind::FormatError},
        {"array too long", R"({"user_details":["A","e","u","t","x"]})",
         LoadError::Kind::FormatError},
        {"array with a number", R"({"user_details":["A","e","u",4]})",
         LoadError::Kind::FormatError},
        {"outer array", R"([{"name":"A","email":"e","uuid":"u","tava_type":"t"}])",
         LoadError::Kind::FormatError},
        {"empty file", "", LoadError::Kind::FormatError},
        {"not JSON", "user_details", LoadError::Kind::FormatError},
        {"trailing text", R"({"user_details":["A","e","u","t"]} x)", LoadError::Kind::FormatError},
        {"NUL after the value", R"({"user_details":["A","e","u","t"]})" + std::string(1, '\0'),
         LoadError::Kind::FormatError},
        {"NUL then text after the value",
         R"({"user_details":["A","e","u","t"]} )" + std::string(1, '\0') + "x",
         LoadError::Kind::FormatError},
        {"cut short", std::string(kSavedText.substr(0, 60)), LoadError::Kind::FormatError},
        {"invalid UTF-8", "{\"user_details\":[\"A\xC0\",\"e\",\"u\",\"t\"]}",
         LoadError::Kind::FileError},
    };
    // Each case overwrites the same file, so one case's content never carries into the next.
    for (const auto& c : cases) {
        test_support::write_text(expected_path(), c.text);
        auto loaded = load_saved_state();
        ASSERT_FALSE(loaded) << c.name;
        EXPECT_EQ(loaded.error().kind(), c.error) << c.name;
    }
}

// The size limit is checked on the raw byte count, before any content is looked at.
TEST_F(StateTest, AFileOverOneMebibyteIsAFormatError) {
    // Valid content padded with white space up to the limit is read; one
    // byte more is refused whatever it holds.
    constexpr size_t kLimit = 1024 * 1024;
    std::string text(kSavedText);
    // Pads the saved text with spaces to exactly 1024*1024 = 1048576 bytes, which must still load
    // as the sample.
    text.append(kLimit - text.size(), ' ');
    test_support::write_text(expected_path(), text);
    auto loaded = load_saved_state();
    ASSERT_TRUE(loaded) << loaded.error().name();
    EXPECT_EQ(*loaded, sample());
    // One byte more, 1048577, is refused as a FormatError even though it adds only white space.
    text += ' ';
    test_support::write_text(expected_path(), text);
    loaded = load_saved_state();
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error(), LoadError::Kind::FormatError);
}

// Only a regular file is read: anything else in its place is a file error
// at once (a FIFO is never waited on), and the login screen follows.
TEST_F(StateTest, NoFileOrSomethingElseInItsPlaceIsAFileError) {
    // Each case builds, at the data path, something other than a regular file, or nothing at all.
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> make;
    };
    const Case cases[] = {
        {"no file", [](const fs::path&) {}},
        {"a folder", [](const fs::path& p) { fs::create_directories(p); }},
        {"a FIFO", [](const fs::path& p) { test_support::make_fifo(p); }},
    };
    for (const auto& c : cases) {
        // Clears what the previous case left, such as a folder or a FIFO, and rebuilds the parent
        // so that only the target differs.
        fs::remove_all(expected_path());
        fs::create_directories(expected_path().parent_path());
        c.make(expected_path());
        auto loaded = load_saved_state();
        ASSERT_FALSE(loaded) << c.what;
        EXPECT_EQ(loaded.error(), LoadError::Kind::FileError) << c.what;
    }
}

// File errors must carry the underlying I/O error, and its debug text is compared exactly for each
// cause.
TEST_F(StateTest, FileErrorsKeepTheIoErrorBehindThem) {
    struct LoadCase {
        std::string_view name;
        std::function<void(const fs::path& file)> arrange;
        std::string_view io_error;
    } loads[] = {
        {"no file", [](const fs::path&) {},
         "Os { code: 2, kind: NotFound, message: \"The system cannot find the file specified.\" }"},
        {"a folder in its place", [](const fs::path& file) { fs::create_directories(file); },
         "Os { code: 5, kind: PermissionDenied, message: \"Access is denied.\" }"},
        {"invalid UTF-8",
         [](const fs::path& file) {
             // A byte that is not valid UTF-8 makes reading fail, reported as an InvalidData I/O
             // error.
             test_support::write_text(file, "{\"user_details\":[\"A\xC0\",\"e\",\"u\",\"t\"]}");
         },
         "Custom { kind: InvalidData, error: \"stream did not contain valid UTF-8\" }"},
    };
    for (const auto& c : loads) {
        fs::remove_all(expected_path());
        c.arrange(expected_path());
        auto loaded = load_saved_state();
        ASSERT_FALSE(loaded) << c.name;
        EXPECT_EQ(loaded.error(), LoadError::Kind::FileError) << c.name;
        // Checked before dereferencing on the next line; a failed ASSERT ends the test there.
        ASSERT_NE(loaded.error().io_error(), nullptr) << c.name;
        EXPECT_EQ(common::debug_string(*loaded.error().io_error()), c.io_error) << c.name;
    }

    // A content error has no I/O error behind it.
    test_support::write_text(expected_path(), "not JSON");
    // "not JSON" is a FormatError, and its io_error must be null.
    auto loaded = load_saved_state();
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error().io_error(), nullptr);

    // The folder cannot be created below an ordinary file; the file cannot
    // replace a folder of its name.
    const auto roaming = *machine->folders().known_folder(KnownFolder::RoamingAppData);
    // roaming was captured before the first case moves the folder, so the second case can restore
    // it. The cases run in table order and depend on it.
    struct SaveCase {
        std::string_view name;
        std::function<void()> arrange;
        SaveError::Kind kind;
        std::string_view io_error;
    } saves[] = {
        {"folder below a file",
         [&] {
             // A plain file named blocker stands where a folder of the roaming path must be
             // created, which gives a DirectoryError.
             test_support::write_text(machine->folders().root() / "blocker", "x");
             machine->folders().set_known_folder(KnownFolder::RoamingAppData,
                                                 machine->folders().root() / "blocker" / "Roaming");
         },
         SaveError::Kind::DirectoryError, "Custom { kind: Other, error: \"Not a directory\" }"},
        {"a folder in its place",
         [&] {
             // Puts the roaming folder back, then puts a non-empty folder at the file's name so
             // the folder can be created but the file cannot be replaced.
             machine->folders().set_known_folder(KnownFolder::RoamingAppData, roaming);
             fs::remove_all(expected_path());
             fs::create_directories(expected_path() / "occupied");
         },
         SaveError::Kind::FileError,
         "Os { code: 5, kind: PermissionDenied, message: \"Access is denied.\" }"},
    };
    for (const auto& c : saves) {
        c.arrange();
        auto saved = save_saved_state(sample());
        ASSERT_FALSE(saved) << c.name;
        EXPECT_EQ(saved.error(), c.kind) << c.name;
        ASSERT_NE(saved.error().io_error(), nullptr) << c.name;
        EXPECT_EQ(common::debug_string(*saved.error().io_error()), c.io_error) << c.name;
        // What is shown stays the kind's name.
        EXPECT_EQ(common::debug_string(saved.error()), SaveError(c.kind).name()) << c.name;
    }
}

// With no roaming folder, the file is placed directly in the current directory, without the
// Quorvane/Integrity/data folders, and saving and loading use that path.
TEST_F(StateTest, WithoutARoamingFolderTheCurrentDirectoryServes) {
    machine->folders().set_known_folder(KnownFolder::RoamingAppData, std::nullopt);
    // Gives the test its own current directory under the machine root and restores the old one on
    // exit.
    ScopedCurrentDir cwd(machine->folders().root() / "cwd");
    EXPECT_EQ(integrity_json_path(), machine->folders().root() / "cwd" / "integrity.json");
    ASSERT_TRUE(save_saved_state(sample()));
    EXPECT_EQ(test_support::read_text(machine->folders().root() / "cwd" / "integrity.json"),
              kSavedText);
    auto loaded = load_saved_state();
    ASSERT_TRUE(loaded);
    EXPECT_EQ(*loaded, sample());
}

TEST_F(StateTest, FolderThatCannotBeCreatedIsADirectoryError) {
    // The roaming folder sits below an ordinary file.
    test_support::write_text(machine->folders().root() / "blocker", "x");
    // The roaming folder cannot be created below a plain file, so the save fails with
    // DirectoryError before it writes anything.
    machine->folders().set_known_folder(KnownFolder::RoamingAppData,
                                        machine->folders().root() / "blocker" / "Roaming");
    auto saved = save_saved_state(sample());
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error(), SaveError::Kind::DirectoryError);
}

TEST_F(StateTest, FailedSaveLeavesTheOldFileWhole) {
    ASSERT_TRUE(save_saved_state(sample()));
    SavedState other = sample();
    other.user_details.tava_type = "TAVA_USBC";
    const auto folder = expected_path().parent_path();

    // A temporary file left by an interrupted save (or still being written
    // by another process) is not the next save's to touch.
    auto leftover = expected_path();
    // A fixed-name ".tmp" beside the data file stands in for another save's temporary file.
    leftover += ".tmp";
    test_support::write_text(leftover, "{\"user_de");
    // The save still succeeds, and the leftover keeps its bytes, so saves neither reuse nor delete
    // that name.
    ASSERT_TRUE(save_saved_state(SavedState(other)));
    EXPECT_EQ(load_saved_state()->user_details.tava_type, "TAVA_USBC");
    EXPECT_EQ(test_support::read_text(leftover), "{\"user_de");
    fs::remove(leftover);

    // The file cannot be replaced (a folder holds its name): nothing is left
    // behind.
    fs::remove(expected_path());
    // A non-empty folder holds the data file's name, so it cannot be replaced.
    fs::create_directories(expected_path() / "occupied");
    auto saved = save_saved_state(SavedState(other));
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error(), SaveError::Kind::FileError);
    // The folder holds only the blocking integrity.json folder, so a failed save removes its own
    // temporary file.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
    EXPECT_TRUE(fs::is_directory(expected_path() / "occupied"));
}

// A save killed mid-way leaves its temporary file (with the user's name and
// e-mail) behind: the next save removes it once its process has ended, and
// leaves those of running processes (which may still be saving) alone.
TEST_F(StateTest, ASaveRemovesLeftoverTemporaryFilesOfEndedProcesses) {
    ASSERT_TRUE(save_saved_state(sample()));
    // The child exits at once, and waitpid reaps it, so its pid now names an ended process.
    pid_t ended = ::fork();
    ASSERT_NE(ended, -1);
    if (ended == 0) {
        ::_exit(0);
    }
    ASSERT_EQ(::waitpid(ended, nullptr, 0), ended);
    // Leftovers are named after the data file as ".<pid><rest>", with the process id first so a
    // save can tell whose they are.
    auto leftover = [&](pid_t pid, std::string_view rest) {
        auto path = expected_path();
        path += "." + std::to_string(pid) + std::string(rest);
        test_support::write_text(path, R"({"user_details":{"name":"Ada",)");
        return path;
    };
    const auto of_ended = leftover(ended, "-0-00000000deadbeef.tmp");
    // The current process is alive, so its leftover must survive the save.
    const auto of_running = leftover(::getpid(), "-99-00000000cafef00d.tmp");

    ASSERT_TRUE(save_saved_state(sample()));
    EXPECT_FALSE(fs::exists(of_ended));
    EXPECT_TRUE(fs::exists(of_running));
    EXPECT_EQ(test_support::read_text(expected_path()), kSavedText);
    // The save must close every process handle it opened on the simulated machine.
    EXPECT_EQ(machine->handles().live("process"), 0u);
}

// The saved file keeps its permission bits: details kept from other users
// stay so.
TEST_F(StateTest, ASaveKeepsTheFilesPermissionBits) {
    ASSERT_TRUE(save_saved_state(sample()));
    // Narrows the file to owner read and write; the next save must keep exactly these bits rather
    // than applying defaults.
    fs::permissions(expected_path(), fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_TRUE(save_saved_state(sample()));
    EXPECT_EQ(fs::status(expected_path()).permissions(),
              fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(StateTest, ClearDeletesTheFileAndLogsWhenItCannot) {
    ASSERT_TRUE(save_saved_state(sample()));
    {
        quorv_logger::LogCapture capture;
        // The first clear finds the file, deletes it and logs nothing.
        clear_user_details();
        EXPECT_FALSE(fs::exists(expected_path()));
        EXPECT_TRUE(capture.records().empty());
    }
    quorv_logger::LogCapture capture;
    // The second clear finds no file and logs one Error record under kTarget that holds the I/O
    // error's debug text.
    clear_user_details();
    EXPECT_TRUE(capture.contains(Level::Error, kTarget,
                                 "Failed to clear user details: Os { code: 2, kind: NotFound, "
                                 "message: \"The system cannot find the file specified.\" }"));
}

// Both the debug text and name() of each error kind are the bare kind name.
TEST_F(StateTest, ErrorsPrintTheirVariantNames) {
    struct LoadCase {
        LoadError::Kind kind;
        std::string_view name;
    } loads[] = {{LoadError::Kind::FileError, "FileError"},
                 {LoadError::Kind::FormatError, "FormatError"}};
    for (const auto& c : loads) {
        EXPECT_EQ(common::debug_string(LoadError(c.kind)), c.name);
        EXPECT_EQ(LoadError(c.kind).name(), c.name);
    }
    struct SaveCase {
        SaveError::Kind kind;
        std::string_view name;
    } saves[] = {{SaveError::Kind::DirectoryError, "DirectoryError"},
                 {SaveError::Kind::FileError, "FileError"},
                 {SaveError::Kind::WriteError, "WriteError"},
                 {SaveError::Kind::FormatError, "FormatError"}};
    for (const auto& c : saves) {
        EXPECT_EQ(common::debug_string(SaveError(c.kind)), c.name);
        EXPECT_EQ(SaveError(c.kind).name(), c.name);
    }
    // The debug text of UserDetails escapes the name's quote, backslash and newline as the saved
    // file does.
    EXPECT_EQ(
        common::debug_string(sample().user_details),
        "UserDetails { name: \"Ada \\\"Q\\\" \\\\ L\\n\xC3\xA9\", email: \"ada@example.com\", "
        "uuid: \"1b4e28ba-2fa1-4d2b-883f-0016d3cca427\", tava_type: \"TAVA_HDMI\" }");
    EXPECT_EQ(common::debug_string(SavedState{UserDetails("A", "e", "u", "t")}),
              "SavedState { user_details: UserDetails { name: \"A\", email: \"e\", uuid: \"u\", "
              "tava_type: \"t\" } }");
}

// set_crash_reporter_user sends one set_user call, with a map in the order id, username, email,
// ip_address. The uuid goes under id, and ip_address is a fixed placeholder.
TEST(CrashReporterUser, SetsTheUserMapInOrder) {
    auto reporter = std::make_shared<tava_test_gui::RecordingCrashReporter>();
    tava_test_gui::ScopedCrashReporter scoped(reporter);
    set_crash_reporter_user(UserDetails("Ada", "ada@example.com", "u-1", "TAVA_HDMI"));
    tava_test_gui::CrashReporterMap expected = {{"id", "u-1"},
                                                {"username", "Ada"},
                                                {"email", "ada@example.com"},
                                                {"ip_address", "{{auto}}"}};
    EXPECT_EQ(reporter->user(), expected);
    EXPECT_EQ(reporter->calls(),
              std::vector<std::string>{
                  "set_user id=u-1 username=Ada email=ada@example.com ip_address={{auto}}"});
}

TEST(CrashReporterUser, NothingHappensWithoutAReporter) {
    // With no reporter installed, the call must do nothing, and the current reporter stays null.
    tava_test_gui::ScopedCrashReporter none(nullptr);
    set_crash_reporter_user(UserDetails("Ada", "a@b.cd", "u", "TAVA_USBC"));
    EXPECT_EQ(tava_test_gui::CrashReporter::current(), nullptr);
}

}  // namespace
