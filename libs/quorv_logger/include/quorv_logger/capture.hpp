#pragma once
// Captures log records for assertions in tests. While a LogCapture lives,
// every record (all levels, all targets) goes to it instead of the logger
// that was installed; the previous logger comes back afterwards.

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "quorv_logger/log.hpp"

namespace quorv_logger {

struct CapturedRecord {
    Level level;
    std::string target;
    std::string text;
    std::string file;
    uint32_t line;
};

class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<CapturedRecord> records() const;
    /// The texts of the records of `target` (all targets when empty), in order.
    std::vector<std::string> texts(std::string_view target = {}) const;
    /// Records with exactly this level, target and text.
    size_t count(Level level, std::string_view target, std::string_view text) const;
    bool contains(Level level, std::string_view target, std::string_view text) const {
        return count(level, target, text) > 0;
    }
    void clear();

    struct Store;

private:
    std::shared_ptr<Store> store_;
};

}  // namespace quorv_logger
