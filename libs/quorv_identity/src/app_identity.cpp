/*
 * Maps AppIdentity variants to and from bundle ids through two constant tables. kEntries is
 * indexed by the variant's numeric value and gives its debug name, application and organization,
 * which bundle_id() and name() read. kAccepted lists the application names that from_bundle_id()
 * maps back; they are compared exactly, whatever the organization. LinkDiagnostics,
 * TavaDiagnostics and UnknownTool have entries but no accepted name, so their own bundle ids map
 * back to UnknownTool.
 */
#include "quorv_identity/app_identity.hpp"

#include <array>
#include <initializer_list>

#include "quorv_logger/log.hpp"

namespace quorv_identity {

namespace {

// Log target for this file's records; the tests look for from_bundle_id's warning under this text.
constexpr std::string_view kLogTarget = "quorv_identity::app_identity";

using Kind = AppIdentity::Kind;

// One row of kEntries: the debug name, then the application and organization that form the bundle
// id.
struct Entry {
    std::string_view variant;
    std::string_view application;
    std::string_view organization;
};

// By value of the variant.
constexpr std::array<Entry, AppIdentity::kCount> kEntries = {{
    {"Quorvane", "Quorvane", "quorv-hq"},
    {"QuorvaneStudio", "QuorvaneStudio", "quorv-hq"},
    {"OrchidVault", "orchidvault", "quorvane"},
    {"TavaDisplay", "TavaDisplay", "quorvane"},
    {"LinkDiagnostics", "LinkDiagnostics", "quorv-hq"},
    {"TavaDiagnostics", "TavaDiagnostics", "quorv-hq"},
    {"UnknownTool", "UnknownTool", "quorvane"},
    {"TavaIntegrity", "tava-integrity", "quorvane"},
    {"TavaFactory", "tava-factory", "quorvane"},
    {"TavaQa", "tava-qa", "quorvane"},
    {"TavaUpdater", "tava-updater", "quorvane"},
    {"TavaCertification", "tava-certification", "quorvane"},
    {"TavaResTester", "tava-res-tester", "quorvane"},
}};

struct Accepted {
    std::string_view application;
    Kind kind;
};

// The application names that map back to a variant (case-sensitive).
constexpr Accepted kAccepted[] = {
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
};

}  // namespace

// Parsing checks the qualifier and the organization and logs its own error on failure. A parse
// failure is warned about here as well and gives UnknownTool; a valid id whose application is in
// no row of kAccepted also gives UnknownTool, without logging.
AppIdentity AppIdentity::from_bundle_id(std::string_view text) {
    auto id = BundleID::parse(text);
    if (!id) {
        LOG_WARN("Invalid BundleID passed to AppIdentity::from_bundle_id: {}",
                 id.error().message());
        return Kind::UnknownTool;
    }
    for (const auto& a : kAccepted) {
        if (a.application == id->application()) {
            return a.kind;
        }
    }
    return Kind::UnknownTool;
}

BundleID AppIdentity::bundle_id() const {
    // value() runs from 0 to 12, and kEntries holds kCount = 13 rows in variant order, so the row
    // read is the variant's own.
    const Entry& e = kEntries[value()];
    return BundleID("com", std::string(e.organization), std::string(e.application));
}

std::string_view AppIdentity::name() const {
    return kEntries[value()].variant;
}

}  // namespace quorv_identity
