/*
 * Builds the report archive and gives reporter errors their text. create_report makes a
 * time-stamped folder under the local data directory, opens a ZIP file there and runs each
 * registered diagnostic in turn, writing its output through write_output, which walks folder
 * outputs recursively. A diagnostic that fails is logged and skipped, while a failure to write the
 * archive ends the report. ReporterError's message and debug_fmt pick their text by visiting the
 * error's variant.
 */
#include <fmt/format.h>

#include <fstream>
#include <system_error>

#include "common/clock.hpp"
#include "common/file.hpp"
#include "common/utf.hpp"
#include "quorv_logger/log.hpp"
#include "tarnel_reporter/reporter.hpp"

namespace tarnel_reporter {

namespace {

constexpr std::string_view kLogTarget = "tarnel_reporter";

// Combines lambdas into one visitor for std::visit, each alternative reaching the lambda that
// takes it.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

}  // namespace

std::string_view ReporterError::name() const {
    return common::kind_name(variant_);
}

std::string ReporterError::message() const {
    return std::visit(
        Overloaded{
            [](const BadAppIdentity& e) {
                return e.bundle_id + " is not a valid project identity";
            },
            [](const IO& e) { return "io error: " + e.error.message(); },
            [](const DiagnosisError& e) {
                return "error while running the " + e.diagnostic + " diagnosis";
            },
            [](const BundlingError& e) { return "bundling error: " + e.error.message(); },
        },
        variant_);
}

void ReporterError::debug_fmt(common::DebugFormatter& f) const {
    std::visit(
        Overloaded{
            [&](const BadAppIdentity& e) { f.debug_tuple(name()).field(e.bundle_id).finish(); },
            [&](const IO& e) { f.debug_tuple(name()).field(e.error).finish(); },
            [&](const DiagnosisError& e) { f.debug_tuple(name()).field(e.diagnostic).finish(); },
            [&](const BundlingError& e) { f.debug_tuple(name()).field(e.error).finish(); },
        },
        variant_);
}

// Formats a UTC time to whole seconds, with hyphens in place of colons, which Windows file names
// may not hold; 3725 seconds after the epoch gives "1970-01-01T01-02-05UTC".
std::string report_stamp(std::chrono::system_clock::time_point utc) {
    using namespace std::chrono;
    auto t = floor<seconds>(utc);
    auto days = floor<std::chrono::days>(t);
    year_month_day ymd(days);
    hh_mm_ss tod(t - days);
    return fmt::format("{:04}-{:02}-{:02}T{:02}-{:02}-{:02}UTC", static_cast<int>(ymd.year()),
                       static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                       tod.hours().count(), tod.minutes().count(), tod.seconds().count());
}

// Fails with BadAppIdentity, carrying the bundle id as text, when the bundle id yields no project
// directories.
std::expected<Reporter, ReporterError> Reporter::for_identity(
    quorv_identity::VersionedIdentity identity) {
    auto bundle = identity.identity().bundle_id();
    auto dirs = bundle.project_dirs();
    if (!dirs) {
        return std::unexpected<ReporterError>(ReporterError::BadAppIdentity{bundle.to_string()});
    }
    return Reporter(std::move(identity), std::move(*dirs));
}

// Only pointers are kept, so each diagnostic must outlive the reporter; they run in the order
// added.
Reporter Reporter::add_diagnostics(
    std::initializer_list<std::reference_wrapper<const Diagnostic>> diagnostics) && {
    for (const Diagnostic& d : diagnostics) {
        diagnostics_.push_back(&d);
    }
    return std::move(*this);
}

std::expected<std::filesystem::path, ReporterError> Reporter::create_report() const {
    // One stamp names both the folder and the file, so the two agree to the second.
    std::string stamp = report_stamp(common::clock()->system_now());
    std::string file_name = bundle_id().application() + "_" + stamp + ".zip";
    std::filesystem::path folder = dirs_.data_local_dir() / "reports" / common::utf8_to_path(stamp);

    std::error_code ec;
    (void)std::filesystem::status(folder, ec);
    // Any status error, such as the folder not existing, leads to creating it with its parents;
    // only a failure of that is returned.
    if (ec) {
        std::filesystem::create_directories(folder, ec);
        if (ec) {
            return std::unexpected<ReporterError>(ReporterError::IO{common::io_error_from(ec)});
        }
    }
    std::filesystem::path path = folder / common::utf8_to_path(file_name);
    // The archive goes only into a regular file: anything else in its place
    // (a pipe would be waited on for ever) is refused.
    if (auto made = common::open_regular_file(path, common::OpenMode::Truncate); !made) {
        return std::unexpected<ReporterError>(ReporterError::IO{std::move(made.error())});
    }
    // errno is read at once after a failed open, before another call can change it.
    std::fstream file(path, std::ios::out | std::ios::binary | std::ios::trunc);
    if (!file) {
        int err = errno;
        return std::unexpected<ReporterError>(ReporterError::IO{common::io_error_from_errno(err)});
    }
    // file is declared before zip, so on an early return the writer's destructor still closes the
    // archive into an open stream.
    auto zip = ZipWriter::start(file);
    if (!zip) {
        return std::unexpected<ReporterError>(ReporterError::BundlingError{zip.error()});
    }

    for (const Diagnostic* diagnostic : diagnostics_) {
        std::string name = diagnostic->name();
        LOG_INFO("About to run the {} diagnostic", name);
        auto output = diagnostic->run(*this);
        if (!output) {
            LOG_ERROR("The {} diagnostic failed: {}, continuing...", name,
                      output.error().message());
            continue;
        }
        // A write failure returns at once, and the remaining diagnostics are not run.
        if (auto written = write_output(*zip, name, output->name, output->content); !written) {
            return std::unexpected(written.error());
        }
    }

    if (auto finished = zip->finish(); !finished) {
        return std::unexpected<ReporterError>(ReporterError::BundlingError{finished.error()});
    }
    // close sets the stream's failbit if the final flush or close fails, which the check below
    // turns into an error.
    file.close();
    if (!file) {
        return std::unexpected<ReporterError>(ReporterError::IO{
            common::IoError::custom(common::IoErrorKind::Other, "closing the archive failed")});
    }
    return path;
}

// A folder "Logs" holding "a.log" adds the entry "Logs/" and then "Logs/a.log". diagnostic_name
// only appears in log messages.
[[nodiscard]] std::expected<void, ReporterError> write_output(ZipWriter& zip,
                                                              std::string_view diagnostic_name,
                                                              std::string_view path,
                                                              const OutputContent& content) {
    if (const auto* children = std::get_if<OutputContent::Directory>(&content.value)) {
        if (auto added = zip.add_directory(path); !added) {
            return std::unexpected<ReporterError>(ReporterError::BundlingError{added.error()});
        }
        for (const auto& child : *children) {
            auto written = write_output(zip, diagnostic_name, std::string(path) + "/" + child.name,
                                        child.content);
            if (!written) {
                return written;
            }
        }
        return {};
    }
    const auto& bytes = std::get<OutputContent::File>(content.value);
    // An empty file gets no entry at all, while an empty folder still gets its folder entry.
    if (bytes.empty()) {
        LOG_INFO("Skipping {}'s empty output", diagnostic_name);
        return {};
    }
    if (auto started = zip.start_file(path); !started) {
        return std::unexpected<ReporterError>(ReporterError::BundlingError{started.error()});
    }
    if (auto written = zip.write(bytes); !written) {
        return std::unexpected<ReporterError>(ReporterError::IO{written.error()});
    }
    return {};
}

}  // namespace tarnel_reporter
