#pragma once
// The ZIP writer of the diagnostics archive: entries are streamed into a
// file the caller has opened, in the order they are added; every entry is
// deflated, carries the local time at which it is written (1980-01-01
// 00:00:00 when that time does not fit a ZIP time) and no permissions.
// An archive finished with no entries is still a valid (empty) ZIP file.

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

#include "common/debug.hpp"
#include "common/io_error.hpp"

namespace tarnel_reporter {

/// An error of the ZIP writer: the library's result code and what failed.
struct ZipError {
    int code = 0;
    std::string what;

    /// "<what> (zip error <code>)".
    std::string message() const;
    void debug_fmt(common::DebugFormatter& f) const {
        f.debug_struct("ZipError").field("code", code).field("what", what).finish();
    }
    bool operator==(const ZipError&) const = default;
};

/// The MS-DOS date and time of a ZIP entry for a local time, or 1980-01-01
/// 00:00:00 for a time outside 1980 to 2107.
uint32_t dos_date_time(int year, unsigned month, unsigned day, unsigned hour, unsigned minute,
                       unsigned second);
/// The machine's local time now, as a ZIP entry time.
uint32_t dos_time_now();

class ZipWriter {
public:
    /// Starts an archive on `out`, which must stay open until `finish`.
    [[nodiscard]] static std::expected<ZipWriter, ZipError> start(std::ostream& out);
    ZipWriter(ZipWriter&&) noexcept;
    ZipWriter& operator=(ZipWriter&&) noexcept;
    ~ZipWriter();

    /// A folder entry `name` + "/". Names are UTF-8; one beyond ASCII is
    /// marked as such in its entry.
    [[nodiscard]] std::expected<void, ZipError> add_directory(std::string_view name);
    /// Starts a file entry; `write` fills it.
    [[nodiscard]] std::expected<void, ZipError> start_file(std::string_view name);
    [[nodiscard]] std::expected<void, common::IoError> write(std::span<const uint8_t> bytes);
    /// Writes the central directory; the writer takes no more entries.
    [[nodiscard]] std::expected<void, ZipError> finish();

private:
    struct State;
    explicit ZipWriter(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace tarnel_reporter
