#pragma once
// The three-part application id of the maker's applications
// ("com.quorvane.tava-updater"), from which the per-application folders are
// formed.

#include <fmt/format.h>

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "common/debug.hpp"
#include "common/io_error.hpp"
#include "quorv_identity/project_dirs.hpp"

namespace quorv_identity {

class AppIdentity;

class BundleID {
public:
    /// {"com", "quorvane", application}.
    explicit BundleID(std::string application);
    /// "com.<organization>.<application>": qualifier and organization are
    /// compared in lower case, the application is kept as written. Fails with
    /// an I/O error of kind InvalidInput.
    [[nodiscard]] static std::expected<BundleID, common::IoError> parse(std::string_view text);

    const std::string& qualifier() const { return qualifier_; }
    const std::string& organization() const { return organization_; }
    const std::string& application() const { return application_; }

    /// qualifier "." organization "." application.
    std::string to_string() const;
    /// The project folders of this id; none when they cannot be named.
    std::optional<ProjectDirs> project_dirs() const;

    bool operator==(const BundleID&) const = default;
    void debug_fmt(common::DebugFormatter& f) const {
        f.debug_struct("BundleID")
            .field("qualifier", qualifier_)
            .field("organization", organization_)
            .field("application", application_)
            .finish();
    }

private:
    friend class AppIdentity;
    BundleID(std::string qualifier, std::string organization, std::string application)
        : qualifier_(std::move(qualifier)),
          organization_(std::move(organization)),
          application_(std::move(application)) {}

    std::string qualifier_;
    std::string organization_;
    std::string application_;
};

}  // namespace quorv_identity

template <>
struct fmt::formatter<quorv_identity::BundleID> : fmt::formatter<std::string_view> {
    template <class Ctx>
    auto format(const quorv_identity::BundleID& id, Ctx& ctx) const {
        return fmt::formatter<std::string_view>::format(id.to_string(), ctx);
    }
};
