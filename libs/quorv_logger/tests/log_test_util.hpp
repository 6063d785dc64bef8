#pragma once
// Helpers of the logging set-up's tests: the logger under test in a scratch
// folder, its lines read back and the expected local time stamps (formatted with the C library,
// apart from the code under test).

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "common/clock.hpp"
#include "quorv_logger/app_logger.hpp"
#include "test_support/scratch_dir.hpp"

namespace quorv_logger::testing {

inline std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) {
            lines.push_back(text.substr(pos));
            break;
        }
        lines.push_back(text.substr(pos, end - pos));
        pos = end + 1;
    }
    return lines;
}

inline std::vector<std::string> read_lines(const std::filesystem::path& path) {
    return split_lines(test_support::read_text(path));
}

/// `now` in local time with a strftime pattern.
inline std::string local_stamp(std::chrono::system_clock::time_point now, const char* pattern) {
    std::time_t t =
        std::chrono::system_clock::to_time_t(std::chrono::floor<std::chrono::seconds>(now));
    std::tm tm = *std::localtime(&t);
    char buf[64];
    size_t n = std::strftime(buf, sizeof buf, pattern, &tm);
    return std::string(buf, n);
}

/// The time point of a local date and time.
inline std::chrono::system_clock::time_point local_time(int year, int month, int day, int hour,
                                                        int minute, int second) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    tm.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&tm));
}

/// A scratch log folder, a console to read back and the virtual clock.
class LoggerTest : public ::testing::Test {
protected:
    static constexpr std::string_view kApp = "tava-updater";

    AppLogger make_logger(LevelFilter default_level = LevelFilter::Warn,
                          uint64_t rotate_over_bytes = kRotateOverBytes) {
        AppLoggerOptions options;
        options.rotate_over_bytes = rotate_over_bytes;
        options.console = &console_;
        return AppLogger(default_level, dir_.path(), std::string(kApp), options);
    }
    std::filesystem::path live() const { return dir_.path() / "tava-updater_rCURRENT.log"; }
    std::vector<std::string> live_lines() const { return read_lines(live()); }
    std::vector<std::string> console_lines() const { return split_lines(console_.str()); }
    /// The file line's time of the virtual clock's present.
    std::string file_stamp() const {
        return local_stamp(clock_->system_now(), "[%Y-%m-%d][%H:%M:%S]");
    }

    common::ScopedVirtualClock clock_;
    test_support::ScratchDir dir_{"quorv_logger"};
    std::ostringstream console_;
};

}  // namespace quorv_logger::testing
