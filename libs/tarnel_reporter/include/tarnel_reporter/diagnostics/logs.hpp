#pragma once
// The application's log files, as the folder "Logs".

#include "tarnel_reporter/reporter.hpp"

namespace tarnel_reporter::diagnostics::logs {

class Logs final : public Diagnostic {
public:
    /// "Logs".
    std::string name() const override;
    /// The live and rotated log files of the reporter's application.
    [[nodiscard]] std::expected<DiagnosticOutput, ReporterError> run(
        const Reporter& reporter) const override;
};

}  // namespace tarnel_reporter::diagnostics::logs
