/*
 * Simulates a DDC endpoint as a table of VCP codes with their values, a capabilities string or
 * refusal, and injected failures. Each get_vcp, set_vcp and capabilities call counts as an access
 * and passes begin_access, where a pending fail_next count takes precedence over a per-code
 * failure. Writes are logged in order for tests to inspect, and every member locks one mutex.
 */
#include "platform/sim/table_endpoint.hpp"

namespace platform::sim {

TableEndpoint::TableEndpoint(std::string capabilities) : capabilities_(std::move(capabilities)) {}

void TableEndpoint::set_value(uint8_t code, VcpValue value) {
    std::lock_guard g(mutex_);
    table_[code] = value;
}

void TableEndpoint::set_capabilities(std::string capabilities) {
    std::lock_guard g(mutex_);
    capabilities_ = std::move(capabilities);
}

void TableEndpoint::refuse_capabilities(DWORD error) {
    std::lock_guard g(mutex_);
    capabilities_ = std::unexpected(error);
}

// The next count accesses fail with error whatever their code: fail_next(2, e) fails two calls and
// the third proceeds; a later call replaces the count rather than adding to it.
void TableEndpoint::fail_next(size_t count, DWORD error) {
    std::lock_guard g(mutex_);
    fail_next_count_ = count;
    fail_next_error_ = error;
}

void TableEndpoint::fail_code(uint8_t code, DWORD error) {
    std::lock_guard g(mutex_);
    failing_codes_[code] = error;
}

void TableEndpoint::clear_failures() {
    std::lock_guard g(mutex_);
    // Ends pending and per-code failures; a capabilities refusal stays in place.
    fail_next_count_ = 0;
    failing_codes_.clear();
}

std::optional<DdcEndpoint::VcpValue> TableEndpoint::value(uint8_t code) const {
    std::lock_guard g(mutex_);
    auto it = table_.find(code);
    if (it == table_.end()) {
        return std::nullopt;
    }
    return it->second;
}

size_t TableEndpoint::accesses() const {
    std::lock_guard g(mutex_);
    return accesses_;
}

size_t TableEndpoint::capability_requests() const {
    std::lock_guard g(mutex_);
    return capability_requests_;
}

std::vector<std::pair<uint8_t, uint32_t>> TableEndpoint::writes() const {
    std::lock_guard g(mutex_);
    return writes_;
}

// Runs with the mutex held and counts the access even when it fails; capabilities passes no code,
// so only fail_next can fail it.
std::optional<DWORD> TableEndpoint::begin_access(std::optional<uint8_t> code) {
    ++accesses_;
    if (fail_next_count_ > 0) {
        --fail_next_count_;
        return fail_next_error_;
    }
    if (code) {
        if (auto it = failing_codes_.find(*code); it != failing_codes_.end()) {
            return it->second;
        }
    }
    return std::nullopt;
}

std::expected<DdcEndpoint::VcpValue, DWORD> TableEndpoint::get_vcp(uint8_t code) {
    std::lock_guard g(mutex_);
    if (auto error = begin_access(code)) {
        return std::unexpected(*error);
    }
    auto it = table_.find(code);
    if (it == table_.end()) {
        // A code absent from the table reports kUnsupported only after begin_access has passed.
        return std::unexpected(kUnsupported);
    }
    return it->second;
}

std::expected<void, DWORD> TableEndpoint::set_vcp(uint8_t code, uint32_t value) {
    std::lock_guard g(mutex_);
    if (auto error = begin_access(code)) {
        return std::unexpected(*error);
    }
    // Writing an unknown code creates it with type 1 and maximum 0 before setting current; an
    // existing entry keeps its type and maximum.
    auto [it, inserted] = table_.try_emplace(code, VcpValue{.type = 1, .current = 0, .maximum = 0});
    it->second.current = value;
    writes_.emplace_back(code, value);
    return {};
}

std::expected<std::string, DWORD> TableEndpoint::capabilities() {
    std::lock_guard g(mutex_);
    // Counted for every request, including failed ones, apart from accesses.
    ++capability_requests_;
    if (auto error = begin_access(std::nullopt)) {
        return std::unexpected(*error);
    }
    return capabilities_;
}

}  // namespace platform::sim
