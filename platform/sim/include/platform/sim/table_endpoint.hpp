#pragma once
// An ordinary monitor's DDC/CI side: VCP features answered from a table,
// writes stored in it, a capability string (or a refusal of it), and
// failures injected with a Windows error code. Every call counts as one
// access, failed ones included.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/sim/machine.hpp"

namespace platform::sim {

class TableEndpoint final : public DdcEndpoint {
public:
    /// The error of a read of a code the table does not hold.
    static constexpr DWORD kUnsupported = kErrorGraphicsDdcciVcpNotSupported;

    /// A monitor with an empty table and the capability string `capabilities`.
    explicit TableEndpoint(std::string capabilities = {});

    // ---- set-up --------------------------------------------------------
    void set_value(uint8_t code, VcpValue value);
    void set_capabilities(std::string capabilities);
    /// Makes the capability request fail with `error` (until set again).
    void refuse_capabilities(DWORD error = kErrorGraphicsDdcciInvalidData);
    /// The next `count` accesses, of any kind, fail with `error`.
    void fail_next(size_t count, DWORD error);
    /// Every read and write of `code` fails with `error` until cleared.
    void fail_code(uint8_t code, DWORD error);
    void clear_failures();

    // ---- what happened -------------------------------------------------
    /// The table entry of `code`, if any (writes included).
    std::optional<VcpValue> value(uint8_t code) const;
    /// Every call so far, failed ones included.
    size_t accesses() const;
    /// The capability requests among them.
    size_t capability_requests() const;
    /// The writes that were stored, in order.
    std::vector<std::pair<uint8_t, uint32_t>> writes() const;

    // ---- DdcEndpoint ---------------------------------------------------
    [[nodiscard]] std::expected<VcpValue, DWORD> get_vcp(uint8_t code) override;
    [[nodiscard]] std::expected<void, DWORD> set_vcp(uint8_t code, uint32_t value) override;
    [[nodiscard]] std::expected<std::string, DWORD> capabilities() override;

private:
    /// Counts the access and returns the injected failure that applies.
    std::optional<DWORD> begin_access(std::optional<uint8_t> code);

    mutable std::mutex mutex_;
    std::map<uint8_t, VcpValue> table_;
    std::expected<std::string, DWORD> capabilities_;
    size_t fail_next_count_ = 0;
    DWORD fail_next_error_ = kErrorSuccess;
    std::map<uint8_t, DWORD> failing_codes_;
    size_t accesses_ = 0;
    size_t capability_requests_ = 0;
    std::vector<std::pair<uint8_t, uint32_t>> writes_;
};

}  // namespace platform::sim
