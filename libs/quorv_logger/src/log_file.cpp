// The live log file and its rotation into numbered files.

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <system_error>

#include "sinks.hpp"

namespace quorv_logger::detail {

namespace fs = std::filesystem;

// For app_name "tool" this gives directory/"tool_rCURRENT.log"; rotated_number rejects that name
// because "CURRENT" is not made of digits.
fs::path LogFileNames::live() const {
    return directory / (app_name + "_rCURRENT.log");
}

fs::path LogFileNames::rotated(uint64_t number) const {
    // Pads to at least five digits: 7 gives "tool_r00007.log", while 123456 keeps all six digits
    // as "tool_r123456.log".
    return directory / fmt::format("{}_r{:05}.log", app_name, number);
}

std::optional<uint64_t> LogFileNames::rotated_number(std::string_view name) const {
    std::string prefix = app_name + "_r";
    constexpr std::string_view suffix = ".log";
    // At least five characters must lie between the prefix and ".log", so "tool_r12.log" is
    // refused, while more than five digits are accepted.
    if (name.size() < prefix.size() + 5 + suffix.size() || !name.starts_with(prefix) ||
        !name.ends_with(suffix)) {
        return std::nullopt;
    }
    std::string_view digits =
        name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    // Checked before from_chars so that signs, spaces and other characters cannot slip in.
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    uint64_t number = 0;
    auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    // A digit string too long for uint64_t makes from_chars report result_out_of_range, and the
    // name is then treated as not rotated.
    if (ec != std::errc{} || ptr != digits.data() + digits.size()) {
        return std::nullopt;
    }
    return number;
}

std::vector<std::pair<uint64_t, fs::path>> LogFileNames::list_rotated() const {
    std::vector<std::pair<uint64_t, fs::path>> found;
    std::error_code ec;
    // Errors are reported through ec rather than thrown: a missing folder gives an empty list, and
    // an error in mid-walk ends the loop with what was found so far.
    for (fs::directory_iterator it(directory, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code type_ec;
        // An entry whose type cannot be read counts as not regular and is skipped.
        if (!it->is_regular_file(type_ec)) {
            continue;
        }
        if (auto number = rotated_number(it->path().filename().string())) {
            found.emplace_back(*number, it->path());
        }
    }
    // The pairs sort by number first, so back() is the highest number and the front entries are
    // the oldest.
    std::sort(found.begin(), found.end());
    return found;
}

RotatingFileSink::RotatingFileSink(LogFileNames names, uint64_t rotate_over_bytes,
                                   size_t kept_rotated)
    : names_(std::move(names)), rotate_over_bytes_(rotate_over_bytes), kept_rotated_(kept_rotated) {
    formatter_ = std::make_unique<FileLineFormatter>();
    // A trace sink level lets every record handed to this sink reach sink_it_.
    set_level(spdlog::level::trace);
}

std::optional<std::string> RotatingFileSink::open() {
    std::lock_guard g(mutex_);
    std::error_code ec;
    fs::create_directories(names_.directory, ec);
    if (ec) {
        return fmt::format("cannot create the folder {}: {}", names_.directory.string(),
                           ec.message());
    }
    auto rotated = names_.list_rotated();
    // Continues after the highest number present: with files numbered 3 and 7 the next rotation
    // uses 8, and with none it uses 1.
    next_number_ = rotated.empty() ? 1 : rotated.back().first + 1;
    if (!open_live(false)) {
        return fmt::format("cannot open {} for appending", names_.live().string());
    }
    // A live file already over the limit from an earlier run is rotated at once.
    if (size_ > rotate_over_bytes_) {
        rotate();
    }
    return std::nullopt;
}

void RotatingFileSink::close() {
    std::lock_guard g(mutex_);
    // A later record reopens the live file for appending, because sink_it_ opens it whenever file_
    // is empty.
    file_.reset();
}

// Called only with mutex_ held: from open, from close's counterpart paths, from sink_it_ under
// base_sink's lock, and from rotate.
bool RotatingFileSink::open_live(bool truncate) {
    auto path = names_.live();
    file_.reset();
    // Only a regular file: a pipe in its place is refused, never waited on.
    auto opened = common::open_regular_file(
        path, truncate ? common::OpenMode::Truncate : common::OpenMode::Append);
    if (!opened) {
        return false;
    }
    file_ = std::move(*opened);
    std::error_code ec;
    // If the size cannot be read, size_ starts at 0, and that file is then allowed to grow by a
    // full limit before it rotates.
    auto size = truncate ? 0 : fs::file_size(path, ec);
    size_ = ec ? 0 : size;
    return true;
}

void RotatingFileSink::sink_it_(const spdlog::details::log_msg& msg) {
    buffer_.clear();
    formatter_->format(msg, buffer_);
    // While the file cannot be opened, each record tries again and reports the failure; the record
    // itself is lost.
    if (!file_ && !open_live(false)) {
        report_write_error(fmt::format("cannot open {} for appending", names_.live().string()));
        return;
    }
    // Written through at once: the diagnostics archive copies the live file
    // while the program runs.
    if (std::fwrite(buffer_.data(), 1, buffer_.size(), file_.get()) != buffer_.size() ||
        std::fflush(file_.get()) != 0) {
        report_write_error(fmt::format("cannot write to {}", names_.live().string()));
        // Clears the stream's error flag so that the next record tries the write again; size_ is
        // not increased for the failed write.
        std::clearerr(file_.get());
        return;
    }
    size_ += buffer_.size();
    // Rotation comes after the write that crossed the limit, so a rotated file ends a little over
    // it: with a limit of 1000 and size 990, a record of 50 bytes is written, giving 1040, and
    // then the file rotates.
    if (size_ > rotate_over_bytes_) {
        rotate();
    }
}

void RotatingFileSink::flush_() {
    if (file_) {
        std::fflush(file_.get());
    }
}

void RotatingFileSink::rotate() {
    // The live file is closed before it is renamed.
    file_.reset();
    std::error_code ec;
    // Skips numbers already taken, for example by files created since open; if exists fails it
    // returns false and the loop stops.
    while (fs::exists(names_.rotated(next_number_), ec)) {
        ++next_number_;
    }
    auto target = names_.rotated(next_number_);
    fs::rename(names_.live(), target, ec);
    if (ec) {
        report_write_error(fmt::format("cannot rename {} to {}: {}", names_.live().string(),
                                       target.string(), ec.message()));
        // Keep writing to the live file; the rotation is tried again later.
        open_live(false);
        return;
    }
    // The number is advanced only after a successful rename, so a failed rename reuses it on the
    // next try.
    ++next_number_;
    // Truncating starts the new live file empty and sets size_ to 0.
    if (!open_live(true)) {
        report_write_error(fmt::format("cannot open {}", names_.live().string()));
    }
    // Old files are pruned even when reopening the live file failed.
    remove_old_rotated();
}

void RotatingFileSink::remove_old_rotated() {
    auto rotated = names_.list_rotated();
    if (rotated.size() <= kept_rotated_) {
        return;
    }
    // Deletes from the lowest numbers up: with 7 rotated files and kept_rotated_ of 5, indices 0
    // and 1 are removed; a kept_rotated_ of 0 removes them all.
    for (size_t i = 0; i + kept_rotated_ < rotated.size(); ++i) {
        std::error_code ec;
        fs::remove(rotated[i].second, ec);
        if (ec) {
            report_write_error(
                fmt::format("cannot delete {}: {}", rotated[i].second.string(), ec.message()));
        }
    }
}

}  // namespace quorv_logger::detail
