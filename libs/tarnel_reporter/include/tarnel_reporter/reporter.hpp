#pragma once
// The diagnostics archive: a Reporter made for an application identity runs
// its diagnostics in order and bundles their outputs into one ZIP file in
// the application's local data folder ("reports/<stamp>/<app>_<stamp>.zip",
// the stamp being the UTC time "%FT%H-%M-%SUTC"). Nothing is uploaded.

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/debug.hpp"
#include "common/io_error.hpp"
#include "common/variant.hpp"
#include "quorv_identity/app_identity.hpp"
#include "quorv_identity/bundle_id.hpp"
#include "quorv_identity/project_dirs.hpp"
#include "tarnel_reporter/zip_writer.hpp"

namespace tarnel_reporter {

class ReporterError {
public:
    struct BadAppIdentity {
        static constexpr std::string_view kName = "BadAppIdentity";
        std::string bundle_id;  // the bundle id's text
    };
    struct IO {
        static constexpr std::string_view kName = "IO";
        common::IoError error;
    };
    struct DiagnosisError {
        static constexpr std::string_view kName = "DiagnosisError";
        std::string diagnostic;  // the diagnostic's name
    };
    struct BundlingError {
        static constexpr std::string_view kName = "BundlingError";
        ZipError error;
    };
    /// The kinds; `Kind` numbers each by its place here.
    using Variant = std::variant<BadAppIdentity, IO, DiagnosisError, BundlingError>;
    enum class Kind : uint8_t {
        BadAppIdentity = common::index_of<BadAppIdentity, Variant>,
        IO = common::index_of<IO, Variant>,
        DiagnosisError = common::index_of<DiagnosisError, Variant>,
        BundlingError = common::index_of<BundlingError, Variant>,
    };

    template <common::AlternativeOf<Variant> V>
    ReporterError(V&& kind) : variant_(std::forward<V>(kind)) {}  // NOLINT: implicit

    Kind kind() const { return static_cast<Kind>(variant_.index()); }
    const Variant& variant() const { return variant_; }
    /// The variant's name ("IO").
    std::string_view name() const;
    /// The display text ("io error: ...").
    std::string message() const;
    void debug_fmt(common::DebugFormatter& f) const;
    bool operator==(const ReporterError& o) const { return debug_string(*this) == debug_string(o); }

private:
    static std::string debug_string(const ReporterError& e) { return common::debug_string(e); }
    Variant variant_;
};

struct DiagnosticOutput;

/// A file's bytes, or a folder's children.
struct OutputContent {
    using File = std::vector<uint8_t>;
    using Directory = std::vector<DiagnosticOutput>;
    std::variant<File, Directory> value;
};

struct DiagnosticOutput {
    /// The file or folder name inside the archive.
    std::string name;
    OutputContent content;

    static DiagnosticOutput file(std::string name, std::vector<uint8_t> bytes) {
        return {std::move(name), OutputContent{std::move(bytes)}};
    }
    static DiagnosticOutput directory(std::string name, std::vector<DiagnosticOutput> children) {
        return {std::move(name), OutputContent{std::move(children)}};
    }
};

class Reporter;

/// One diagnostic: a named job that produces a file or a folder of files.
class Diagnostic {
public:
    virtual ~Diagnostic() = default;
    virtual std::string name() const = 0;
    [[nodiscard]] virtual std::expected<DiagnosticOutput, ReporterError> run(
        const Reporter& reporter) const = 0;
};

class Reporter {
public:
    /// A reporter with no diagnostics; BadAppIdentity when the identity's
    /// bundle id has no project folders.
    [[nodiscard]] static std::expected<Reporter, ReporterError> for_identity(
        quorv_identity::VersionedIdentity identity);

    /// Appends diagnostics, run in this order. They are not owned and must
    /// outlive the reporter.
    Reporter add_diagnostics(
        std::initializer_list<std::reference_wrapper<const Diagnostic>> diagnostics) &&;

    /// Runs the diagnostics and writes the archive; its path.
    [[nodiscard]] std::expected<std::filesystem::path, ReporterError> create_report() const;

    const quorv_identity::VersionedIdentity& identity() const { return identity_; }
    quorv_identity::BundleID bundle_id() const { return identity_.identity().bundle_id(); }
    const quorv_identity::ProjectDirs& project_dirs() const { return dirs_; }

private:
    Reporter(quorv_identity::VersionedIdentity identity, quorv_identity::ProjectDirs dirs)
        : identity_(std::move(identity)), dirs_(std::move(dirs)) {}

    quorv_identity::VersionedIdentity identity_;
    quorv_identity::ProjectDirs dirs_;
    std::vector<const Diagnostic*> diagnostics_;
};

/// Writes one output tree at `path`: a folder entry and its children below
/// it, a file entry with its bytes; a file with no bytes is skipped.
[[nodiscard]] std::expected<void, ReporterError> write_output(ZipWriter& zip,
                                                              std::string_view diagnostic_name,
                                                              std::string_view path,
                                                              const OutputContent& content);

/// "%FT%H-%M-%SUTC" of a UTC time.
std::string report_stamp(std::chrono::system_clock::time_point utc);

}  // namespace tarnel_reporter
