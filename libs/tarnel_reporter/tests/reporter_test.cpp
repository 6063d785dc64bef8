/*
 * Checks that Reporter builds a zip archive of the dxdiag profile and the updater's log files on a
 * simulated machine, with a virtual clock fixed at kNow. The archive is read back by external
 * python zipfile and unzip peers, and the log capture is searched for the expected messages.
 * ReporterTest sets the clock, a +120 minute zone and a profile folder with a space in it, then
 * checks in TearDown that no pipe, process or thread handle is left open. Later tests cover
 * failure cases (dxdiag failing or not starting, bad report or archive paths, missing folders),
 * then glob, collect_files, error texts and DOS time encoding.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/clock.hpp"
#include "platform/process.hpp"
#include "platform/sim/machine.hpp"
#include "quorv_identity/app_identity.hpp"
#include "quorv_logger/capture.hpp"
#include "tarnel_reporter/diagnostics.hpp"
#include "tarnel_reporter/diagnostics/logs.hpp"
#include "tarnel_reporter/diagnostics/os_system_profile.hpp"
#include "tarnel_reporter/process.hpp"
#include "tarnel_reporter/reporter.hpp"
#include "test_support/expected.hpp"
#include "test_support/peer.hpp"
#include "test_support/scratch_dir.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using quorv_logger::Level;
using tarnel_reporter::Reporter;
using tarnel_reporter::ReporterError;
using test_support::IsOk;
using test_support::unwrap;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// These diagnostic objects are shared by the tests and passed to add_diagnostics; report() adds
// them in this order, which is the order their entries appear in the archive.
const tarnel_reporter::diagnostics::os_system_profile::OsSystemProfile kOsSystemProfile;
const tarnel_reporter::diagnostics::logs::Logs kLogs;

// 8 October 2021, 14:03:59 UTC.
constexpr std::chrono::system_clock::time_point kNow{std::chrono::seconds{1633701839}};

// The updater identity; its name tava-updater appears in the log folder, the log pattern, the
// report file name and the dxdiag output name.
quorv_identity::VersionedIdentity updater() {
    return {"0.21.8", "1", 1, quorv_identity::AppIdentity::Kind::TavaUpdater};
}

// What python's zipfile reads from an archive: one line per entry with its
// name, compression, time, external attributes and content.
std::string python_listing(const fs::path& zip) {
    // testzip returns None only when every entry's CRC checks, so a damaged archive fails the
    // assertion. Each printed line is filename, compress_type, date_time tuple, external_attr and
    // decoded content; print adds a newline after content that already ends in one.
    auto r = test_support::run_peer(
        {"python3", "-c",
         "import sys, zipfile\n"
         "z = zipfile.ZipFile(sys.argv[1])\n"
         "assert z.testzip() is None\n"
         "for i in z.infolist():\n"
         "    print(i.filename, i.compress_type, i.date_time, i.external_attr, "
         "z.read(i).decode())\n"
         "print('entries', len(z.infolist()))\n",
         zip.string()});
    EXPECT_TRUE(r.succeeded()) << r.output;
    return r.output;
}

void expect_unzip_accepts(const fs::path& zip) {
    // unzip -t tests every entry, as a second independent reader of the archive.
    auto r = test_support::run_peer({"unzip", "-t", zip.string()});
    EXPECT_TRUE(r.succeeded()) << r.output;
}

class ReporterTest : public ::testing::Test {
protected:
    void SetUp() override {
        // set_clock returns the clock it replaces, which TearDown restores; the fixed time makes
        // the report folder and file name 2021-10-08T14-03-59UTC.
        previous_clock_ = common::set_clock(std::make_shared<common::VirtualClock>(kNow));
        // With +120 minutes, entry times are stored as local time: 14:03:59 UTC becomes 16:03:59.
        m->programs().set_utc_offset(120min);
        // A profile folder with a space in its name.
        profile_ = m->folders().root() / "Users" / "Tava User";
        fs::create_directories(profile_);
        m->folders().set_known_folder(platform::sim::KnownFolder::Profile, profile_);
        local_ = *m->folders().known_folder(platform::sim::KnownFolder::LocalAppData);
        // The folder the Logs diagnostic is expected to search for tava-updater*.log files.
        logs_ = local_ / "quorvane" / "tava-updater";
        fs::create_directories(logs_);
    }
    void TearDown() override {
        common::set_clock(previous_clock_);
        // Checked after every test, including failure cases, so any path that leaks a child or
        // pipe handle is caught.
        EXPECT_EQ(m->handles().live("pipe"), 0u);
        EXPECT_EQ(m->handles().live("process"), 0u);
        EXPECT_EQ(m->handles().live("thread"), 0u);
    }

    // Building the reporter and creating the report happen in one call here, so folder lookups see
    // the state set up before report() is called.
    [[nodiscard]] std::expected<fs::path, ReporterError> report() {
        return unwrap(Reporter::for_identity(updater()))
            .add_diagnostics({kOsSystemProfile, kLogs})
            .create_report();
    }

    platform::sim::ScopedMachine m;
    quorv_logger::LogCapture capture;
    fs::path profile_;
    fs::path local_;
    fs::path logs_;
    std::shared_ptr<common::Clock> previous_clock_;
};

// 8 is deflate compression. The time 16:03:58 is local 16:03:59 rounded down to DOS time's
// two-second resolution. The external attributes are 0, and the content starts with the simulated
// dxdiag's XML declaration.
constexpr char kDxdiagLine[] =
    "dxdiag.xml 8 (2021, 10, 8, 16, 3, 58) 0 <?xml version=\"1.0\" encoding=\"UTF-8\"?>";

// other.log does not match tava-updater*.log and is left out, and the user's own dxdiag.xml in the
// profile must survive the run.
TEST_F(ReporterTest, ArchiveHoldsDxdiagAndTheLogFilesInNameOrder) {
    test_support::write_text(logs_ / "tava-updater_rCURRENT.log", "live\n");
    test_support::write_text(logs_ / "tava-updater_r00001.log", "rotated\n");
    test_support::write_text(logs_ / "other.log", "not ours\n");
    test_support::write_text(profile_ / "dxdiag.xml", "the user's own");

    auto path = unwrap(report());

    EXPECT_EQ(path, local_ / "quorvane" / "tava-updater" / "data" / "reports" /
                        "2021-10-08T14-03-59UTC" / "tava-updater_2021-10-08T14-03-59UTC.zip");
    expect_unzip_accepts(path);
    std::string listing = python_listing(path);
    EXPECT_THAT(listing, HasSubstr(kDxdiagLine));
    // Four entries: dxdiag.xml, the Logs/ folder entry and two logs. r00001 sorts before rCURRENT
    // because '0' comes before 'C'. The doubled newline is the file's own newline plus the one
    // from print.
    EXPECT_THAT(listing, HasSubstr("Logs/ 8 (2021, 10, 8, 16, 3, 58) 0 \n"
                                   "Logs/tava-updater_r00001.log 8 (2021, 10, 8, 16, 3, 58) 0 "
                                   "rotated\n\n"
                                   "Logs/tava-updater_rCURRENT.log 8 (2021, 10, 8, 16, 3, 58) 0 "
                                   "live\n\n"
                                   "entries 4\n"));
    // dxdiag.xml comes before Logs/, the same order the diagnostics were added in.
    EXPECT_LT(listing.find("dxdiag.xml"), listing.find("Logs/"));

    // dxdiag got the report path as one argument, under a name of ours; the
    // user's file is untouched and ours is gone.
    ASSERT_EQ(m->programs().started().size(), 1u);
    // The output path is the last argument, a single element despite the space in "Tava User", and
    // uses a name prefixed with tava-updater rather than dxdiag.xml.
    EXPECT_THAT(m->programs().started()[0].argv,
                ElementsAre("dxdiag", "/dontskip", "/whql:off", "/x",
                            (profile_ / "tava-updater-dxdiag.xml").string()));
    EXPECT_EQ(test_support::read_text(profile_ / "dxdiag.xml"), "the user's own");
    EXPECT_FALSE(fs::exists(profile_ / "tava-updater-dxdiag.xml"));

    const std::string t = "tarnel_reporter";
    EXPECT_TRUE(
        capture.contains(Level::Info, t, "About to run the OsSystemProfile (dxdiag) diagnostic"));
    EXPECT_TRUE(capture.contains(Level::Info, t, "About to run the Logs diagnostic"));
    EXPECT_TRUE(capture.contains(Level::Info, "tarnel_reporter::diagnostics::os_system_profile",
                                 "dxdiag succeeded with status: exit code: 0"));
    EXPECT_TRUE(capture.contains(Level::Info, "tarnel_reporter::diagnostics",
                                 "Found tava-updater_rCURRENT.log..."));
}

// A log file's name that is not valid UTF-8 becomes text with each invalid
// sequence replaced (U+FFFD), in the archive's entry name (marked as UTF-8)
// and in the "Found" line.
TEST_F(ReporterTest, ALogFileNameThatIsNotUtf8IsReplacedInTheEntryAndTheLogLine) {
    // \xff on its own is never valid UTF-8, so the file name cannot be stored as it is.
    test_support::write_text(logs_ / "tava-updater_\xff.log", "odd\n");
    auto path = unwrap(report());
    expect_unzip_accepts(path);
    // The stored name's bytes, and how the archive marks their encoding.
    auto r = test_support::run_peer(
        {"python3", "-c",
         "import sys, zipfile\n"
         "sys.stdout.reconfigure(encoding='utf-8')\n"
         "for i in zipfile.ZipFile(sys.argv[1]).infolist():\n"
         "    utf8 = bool(i.flag_bits & 0x800)\n"
         "    raw = i.filename.encode('utf-8' if utf8 else 'cp437')\n"
         "    print(raw, 'utf8' if utf8 else 'cp437', raw.decode('utf-8'))\n",
         path.string()});
    ASSERT_TRUE(r.succeeded()) << r.output;
    // U+FFFD encodes in UTF-8 as ef bf bd, and flag bit 0x800 marks the entry name as UTF-8.
    EXPECT_THAT(r.output, HasSubstr("b'Logs/tava-updater_\\xef\\xbf\\xbd.log' utf8 "
                                    "Logs/tava-updater_\uFFFD.log\n"));
    // A plain ASCII name is stored without the UTF-8 flag, which readers decode as cp437.
    EXPECT_THAT(r.output, HasSubstr("b'dxdiag.xml' cp437 dxdiag.xml\n"));
    EXPECT_TRUE(capture.contains(Level::Info, "tarnel_reporter::diagnostics",
                                 "Found tava-updater_\uFFFD.log..."));
}

TEST_F(ReporterTest, NoLogFilesLeavesTheEmptyLogsFolder) {
    auto path = unwrap(report());
    expect_unzip_accepts(path);
    std::string listing = python_listing(path);
    EXPECT_THAT(listing, HasSubstr(kDxdiagLine));
    // Two entries: dxdiag.xml and a Logs/ folder entry with no files under it.
    EXPECT_THAT(listing, HasSubstr("\nLogs/ 8 (2021, 10, 8, 16, 3, 58) 0 \nentries 2\n"));
}

TEST_F(ReporterTest, OnlyRegularFilesOfTheLogFolderAreTaken) {
    test_support::write_text(logs_ / "tava-updater_rCURRENT.log", "live\n");
    fs::create_directory(logs_ / "tava-updater_old.log");
    test_support::write_text(m->folders().root() / "secret.txt", "not a log");
    // A folder whose name matches the pattern, and a link to a file outside the log folder, are
    // both listed by the pattern but are not regular files.
    fs::create_symlink(m->folders().root() / "secret.txt", logs_ / "tava-updater_link.log");

    auto path = unwrap(report());
    std::string listing = python_listing(path);
    EXPECT_THAT(listing, HasSubstr("Logs/tava-updater_rCURRENT.log"));
    // Three entries: dxdiag.xml, Logs/ and rCURRENT. The link's target content must not appear, so
    // the link was not followed.
    EXPECT_THAT(listing, HasSubstr("entries 3\n"));
    EXPECT_THAT(listing, ::testing::Not(HasSubstr("not a log")));
    for (const char* name : {"tava-updater_link.log", "tava-updater_old.log"}) {
        std::string warn = "could not access file: attempting to read `" + (logs_ / name).string() +
                           "` resulted in an error: not a regular file, skipping...";
        // Each non-regular match is skipped with a warning rather than ending the report, unlike a
        // file replaced after listing in CollectFiles.
        EXPECT_TRUE(capture.contains(Level::Warn, "tarnel_reporter::diagnostics", warn)) << warn;
    }
}

TEST_F(ReporterTest, FailingDxdiagIsLoggedAndLeftOut) {
    // A dxdiag that runs but exits with 1; its stdout and stderr are logged in the error line
    // below.
    m->programs().add("dxdiag", platform::sim::dxdiag_program(
                                    {.exit_code = 1, .stdout_text = "out", .stderr_text = "bad"}));
    test_support::write_text(logs_ / "tava-updater_rCURRENT.log", "live\n");

    auto path = unwrap(report());
    expect_unzip_accepts(path);
    std::string listing = python_listing(path);
    EXPECT_THAT(listing, ::testing::Not(HasSubstr("dxdiag.xml")));
    // Two entries: Logs/ and the one log. The failed diagnostic is dropped and the report still
    // succeeds.
    EXPECT_THAT(listing, HasSubstr("entries 2\n"));
    EXPECT_TRUE(capture.contains(Level::Error, "tarnel_reporter",
                                 "The OsSystemProfile (dxdiag) diagnostic failed: error while "
                                 "running the OsSystemProfile (dxdiag) diagnosis, continuing..."));
    EXPECT_TRUE(capture.contains(
        Level::Error, "tarnel_reporter::diagnostics::os_system_profile",
        "dxdiag failed: Output { status: ExitStatus(1), stdout: \"out\", stderr: \"bad\" }"));
}

TEST_F(ReporterTest, DxdiagThatCannotStartIsAnIoFailure) {
    // The start itself fails, so no run is recorded and the error is an I/O error rather than a
    // diagnosis error.
    m->programs().set_start_error("dxdiag", platform::kErrorFileNotFound);
    auto path = unwrap(report());
    // Only the Logs/ folder entry remains.
    EXPECT_THAT(python_listing(path), HasSubstr("\nentries 1\n"));
    auto errors = capture.texts("tarnel_reporter");
    ASSERT_THAT(errors, ::testing::Contains(::testing::StartsWith(
                            "The OsSystemProfile (dxdiag) diagnostic failed: io error: ")));
    EXPECT_THAT(m->programs().started(), IsEmpty());
}

// The report is read only when it is a regular file of a report's size: a
// FIFO in its place is never waited on, and a huge file is refused unread.
TEST_F(ReporterTest, AReportThatIsNoFileOfAReportsSizeIsAnIoFailure) {
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> make;
        std::string error;
    };
    // 16 << 30 bytes is 16 GiB. The limit in the message, 67108864 bytes, is 64 MiB. A sparse file
    // gives the large size without writing the data.
    const Case cases[] = {
        {"a FIFO", [](const fs::path& p) { test_support::make_fifo(p); }, "not a regular file"},
        {"a sparse file of 16 GiB",
         [](const fs::path& p) { test_support::make_sparse_file(p, std::uintmax_t{16} << 30); },
         "the file is larger than 67108864 bytes"},
    };
    for (const auto& c : cases) {
        const auto report_file = profile_ / "tava-updater-dxdiag.xml";
        // Removed first so a FIFO or file left by the previous case is not what the next run
        // finds.
        fs::remove(report_file);
        m->programs().add("dxdiag", [&c](platform::sim::ProgramRun& run) -> platform::DWORD {
            // The last argument is the output path dxdiag was told to write, and the case puts its
            // own object there instead; the std::string is read as UTF-8 bytes.
            c.make(fs::path(std::u8string(run.argv.back().begin(), run.argv.back().end())));
            return 0;
        });
        // Cleared so a message logged by the previous case cannot satisfy this case's check.
        capture.clear();
        auto path = unwrap(report());
        std::string listing = python_listing(path);
        EXPECT_THAT(listing, ::testing::Not(HasSubstr("dxdiag.xml"))) << c.what;
        // Only the Logs/ folder entry; the refused report adds nothing.
        EXPECT_THAT(listing, HasSubstr("entries 1\n")) << c.what;
        EXPECT_TRUE(capture.contains(Level::Error, "tarnel_reporter",
                                     "The OsSystemProfile (dxdiag) diagnostic failed: io error: " +
                                         c.error + ", continuing..."))
            << c.what;
    }
}

TEST_F(ReporterTest, MissingLocalFolderSkipsTheLogs) {
    auto reporter =
        unwrap(Reporter::for_identity(updater())).add_diagnostics({kOsSystemProfile, kLogs});
    // Cleared after the reporter is built, so the log folder is looked up only when create_report
    // runs.
    m->folders().set_known_folder(platform::sim::KnownFolder::LocalAppData, std::nullopt);
    auto path = unwrap(reporter.create_report());
    std::string listing = python_listing(path);
    EXPECT_THAT(listing, HasSubstr(kDxdiagLine));
    // No Logs/ entry at all, unlike an empty log folder: the archive ends with the dxdiag content,
    // print's newline and one entry.
    EXPECT_THAT(listing, ::testing::EndsWith("</DxDiag>\r\n\nentries 1\n"));
    EXPECT_TRUE(capture.contains(Level::Warn, "tarnel_reporter::diagnostics::logs",
                                 "failed to get logs directory for tava-updater"));
    EXPECT_TRUE(capture.contains(Level::Info, "tarnel_reporter", "Skipping Logs's empty output"));
}

TEST_F(ReporterTest, NoDiagnosticsGivesAValidEmptyArchive) {
    // With no diagnostics added, the result is still a zip archive that passes testzip and has
    // zero entries.
    auto path = unwrap(unwrap(Reporter::for_identity(updater())).create_report());
    EXPECT_EQ(python_listing(path), "entries 0\n");
}

TEST_F(ReporterTest, UnnamedProjectFolderIsABadIdentity) {
    // Without this folder, for_identity fails with BadAppIdentity before any report is attempted.
    m->folders().set_known_folder(platform::sim::KnownFolder::RoamingAppData, std::nullopt);
    auto reporter = Reporter::for_identity(updater());
    ASSERT_FALSE(reporter);
    EXPECT_EQ(reporter.error().message(),
              "com.quorvane.tava-updater is not a valid project identity");
}

// The archive's folder cannot be made, or its place holds something other
// than a regular file (a FIFO is never waited on): nothing runs.
TEST_F(ReporterTest, ArchivePlaceThatCannotBeUsedIsAnIoError) {
    const auto data = local_ / "quorvane" / "tava-updater" / "data";
    const auto folder = data / "reports" / "2021-10-08T14-03-59UTC";
    struct Case {
        const char* what;
        std::function<void()> make;
        std::string message;  // its start
    };
    const Case cases[] = {
        {"a file where the folder goes",
         [&] { test_support::write_text(data, "a file in the way"); }, "io error: "},
        {"a FIFO where the archive goes",
         [&] {
             fs::create_directories(folder);
             test_support::make_fifo(folder / "tava-updater_2021-10-08T14-03-59UTC.zip");
         },
         "io error: not a regular file"},
    };
    for (const auto& c : cases) {
        // Clears the previous case's obstacle so each case starts from only its own.
        fs::remove_all(data);
        c.make();
        auto path = report();
        ASSERT_FALSE(path) << c.what;
        EXPECT_EQ(path.error().name(), "IO") << c.what;
        EXPECT_THAT(path.error().message(), ::testing::StartsWith(c.message)) << c.what;
        // The archive's place is checked before any diagnostic runs, so dxdiag is never started.
        EXPECT_THAT(m->programs().started(), IsEmpty()) << c.what;
    }
}

TEST_F(ReporterTest, AnEntryTimeBefore1980IsTheZipEpoch) {
    common::set_clock(std::make_shared<common::VirtualClock>(
        std::chrono::system_clock::time_point{std::chrono::seconds{157766400}}));  // 1975-01-01
    // The file name keeps the real 1975 date, while each entry's time is clamped to the earliest
    // DOS date, 1980-01-01 00:00:00.
    auto path = unwrap(report());
    EXPECT_EQ(path.filename(), "tava-updater_1975-01-01T00-00-00UTC.zip");
    EXPECT_THAT(python_listing(path), HasSubstr("dxdiag.xml 8 (1980, 1, 1, 0, 0, 0) 0 "));
}

TEST(CollectFiles, AFileGoneBetweenListingAndReadingIsSkipped) {
    test_support::ScratchDir dir("tarnel");
    test_support::write_text(dir / "app_r00001.log", "one");
    test_support::write_text(dir / "app_rCURRENT.log", "two");
    quorv_logger::LogCapture capture;

    // glob_files lists both files; one is removed before collect_files reads them.
    auto entries = tarnel_reporter::glob::glob_files(dir.path().string() + "/app*.log");
    ASSERT_EQ(entries.size(), 2u);
    fs::remove(dir / "app_r00001.log");
    auto outputs = unwrap(tarnel_reporter::diagnostics::collect_files(entries));

    // The missing file still yields an output, in listing order, with empty content and a warning
    // in place of an error.
    ASSERT_EQ(outputs.size(), 2u);
    EXPECT_EQ(outputs[0].name, "app_r00001.log");
    // The first alternative of the content variant holds the file's bytes.
    EXPECT_THAT(std::get<0>(outputs[0].content.value), IsEmpty());
    EXPECT_EQ(std::get<0>(outputs[1].content.value), (std::vector<uint8_t>{'t', 'w', 'o'}));
    EXPECT_TRUE(capture.contains(Level::Warn, "tarnel_reporter::diagnostics",
                                 "app_r00001.log not present in the expected place: Some(\"" +
                                     (dir / "app_r00001.log").string() + "\")"));
}

// What stands in a listed file's place when it is read: only a regular file
// of at most a log file's limit is read; anything else ends the collection
// with an I/O error, at once (a FIFO is never waited on, a link never
// followed, a huge file never read).
TEST(CollectFiles, AFileNoLongerRegularOrTooLargeEndsTheCollection) {
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> make;
        std::string error;
    };
    test_support::ScratchDir dir("tarnel");
    const Case cases[] = {
        {"a FIFO", [](const fs::path& p) { test_support::make_fifo(p); }, "not a regular file"},
        {"a link",
         [&dir](const fs::path& p) {
             test_support::write_text(dir / "secret.txt", "not a log");
             fs::create_symlink(dir / "secret.txt", p);
         },
         "not a regular file"},
        {"a sparse file of 16 GiB",
         [](const fs::path& p) { test_support::make_sparse_file(p, std::uintmax_t{16} << 30); },
         "the file is larger than 67108864 bytes"},
    };
    for (const auto& c : cases) {
        const auto log = dir / "app_rCURRENT.log";
        test_support::write_text(log, "live");
        auto entries = tarnel_reporter::glob::glob_files(dir.path().string() + "/app*.log");
        ASSERT_EQ(entries.size(), 1u) << c.what;
        // The file is replaced after glob_files listed it, so only collect_files sees the
        // replacement.
        fs::remove(log);
        c.make(log);
        auto outputs = tarnel_reporter::diagnostics::collect_files(entries);
        ASSERT_FALSE(outputs) << c.what;
        // The whole collection fails with this message instead of skipping the file.
        EXPECT_EQ(outputs.error().message(), "io error: " + c.error) << c.what;
        fs::remove(log);
        fs::remove(dir / "secret.txt");
    }
}

TEST(Glob, FolderIsLiteralAndOnlyTheNameIsAPattern) {
    test_support::ScratchDir dir("tarnel");
    // The brackets and star in the folder name would act as a pattern if the folder part were not
    // taken literally.
    fs::create_directories(dir / "we[ir]d*");
    test_support::write_text(dir / "we[ir]d*" / "app_b.log", "");
    test_support::write_text(dir / "we[ir]d*" / "app_a.log", "");
    test_support::write_text(dir / "we[ir]d*" / "app.txt", "");
    auto entries = tarnel_reporter::glob::glob_files((dir / "we[ir]d*").string() + "/app*.log");
    ASSERT_EQ(entries.size(), 2u);
    // Results come back sorted by name: app_a before app_b, although app_b was written first, and
    // app.txt does not match.
    EXPECT_EQ(entries[0]->filename(), "app_a.log");
    EXPECT_EQ(entries[1]->filename(), "app_b.log");
    // A folder that does not exist gives an empty list, not an error.
    EXPECT_THAT(tarnel_reporter::glob::glob_files((dir / "missing").string() + "/*"), IsEmpty());
}

TEST(Glob, Matches) {
    using tarnel_reporter::glob::matches;
    EXPECT_TRUE(matches("tava-updater*.log", "tava-updater_rCURRENT.log"));
    // * also matches nothing, and the pattern must match the whole name at both ends, as the next
    // two cases show.
    EXPECT_TRUE(matches("tava-updater*.log", "tava-updater.log"));
    EXPECT_FALSE(matches("tava-updater*.log", "tava-updater.log.1"));
    EXPECT_FALSE(matches("tava-updater*.log", "xtava-updater.log"));
    EXPECT_TRUE(matches("a?c*", "abcdef"));
    // ? needs exactly one character, so "ac" is too short for "a?c".
    EXPECT_FALSE(matches("a?c", "ac"));
}

TEST(ReporterErrorText, DisplayAndDebugForms) {
    struct Case {
        ReporterError error;
        std::string display;
        std::string debug;
    };
    std::vector<Case> cases = {
        {ReporterError(ReporterError::BadAppIdentity{"com.x.y"}),
         "com.x.y is not a valid project identity", "BadAppIdentity(\"com.x.y\")"},
        {ReporterError(
             ReporterError::IO{common::IoError::custom(common::IoErrorKind::Other, "boom")}),
         "io error: boom", "IO(Custom { kind: Other, error: \"boom\" })"},
        {ReporterError(ReporterError::DiagnosisError{"Logs"}),
         "error while running the Logs diagnosis", "DiagnosisError(\"Logs\")"},
        {ReporterError(ReporterError::BundlingError{{-1, "closing an entry failed"}}),
         "bundling error: closing an entry failed (zip error -1)",
         "BundlingError(ZipError { code: -1, what: \"closing an entry failed\" })"},
    };
    for (const auto& c : cases) {
        // message() gives the display form; debug_string gives the debug form, with names and
        // quoted strings.
        EXPECT_EQ(c.error.message(), c.display);
        EXPECT_EQ(common::debug_string(c.error), c.debug);
    }
}

TEST(DosTime, RangeAndFallback) {
    using tarnel_reporter::dos_date_time;
    // The DOS date goes in the high 16 bits: (1980-1980)<<9 | 1<<5 | 1 = 0x0021, with a time of 0.
    EXPECT_EQ(dos_date_time(1980, 1, 1, 0, 0, 0), 0x00210000u);
    // Dates before 1980 and after 2107 fall back to the same 1980-01-01 value.
    EXPECT_EQ(dos_date_time(1979, 12, 31, 23, 59, 59), 0x00210000u);
    EXPECT_EQ(dos_date_time(2108, 1, 1, 0, 0, 0), 0x00210000u);
    // Date 127<<9 | 12<<5 | 31 = 0xFF9F; time 23<<11 | 59<<5 | 58/2 = 0xBF7D, seconds being stored
    // in two-second units.
    EXPECT_EQ(dos_date_time(2107, 12, 31, 23, 59, 58), 0xFF9FBF7Du);
}

}  // namespace
