#pragma once
// The diagnostics report the File menu asks for: the program's identity,
// the system profile and the log files, written into an archive on the
// diagnostics job's thread. Nothing is uploaded.

#include <expected>
#include <filesystem>
#include <functional>

#include "tarnel_reporter/reporter.hpp"

namespace tava_test_gui {

using ReportResult = std::expected<std::filesystem::path, ::tarnel_reporter::ReporterError>;

/// The diagnostics job's body: writes the archive (system profile and log
/// files) for this program's identity, calls `done` and returns the
/// archive's path or why it failed.
[[nodiscard]] ReportResult write_diagnostic_report(const std::function<void()>& done);

}  // namespace tava_test_gui
