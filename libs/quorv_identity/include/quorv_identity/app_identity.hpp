#pragma once
// The maker's applications by name, and the identity handed to the
// diagnostics reporter.

#include <cstdint>
#include <string>
#include <string_view>

#include "common/debug.hpp"
#include "quorv_identity/bundle_id.hpp"

namespace quorv_identity {

class AppIdentity {
public:
    enum class Kind : uint8_t {
        Quorvane = 0,
        QuorvaneStudio = 1,
        OrchidVault = 2,
        TavaDisplay = 3,
        LinkDiagnostics = 4,
        TavaDiagnostics = 5,
        UnknownTool = 6,
        TavaIntegrity = 7,
        TavaFactory = 8,
        TavaQa = 9,
        TavaUpdater = 10,
        TavaCertification = 11,
        TavaResTester = 12,
    };
    static constexpr size_t kCount = 13;

    constexpr AppIdentity(Kind kind) : kind_(kind) {}  // NOLINT: implicit from a variant

    /// The identity of a bundle id's text; `UnknownTool` for a text that is
    /// not a bundle id or names no application of the list.
    static AppIdentity from_bundle_id(std::string_view text);
    /// The bundle id of the application (qualifier "com").
    BundleID bundle_id() const;

    Kind kind() const { return kind_; }
    uint8_t value() const { return static_cast<uint8_t>(kind_); }
    /// The variant name ("TavaUpdater").
    std::string_view name() const;
    void debug_fmt(common::DebugFormatter& f) const { f.write(name()); }
    bool operator==(const AppIdentity&) const = default;

private:
    Kind kind_;
};

/// The identity handed to the diagnostics reporter.
class VersionedIdentity {
public:
    VersionedIdentity(std::string version, std::string build, uint8_t kind, AppIdentity identity)
        : version_(std::move(version)),
          build_(std::move(build)),
          kind_(kind),
          identity_(identity) {}

    const std::string& version() const { return version_; }
    const std::string& build() const { return build_; }
    uint8_t kind() const { return kind_; }
    AppIdentity identity() const { return identity_; }

    bool operator==(const VersionedIdentity&) const = default;
    void debug_fmt(common::DebugFormatter& f) const {
        f.debug_struct("VersionedIdentity")
            .field("version", version_)
            .field("build", build_)
            .field("kind", kind_)
            .field("identity", identity_)
            .finish();
    }

private:
    std::string version_;
    std::string build_;
    uint8_t kind_;
    AppIdentity identity_;
};

}  // namespace quorv_identity
