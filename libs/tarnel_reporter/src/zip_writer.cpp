/*
 * Implements the diagnostics ZIP writer on top of minizip. The file functions below let minizip
 * write into the caller's std::ostream, which start passes in as the "file name". State holds the
 * minizip handle and whether an entry is open. Opening an entry closes the previous one,
 * add_directory opens one and closes it at once, write needs an open entry, and finish closes the
 * last entry and the archive and nulls the handle, so every later call fails.
 */
#include "tarnel_reporter/zip_writer.hpp"

#include <fmt/format.h>
#include <minizip/zip.h>

#include <algorithm>

#include "common/clock.hpp"
#include "platform/process.hpp"

namespace tarnel_reporter {

namespace {

// The entry's name is UTF-8 (general purpose flag bit 11).
constexpr uLong kUtf8NameFlag = 0x800;
// "Version made by" as minizip writes it by default: MS-DOS.
constexpr uLong kVersionMadeBy = 0;

// minizip's file functions over the stream the caller opened: the "file
// name" minizip passes back is the stream itself.
voidpf open_stream(voidpf /*opaque*/, const void* filename, int /*mode*/) {
    // The "file name" is the stream pointer, which thus becomes the handle minizip hands to the
    // other functions.
    return const_cast<void*>(filename);
}
uLong read_stream(voidpf, voidpf, void*, uLong) {
    return 0;  // the archive is only written
}
uLong write_stream(voidpf /*opaque*/, voidpf stream, const void* buf, uLong size) {
    auto& out = *static_cast<std::ostream*>(stream);
    out.write(static_cast<const char*>(buf), static_cast<std::streamsize>(size));
    // A short count tells minizip the write failed.
    return out ? size : 0;
}
ZPOS64_T tell_stream(voidpf /*opaque*/, voidpf stream) {
    auto& out = *static_cast<std::ostream*>(stream);
    auto pos = out.tellp();
    return pos < 0 ? static_cast<ZPOS64_T>(-1) : static_cast<ZPOS64_T>(pos);
}
long seek_stream(voidpf /*opaque*/, voidpf stream, ZPOS64_T offset, int origin) {
    auto& out = *static_cast<std::ostream*>(stream);
    // CUR and END map to the stream's own origins and anything else counts from the start; only
    // the put position moves.
    std::ios::seekdir dir = origin == ZLIB_FILEFUNC_SEEK_CUR   ? std::ios::cur
                            : origin == ZLIB_FILEFUNC_SEEK_END ? std::ios::end
                                                               : std::ios::beg;
    out.seekp(static_cast<std::streamoff>(offset), dir);
    return out ? 0 : -1;
}
int close_stream(voidpf /*opaque*/, voidpf stream) {
    auto& out = *static_cast<std::ostream*>(stream);
    // The caller's stream is only flushed, never closed, so closing it stays with the caller.
    out.flush();
    return out ? 0 : -1;
}
int error_stream(voidpf /*opaque*/, voidpf stream) {
    return static_cast<std::ostream*>(stream)->good() ? 0 : -1;
}

}  // namespace

std::string ZipError::message() const {
    return fmt::format("{} (zip error {})", what, code);
}

// The date fills the high 16 bits and the time the low 16: years since 1980 in 7 bits (so up to
// 2107), month in 4, day in 5, hour in 5, minute in 6 and seconds halved in 5. The year 2000 gives
// 20 << 25, and 59 seconds is stored as 29.
uint32_t dos_date_time(int year, unsigned month, unsigned day, unsigned hour, unsigned minute,
                       unsigned second) {
    if (year < 1980 || year > 2107) {
        // Month 1 at bit 21 and day 1 at bit 16, with a year offset of 0.
        return (1u << 21) | (1u << 16);  // 1980-01-01 00:00:00
    }
    return (static_cast<uint32_t>(year - 1980) << 25) | (month << 21) | (day << 16) | (hour << 11) |
           (minute << 5) | (second / 2);
}

uint32_t dos_time_now() {
    using namespace std::chrono;
    // The UTC now is split into calendar fields, the year held to what a SYSTEMTIME can take, and
    // converted by the current time zone (the nullptr).
    auto now = floor<seconds>(common::clock()->system_now());
    auto days = floor<std::chrono::days>(now);
    year_month_day ymd(days);
    hh_mm_ss tod(now - days);
    platform::SYSTEMTIME utc{};
    utc.wYear = static_cast<platform::WORD>(std::clamp(static_cast<int>(ymd.year()), 0, 30827));
    utc.wMonth = static_cast<platform::WORD>(static_cast<unsigned>(ymd.month()));
    utc.wDay = static_cast<platform::WORD>(static_cast<unsigned>(ymd.day()));
    utc.wHour = static_cast<platform::WORD>(tod.hours().count());
    utc.wMinute = static_cast<platform::WORD>(tod.minutes().count());
    utc.wSecond = static_cast<platform::WORD>(tod.seconds().count());
    platform::SYSTEMTIME local{};
    if (platform::SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local) == 0) {
        // Year 0 is outside the range, so a failed conversion gives the 1980 fallback.
        return dos_date_time(0, 1, 1, 0, 0, 0);
    }
    return dos_date_time(local.wYear, local.wMonth, local.wDay, local.wHour, local.wMinute,
                         local.wSecond);
}

