#pragma once
// What the diagnostics share: collecting the files that a pattern matches
// as file outputs.

#include <expected>
#include <string_view>
#include <vector>

#include "tarnel_reporter/glob.hpp"
#include "tarnel_reporter/reporter.hpp"

namespace tarnel_reporter::diagnostics {

/// One file output per regular file matching `pattern`, named by its file
/// name, in file-name order.
[[nodiscard]] std::expected<std::vector<DiagnosticOutput>, ReporterError> collect_glob_files(
    std::string_view pattern);
/// The second half of `collect_glob_files`: the outputs of listed entries. An
/// entry that is gone by now gives an empty file (which is not written).
[[nodiscard]] std::expected<std::vector<DiagnosticOutput>, ReporterError> collect_files(
    const std::vector<glob::GlobEntry>& entries);

}  // namespace tarnel_reporter::diagnostics
