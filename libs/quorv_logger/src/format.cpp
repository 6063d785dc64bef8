// The two line formats and the console's level colours.

#include <fmt/format.h>
#include <spdlog/details/os.h>

#include <charconv>
#include <iterator>

#include "quorv_logger/format.hpp"

#include "installed.hpp"
#include "sinks.hpp"

namespace quorv_logger {

namespace {

// Written in place of the file name when a record has none; its line is then printed as 0.
constexpr std::string_view kUnnamedFile = "<unnamed>";

// Serves both std::string and spdlog's memory buffer, since both accept a pointer range in append.
template <class Out>
void append(Out& out, std::string_view s) {
    out.append(s.data(), s.data() + s.size());
}

struct SplitTime {
    std::time_t secs;
    unsigned millis;
};

// Floors to whole seconds, so the remainder is always 0 to 999 ms, even before the epoch. For
// example, 14:03:55.1239 gives the seconds of 14:03:55 and 123 ms.
SplitTime split(std::chrono::system_clock::time_point now) {
    auto secs = std::chrono::floor<std::chrono::seconds>(now);
    auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(now - secs).count();
    return {std::chrono::system_clock::to_time_t(secs), static_cast<unsigned>(millis)};
}

// "[target][LEVEL] file:line: message", the level text in colour when a
// palette is given.
template <class Out>
void append_fields(Out& out, const Record& record, const Palette* palette) {
    out.push_back('[');
    append(out, record.target);
    append(out, "][");
    if (palette) {
        append(out, palette->start(record.level));
        append(out, level_text(record.level));
        append(out, Palette::reset());
    } else {
        append(out, level_text(record.level));
    }
    append(out, "] ");
    append(out, record.file.value_or(kUnnamedFile));
    out.push_back(':');
    // An absent line is printed as 0, for example "<unnamed>:0: message".
    fmt::format_to(std::back_inserter(out), "{}", record.line.value_or(0));
    append(out, ": ");
    append(out, record.message);
}

template <class Out>
void append_file_line(Out& out, const std::tm& tm, const Record& record) {
    // tm_year counts from 1900 and tm_mon from 0, hence the offsets: 2021-10-08 has tm_year 121
    // and tm_mon 9.
    fmt::format_to(std::back_inserter(out), "[{:04}-{:02}-{:02}][{:02}:{:02}:{:02}]",
                   tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    append_fields(out, record, nullptr);
}

template <class Out>
void append_console_line(Out& out, const std::tm& tm, unsigned millis, const Record& record,
                         const Palette& palette) {
    fmt::format_to(std::back_inserter(out), "[{:02}:{:02}:{:02}.{:03}]", tm.tm_hour, tm.tm_min,
                   tm.tm_sec, millis);
    append_fields(out, record, &palette);
}

}  // namespace

// The default text is well formed, so the dereference of the parse result holds.
Palette::Palette() : Palette(*parse(kDefaultPalette)) {}

// Each part must be a whole decimal from 0 to 255, and there must be exactly five. For example,
// "1;208;2;5;6" parses. "1;208;2;5" (four parts), "1;;2;5;6" (empty part), "1;300;2;5;6" (over
// 255) and a sixth part (index already 5) are rejected.
std::optional<Palette> Palette::parse(std::string_view text) {
    std::array<uint8_t, 5> colours{};
    size_t index = 0;
    size_t pos = 0;
    while (true) {
        size_t end = text.find(';', pos);
        // With npos as the length, substr takes the rest of the text as the last part.
        std::string_view part = text.substr(pos, end == std::string_view::npos ? end : end - pos);
        unsigned value = 0;
        auto [ptr, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
        if (index == colours.size() || part.empty() || ec != std::errc{} ||
            ptr != part.data() + part.size() || value > 255) {
            return std::nullopt;
        }
        colours[index++] = static_cast<uint8_t>(value);
        if (end == std::string_view::npos) {
            break;
        }
        pos = end + 1;
    }
    if (index != colours.size()) {
        return std::nullopt;
    }
    return Palette(colours);
}

uint8_t Palette::colour(Level level) const {
    // Level numbers run from Error=1 to Trace=5, so Error uses index 0. Any index past the end
    // falls back to the last colour.
    size_t index = static_cast<size_t>(level) - 1;
    return colours_[index < colours_.size() ? index : colours_.size() - 1];
}

std::string Palette::start(Level level) const {
    // Selects a 256-colour foreground; with the default palette, Warn gives "\x1b[38;5;208m".
    return fmt::format("\x1b[38;5;{}m", colour(level));
}

void file_log_format(std::string& out, std::chrono::system_clock::time_point now,
                     const Record& record) {
    // Converts to local time on every call, while the formatter classes below go through
    // LocalTimeCache.
    append_file_line(out, spdlog::details::os::localtime(split(now).secs), record);
}

void console_log_format(std::string& out, std::chrono::system_clock::time_point now,
                        const Record& record, const Palette& palette) {
    auto t = split(now);
    append_console_line(out, spdlog::details::os::localtime(t.secs), t.millis, record, palette);
}

namespace detail {

// A null file name and a line of 0 or less count as absent, which prints as "<unnamed>:0". The
// views borrow the message's storage, so the Record must not outlive msg.
Record record_of(const spdlog::details::log_msg& msg) {
    Level level = from_spdlog_level(msg.level);
    Record r{level, std::string_view(msg.logger_name.data(), msg.logger_name.size()), std::nullopt,
             std::nullopt, std::string_view(msg.payload.data(), msg.payload.size())};
    if (msg.source.filename) {
        r.file = std::string_view(msg.source.filename);
    }
    if (msg.source.line > 0) {
        r.line = static_cast<uint32_t>(msg.source.line);
    }
    return r;
}

// Calls localtime only when the second changes; records within the same second reuse the stored
// broken-down time.
const std::tm& LocalTimeCache::at(std::time_t secs) {
    if (secs != secs_) {
        tm_ = spdlog::details::os::localtime(secs);
        secs_ = secs;
    }
    return tm_;
}

void FileLineFormatter::format(const spdlog::details::log_msg& msg, spdlog::memory_buf_t& dest) {
    // Unlike the public format functions, the formatter ends the line with '\n' itself.
    append_file_line(dest, time_.at(split(msg.time).secs), record_of(msg));
    dest.push_back('\n');
}

std::unique_ptr<spdlog::formatter> FileLineFormatter::clone() const {
    return std::make_unique<FileLineFormatter>();
}

void ConsoleLineFormatter::format(const spdlog::details::log_msg& msg, spdlog::memory_buf_t& dest) {
    auto t = split(msg.time);
    append_console_line(dest, time_.at(t.secs), t.millis, record_of(msg), palette_);
    dest.push_back('\n');
}

// The clone carries the palette over.
std::unique_ptr<spdlog::formatter> ConsoleLineFormatter::clone() const {
    return std::make_unique<ConsoleLineFormatter>(palette_);
}

}  // namespace detail

}  // namespace quorv_logger
