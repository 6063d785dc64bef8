#pragma once
// The machine's DirectX diagnostics report, as "dxdiag.xml".

#include "tarnel_reporter/reporter.hpp"

namespace tarnel_reporter::diagnostics::os_system_profile {

class OsSystemProfile final : public Diagnostic {
public:
    /// "OsSystemProfile (dxdiag)".
    std::string name() const override;
    /// Runs dxdiag into a file of the program's own name in the user's
    /// profile folder, reads it and deletes it.
    [[nodiscard]] std::expected<DiagnosticOutput, ReporterError> run(
        const Reporter& reporter) const override;
};

}  // namespace tarnel_reporter::diagnostics::os_system_profile
