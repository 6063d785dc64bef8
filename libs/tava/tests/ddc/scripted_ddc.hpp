#pragma once
// A scripted DDC/CI endpoint for the protocol's edge cases: reads are
// answered from a queue, chosen writes fail, and every access is logged with
// its virtual time.

#include <chrono>
#include <deque>
#include <expected>
#include <map>
#include <memory>
#include <vector>

#include "common/clock.hpp"
#include "platform/sim/machine.hpp"
#include "platform/win_types.hpp"

namespace tava::testing {

class ScriptedDdc final : public platform::sim::DdcEndpoint {
public:
    struct Access {
        std::chrono::nanoseconds time;
        bool write;
        uint8_t code;
        uint32_t value;
        bool operator==(const Access&) const = default;
    };

    /// Answers of the reads, in order; a read beyond them fails.
    std::deque<std::expected<uint16_t, platform::DWORD>> reads;
    /// Write number (0-based) -> the error it fails with.
    std::map<size_t, platform::DWORD> failing_writes;
    std::vector<Access> log;

    [[nodiscard]] std::expected<VcpValue, platform::DWORD> get_vcp(uint8_t code) override {
        log.push_back({common::now().time_since_epoch(), false, code, 0});
        if (reads.empty()) {
            return std::unexpected(platform::kErrorGraphicsI2cErrorReceivingData);
        }
        auto next = reads.front();
        reads.pop_front();
        if (!next) {
            return std::unexpected(next.error());
        }
        return VcpValue{1, *next, 0xFFFF};
    }
    [[nodiscard]] std::expected<void, platform::DWORD> set_vcp(uint8_t code,
                                                               uint32_t value) override {
        size_t index = writes_++;
        log.push_back({common::now().time_since_epoch(), true, code, value});
        if (auto it = failing_writes.find(index); it != failing_writes.end()) {
            return std::unexpected(it->second);
        }
        return {};
    }
    [[nodiscard]] std::expected<std::string, platform::DWORD> capabilities() override {
        return std::unexpected(platform::kErrorGraphicsDdcciInvalidData);
    }

    std::vector<uint32_t> written_values() const {
        std::vector<uint32_t> out;
        for (const auto& a : log) {
            if (a.write) {
                out.push_back(a.value);
            }
        }
        return out;
    }
    size_t read_count() const {
        size_t n = 0;
        for (const auto& a : log) {
            n += !a.write;
        }
        return n;
    }

private:
    size_t writes_ = 0;
};

}  // namespace tava::testing
