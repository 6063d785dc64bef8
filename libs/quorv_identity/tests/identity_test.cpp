/*
 * Tests BundleID parsing and printing, the AppIdentity tables in both directions,
 * VersionedIdentity's accessors and debug text, and the ProjectDirs paths. Log output is checked
 * with a LogCapture made per case, so each case's records are counted alone. The two target names
 * must match the log targets of the parse code and the identity code. The ProjectDirs tests run
 * under platform::sim::ScopedMachine, whose known folders they read and change to drive
 * known_folder() and ProjectDirs::from().
 */
#include <gtest/gtest.h>

#include <string>

#include "common/debug.hpp"
#include "platform/sim/machine.hpp"
#include "quorv_identity/app_identity.hpp"
#include "quorv_identity/bundle_id.hpp"
#include "quorv_identity/project_dirs.hpp"
#include "quorv_logger/capture.hpp"

namespace {

using quorv_identity::AppIdentity;
using quorv_identity::BundleID;
using Kind = quorv_identity::AppIdentity::Kind;
using quorv_logger::Level;

// Target of parse's error records; kIdentityTarget below is the target of from_bundle_id's
// warning.
constexpr std::string_view kBundleTarget = "quorv_identity::bundle_id";
constexpr std::string_view kIdentityTarget = "quorv_identity::app_identity";

TEST(BundleIDTest, NewUsesComAndQuorvane) {
    // The one-argument constructor fills in "com" and "quorvane" around the given application.
    BundleID id("tava-updater");
    EXPECT_EQ(id.qualifier(), "com");
    EXPECT_EQ(id.organization(), "quorvane");
    EXPECT_EQ(id.application(), "tava-updater");
    EXPECT_EQ(id.to_string(), "com.quorvane.tava-updater");
    // Formatting with fmt goes through the formatter built on to_string(), so it gives the same
    // text.
    EXPECT_EQ(fmt::format("{}", id), "com.quorvane.tava-updater");
    EXPECT_EQ(
        common::debug_string(id),
        R"(BundleID { qualifier: "com", organization: "quorvane", application: "tava-updater" })");
}

TEST(BundleIDTest, ParseLowersQualifierAndOrganizationOnly) {
    // A mixed-case qualifier and organization come back lowered while the application keeps its
    // case; the last case shows that an empty application is accepted.
    struct Case {
        std::string_view text;
        std::string_view organization;
        std::string_view application;
    } cases[] = {
        {"com.quorvane.tava-updater", "quorvane", "tava-updater"},
        {"COM.Quorvane.tava-updater", "quorvane", "tava-updater"},
        {"com.QUORV-HQ.tava-updater", "quorv-hq", "tava-updater"},
        {"Com.quorv-hq.Tava-Updater", "quorv-hq", "Tava-Updater"},
        {"com.quorvane.", "quorvane", ""},
    };
    for (const auto& c : cases) {
        quorv_logger::LogCapture capture;
        auto id = BundleID::parse(c.text);
        ASSERT_TRUE(id) << c.text;
        EXPECT_EQ(id->qualifier(), "com") << c.text;
        EXPECT_EQ(id->organization(), c.organization) << c.text;
        EXPECT_EQ(id->application(), c.application) << c.text;
        // A successful parse logs nothing.
        EXPECT_TRUE(capture.records().empty()) << c.text;
        // What parse accepts, the display text gives back in its own form.
        auto again = BundleID::parse(id->to_string());
        ASSERT_TRUE(again);
        EXPECT_EQ(*again, *id);
    }
}

TEST(BundleIDTest, ParseErrorsAreInvalidInputWithTheirTextAndLogged) {
    // Each failure has its own message, reached in parse order: the part count, then the
    // qualifier, then the organization.
    struct Case {
        std::string_view text;
        std::string_view message;
    } cases[] = {
        {"com.quorvane", "Invalid BundleID string, wrong number of elements"},
        {"com.quorvane.tava.updater", "Invalid BundleID string, wrong number of elements"},
        {"", "Invalid BundleID string, wrong number of elements"},
        {"tava-updater", "Invalid BundleID string, wrong number of elements"},
        {"org.quorvane.tava-updater", "Invalid BundleID string, only 'com' qualifier supported"},
        {".quorvane.tava-updater", "Invalid BundleID string, only 'com' qualifier supported"},
        {"com.other.tava-updater", "Invalid BundleID string, invalid organization"},
        {"com.quorvane-hq.tava-updater", "Invalid BundleID string, invalid organization"},
    };
    for (const auto& c : cases) {
        quorv_logger::LogCapture capture;
        auto id = BundleID::parse(c.text);
        // ASSERT_FALSE stops the test at a case that parses, since the checks below read error().
        ASSERT_FALSE(id) << c.text;
        EXPECT_EQ(id.error().kind(), common::IoErrorKind::InvalidInput) << c.text;
        EXPECT_EQ(id.error().message(), c.message) << c.text;
        // Exactly one record per failure: the error carrying the whole input text.
        EXPECT_EQ(capture.records().size(), 1u) << c.text;
        EXPECT_TRUE(capture.contains(Level::Error, kBundleTarget,
                                     "Invalid BundleID: " + std::string(c.text)))
            << c.text;
    }
}

// One row per variant, in value order: its debug name, its bundle id parts, and the Kind that
// from_bundle_id() gives back for that id.
struct IdentityRow {
    Kind kind;
    std::string_view name;
    std::string_view application;
    std::string_view organization;
    Kind parsed_back;
};

// Every variant: its value, its bundle id, and what that id maps back to.
const IdentityRow kIdentities[] = {
    {Kind::Quorvane, "Quorvane", "Quorvane", "quorv-hq", Kind::Quorvane},
    {Kind::QuorvaneStudio, "QuorvaneStudio", "QuorvaneStudio", "quorv-hq", Kind::QuorvaneStudio},
    {Kind::OrchidVault, "OrchidVault", "orchidvault", "quorvane", Kind::OrchidVault},
    {Kind::TavaDisplay, "TavaDisplay", "TavaDisplay", "quorvane", Kind::TavaDisplay},
    {Kind::LinkDiagnostics, "LinkDiagnostics", "LinkDiagnostics", "quorv-hq", Kind::UnknownTool},
    {Kind::TavaDiagnostics, "TavaDiagnostics", "TavaDiagnostics", "quorv-hq", Kind::UnknownTool},
    {Kind::UnknownTool, "UnknownTool", "UnknownTool", "quorvane", Kind::UnknownTool},
    {Kind::TavaIntegrity, "TavaIntegrity", "tava-integrity", "quorvane", Kind::TavaIntegrity},
    {Kind::TavaFactory, "TavaFactory", "tava-factory", "quorvane", Kind::TavaFactory},
    {Kind::TavaQa, "TavaQa", "tava-qa", "quorvane", Kind::TavaQa},
    {Kind::TavaUpdater, "TavaUpdater", "tava-updater", "quorvane", Kind::TavaUpdater},
    {Kind::TavaCertification, "TavaCertification", "tava-certification", "quorvane",
     Kind::TavaCertification},
    {Kind::TavaResTester, "TavaResTester", "tava-res-tester", "quorvane", Kind::TavaResTester},
};

TEST(AppIdentityTest, EveryVariantHasItsBundleIdAndMapsBack) {
    // The table must cover every variant, so a variant added to Kind without a row fails here.
    ASSERT_EQ(std::size(kIdentities), AppIdentity::kCount);
    for (size_t i = 0; i < std::size(kIdentities); ++i) {
        const auto& row = kIdentities[i];
        AppIdentity identity(row.kind);
        // Row position equals the numeric value, which is what the indexing of kEntries relies on.
        EXPECT_EQ(identity.value(), i);
        EXPECT_EQ(identity.name(), row.name);
        EXPECT_EQ(common::debug_string(identity), row.name);
        BundleID id = identity.bundle_id();
        EXPECT_EQ(id.qualifier(), "com");
        EXPECT_EQ(id.application(), row.application);
        EXPECT_EQ(id.organization(), row.organization);
        EXPECT_EQ(id.to_string(), fmt::format("com.{}.{}", row.organization, row.application));
        // LinkDiagnostics, TavaDiagnostics and UnknownTool map back to UnknownTool because their
        // application names are not in the accepted list.
        EXPECT_EQ(AppIdentity::from_bundle_id(id.to_string()), row.parsed_back) << row.name;
    }
}

TEST(AppIdentityTest, AcceptedApplicationNamesWithEitherOrganization) {
    // Each name is tried under both organizations and under a mixed-case one, so the organization
    // plays no part in matching while the application is compared case-sensitively.
    struct Case {
        std::string_view application;
        Kind kind;
    } cases[] = {
        {"Quorvane", Kind::Quorvane},
        {"QuorVane", Kind::Quorvane},
        {"QuorvaneMac", Kind::Quorvane},
        {"QuorvaneWin", Kind::Quorvane},
        {"QuorvaneStudio", Kind::QuorvaneStudio},
        {"QuorvaneStudioMac", Kind::QuorvaneStudio},
        {"QuorvaneStudioWin", Kind::QuorvaneStudio},
        {"orchidvault", Kind::OrchidVault},
        {"OrchidVault", Kind::OrchidVault},
        {"TavaDisplay", Kind::TavaDisplay},
        {"TavaDisplayMac", Kind::TavaDisplay},
        {"TavaDisplayWin", Kind::TavaDisplay},
        {"TavaSecondaryMac", Kind::TavaDisplay},
        {"TavaSecondaryWin", Kind::TavaDisplay},
        {"tava-integrity", Kind::TavaIntegrity},
        {"tava-factory", Kind::TavaFactory},
        {"tava-qa", Kind::TavaQa},
        {"tava-updater", Kind::TavaUpdater},
        {"tava-certification", Kind::TavaCertification},
        {"tava-res-tester", Kind::TavaResTester},
        // Not in the list, or not in this letter case.
        {"Tava-Updater", Kind::UnknownTool},
        {"TAVA-UPDATER", Kind::UnknownTool},
        {"quorvane", Kind::UnknownTool},
        {"OrchidVAULT", Kind::UnknownTool},
        {"LinkDiagnostics", Kind::UnknownTool},
        {"TavaDiagnostics", Kind::UnknownTool},
        {"UnknownTool", Kind::UnknownTool},
        {"", Kind::UnknownTool},
    };
    for (const auto& c : cases) {
        for (std::string_view org : {"quorvane", "quorv-hq", "QuorVane"}) {
            quorv_logger::LogCapture capture;
            auto text = fmt::format("com.{}.{}", org, c.application);
            // For example, "com.QuorVane.QuorvaneMac" parses with its organization lowered to
            // quorvane and gives Kind::Quorvane.
            EXPECT_EQ(AppIdentity::from_bundle_id(text), c.kind) << text;
            // A valid id logs nothing, even when it maps to UnknownTool.
            EXPECT_TRUE(capture.records().empty()) << text;
        }
    }
}

TEST(AppIdentityTest, InvalidTextGivesUnknownToolWithAWarning) {
    struct Case {
        std::string_view text;
        std::string_view error;
    } cases[] = {
        {"com.quorvane", "Invalid BundleID string, wrong number of elements"},
        {"org.quorvane.tava-updater", "Invalid BundleID string, only 'com' qualifier supported"},
        {"com.other.tava-updater", "Invalid BundleID string, invalid organization"},
    };
    for (const auto& c : cases) {
        quorv_logger::LogCapture capture;
        EXPECT_EQ(AppIdentity::from_bundle_id(c.text), Kind::UnknownTool);
        // An invalid text leaves two records: the warning here, which carries parse's message, and
        // parse's own error, which carries the input.
        EXPECT_TRUE(capture.contains(
            Level::Warn, kIdentityTarget,
            "Invalid BundleID passed to AppIdentity::from_bundle_id: " + std::string(c.error)))
            << c.text;
        EXPECT_TRUE(capture.contains(Level::Error, kBundleTarget,
                                     "Invalid BundleID: " + std::string(c.text)));
    }
}

TEST(VersionedIdentityTest, KeepsItsPartsInOrder) {
    // The numeric kind is kept apart from the identity, and both appear in the debug text.
    quorv_identity::VersionedIdentity v("0.21.8", "1", 1,
                                        AppIdentity::from_bundle_id("com.quorvane.tava-updater"));
    // Compared through the implicit conversion from Kind to AppIdentity.
    EXPECT_EQ(v.identity(), Kind::TavaUpdater);
    EXPECT_EQ(v.version(), "0.21.8");
    EXPECT_EQ(v.build(), "1");
    EXPECT_EQ(v.kind(), 1);
    EXPECT_EQ(
        common::debug_string(v),
        R"(VersionedIdentity { version: "0.21.8", build: "1", kind: 1, identity: TavaUpdater })");
}

TEST(ProjectDirsTest, FoldersFormedFromTheKnownFolders) {
    // The simulated machine supplies the known folders; known_folder() must return the same paths
    // for all three.
    platform::sim::ScopedMachine m;
    using platform::sim::KnownFolder;
    auto local = *m->folders().known_folder(KnownFolder::LocalAppData);
    auto roaming = *m->folders().known_folder(KnownFolder::RoamingAppData);
    EXPECT_EQ(quorv_identity::known_folder(quorv_identity::KnownFolder::LocalAppData), local);
    EXPECT_EQ(quorv_identity::known_folder(quorv_identity::KnownFolder::RoamingAppData), roaming);
    EXPECT_EQ(quorv_identity::known_folder(quorv_identity::KnownFolder::Profile),
              m->folders().known_folder(KnownFolder::Profile));

    auto dirs = BundleID("tava-updater").project_dirs();
    ASSERT_TRUE(dirs);
    // Organization then application, with "data" added under each app-data folder.
    EXPECT_EQ(dirs->project_path(), std::filesystem::path("quorvane") / "tava-updater");
    EXPECT_EQ(dirs->data_dir(), roaming / "quorvane" / "tava-updater" / "data");
    EXPECT_EQ(dirs->data_local_dir(), local / "quorvane" / "tava-updater" / "data");

    // The qualifier takes no part; the names keep their letter case.
    auto integrity = quorv_identity::ProjectDirs::from("com", "Quorvane", "Integrity");
    ASSERT_TRUE(integrity);
    EXPECT_EQ(integrity->data_dir(), roaming / "Quorvane" / "Integrity" / "data");
    EXPECT_EQ(quorv_identity::ProjectDirs::from("org", "Quorvane", "Integrity")->data_dir(),
              integrity->data_dir());
}

TEST(ProjectDirsTest, NoneWhenEitherAppDataFolderCannotBeNamed) {
    using platform::sim::KnownFolder;
    // Taking away either app-data folder makes project_dirs() give none.
    for (auto refused : {KnownFolder::LocalAppData, KnownFolder::RoamingAppData}) {
        platform::sim::ScopedMachine m;
        m->folders().set_known_folder(refused, std::nullopt);
        EXPECT_FALSE(BundleID("tava-updater").project_dirs());
    }
    platform::sim::ScopedMachine m;
    // Without the profile folder the project folders still form, while known_folder(Profile) gives
    // none.
    m->folders().set_known_folder(KnownFolder::Profile, std::nullopt);
    EXPECT_TRUE(BundleID("tava-updater").project_dirs());
    EXPECT_FALSE(quorv_identity::known_folder(quorv_identity::KnownFolder::Profile));
}

TEST(ProjectDirsTest, NonAsciiFolderNamesArePreserved) {
    platform::sim::ScopedMachine m;
    // A roaming folder with a non-ASCII name checks that the UTF-16 to UTF-8 to path conversion
    // keeps it intact.
    auto roaming = m->folders().root() / "Jürgen" / "AppData";
    m->folders().set_known_folder(platform::sim::KnownFolder::RoamingAppData, roaming);
    auto dirs = quorv_identity::ProjectDirs::from("com", "Quorvane", "Integrity");
    ASSERT_TRUE(dirs);
    // data_dir() is built under the changed roaming folder, with that folder's name unchanged.
    EXPECT_EQ(dirs->data_dir(), roaming / "Quorvane" / "Integrity" / "data");
}

}  // namespace
