#pragma once
// The two line formats of the log outputs (the log file's and the
// console's) and the console's level colours.

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "quorv_logger/log.hpp"

namespace quorv_logger {

/// One record as the line formats see it.
struct Record {
    Level level;
    std::string_view target;
    std::optional<std::string_view> file;
    std::optional<uint32_t> line;
    std::string_view message;
};

/// The console's level colours: colour numbers of the 256-colour ANSI table
/// for error, warning, info, debug and trace.
class Palette {
public:
    /// "1;208;2;5;6".
    Palette();
    /// Five numbers 0-255 joined by ";"; none when the text is malformed.
    static std::optional<Palette> parse(std::string_view text);

    uint8_t colour(Level level) const;
    /// The escape sequence that switches to the level's colour.
    std::string start(Level level) const;
    /// The escape sequence that resets the colour.
    static std::string_view reset() { return "\x1b[0m"; }

private:
    explicit Palette(std::array<uint8_t, 5> colours) : colours_(colours) {}
    std::array<uint8_t, 5> colours_;
};

inline constexpr std::string_view kDefaultPalette = "1;208;2;5;6";

/// Appends the file line of `record` without a line end:
/// "[2021-10-08][14:03:55][target][INFO] file:line: message" (local time).
void file_log_format(std::string& out, std::chrono::system_clock::time_point now,
                     const Record& record);
/// Appends the console line of `record` without a line end:
/// "[14:03:55.123][target][INFO] file:line: message" (local time), the level
/// text alone in its palette colour.
void console_log_format(std::string& out, std::chrono::system_clock::time_point now,
                        const Record& record, const Palette& palette = Palette());

}  // namespace quorv_logger