struct ZipWriter::State {
    zipFile zip = nullptr;
    bool entry_open = false;

    [[nodiscard]] std::expected<void, ZipError> close_entry() {
        if (!entry_open) {
            return {};
        }
        // entry_open is cleared before closing, so a failed close is not tried again by a later
        // call.
        entry_open = false;
        if (int rc = zipCloseFileInZip(zip); rc != ZIP_OK) {
            return std::unexpected(ZipError{rc, "closing an entry failed"});
        }
        return {};
    }
    [[nodiscard]] std::expected<void, ZipError> open_entry(const std::string& name) {
        if (zip == nullptr) {
            return std::unexpected(ZipError{ZIP_PARAMERROR, "the archive is finished"});
        }
        if (auto closed = close_entry(); !closed) {
            return closed;
        }
        zip_fileinfo info{};
        info.dosDate = dos_time_now();
        info.internal_fa = 0;
        info.external_fa = 0;  // no permissions
        // A name beyond ASCII is UTF-8 text, which the entry says (general
        // purpose flag 11), so that readers do not take it for code page 437.
        const bool ascii = std::all_of(name.begin(), name.end(),
                                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
        const uLong flags = ascii ? 0 : kUtf8NameFlag;
        // Deflate at the default level with negative window bits (raw deflate, as ZIP entries
        // hold); raw is 0 so minizip compresses, there is no password and zip64 is off.
        int rc =
            zipOpenNewFileInZip4_64(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                    Z_DEFLATED, Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS, DEF_MEM_LEVEL,
                                    Z_DEFAULT_STRATEGY, nullptr, 0, kVersionMadeBy, flags, 0);
        if (rc != ZIP_OK) {
            return std::unexpected(ZipError{rc, fmt::format("starting the entry {} failed", name)});
        }
        entry_open = true;
        return {};
    }
    ~State() {
        if (zip != nullptr) {
            // Without finish, zipClose here still writes a central directory for the entries so
            // far; its result cannot be reported from a destructor.
            zipClose(zip, nullptr);  // an unfinished archive: best effort
        }
    }
};

ZipWriter::ZipWriter(std::unique_ptr<State> state) : state_(std::move(state)) {}
ZipWriter::ZipWriter(ZipWriter&&) noexcept = default;
ZipWriter& ZipWriter::operator=(ZipWriter&&) noexcept = default;
ZipWriter::~ZipWriter() = default;

std::expected<ZipWriter, ZipError> ZipWriter::start(std::ostream& out) {
    zlib_filefunc64_def funcs{};
    funcs.zopen64_file = open_stream;
    funcs.zread_file = read_stream;
    funcs.zwrite_file = write_stream;
    funcs.ztell64_file = tell_stream;
    funcs.zseek64_file = seek_stream;
    funcs.zclose_file = close_stream;
    funcs.zerror_file = error_stream;
    funcs.opaque = nullptr;
    auto state = std::make_unique<State>();
    state->zip = zipOpen2_64(&out, APPEND_STATUS_CREATE, nullptr, &funcs);
    if (state->zip == nullptr) {
        return std::unexpected(ZipError{ZIP_ERRNO, "starting the archive failed"});
    }
    return ZipWriter(std::move(state));
}

std::expected<void, ZipError> ZipWriter::add_directory(std::string_view name) {
    // The trailing slash marks a folder entry; it is closed at once, so a write after it fails.
    if (auto opened = state_->open_entry(std::string(name) + "/"); !opened) {
        return opened;
    }
    return state_->close_entry();
}

std::expected<void, ZipError> ZipWriter::start_file(std::string_view name) {
    return state_->open_entry(std::string(name));
}

std::expected<void, common::IoError> ZipWriter::write(std::span<const uint8_t> bytes) {
    if (state_->zip == nullptr || !state_->entry_open) {
        return std::unexpected(
            common::IoError::custom(common::IoErrorKind::Other, "no entry is open for writing"));
    }
    while (!bytes.empty()) {
        // zipWriteInFileInZip takes an unsigned length, so the bytes go in pieces of at most 1
        // GiB: 3 GiB takes three calls.
        auto n = static_cast<unsigned>(std::min<size_t>(bytes.size(), 1u << 30));
        if (int rc = zipWriteInFileInZip(state_->zip, bytes.data(), n); rc != ZIP_OK) {
            return std::unexpected(common::IoError::custom(
                common::IoErrorKind::WriteZero,
                fmt::format("writing to the archive failed (zip error {})", rc)));
        }
        bytes = bytes.subspan(n);
    }
    return {};
}

std::expected<void, ZipError> ZipWriter::finish() {
    if (state_->zip == nullptr) {
        return std::unexpected(ZipError{ZIP_PARAMERROR, "the archive is finished"});
    }
    auto closed = state_->close_entry();
    // zipClose runs even when closing the entry failed, and the handle is nulled first so the
    // destructor and later calls do not close it again; the entry's error is reported ahead of the
    // close's.
    int rc = zipClose(std::exchange(state_->zip, nullptr), nullptr);
    if (!closed) {
        return closed;
    }
    if (rc != ZIP_OK) {
        return std::unexpected(ZipError{rc, "writing the central directory failed"});
    }
    return {};
}

}  // namespace tarnel_reporter
