#pragma once
// The outputs behind the front end: the two line formatters, the rotating
// log file and the de-duplicating sink in front of both outputs.

#include <spdlog/details/log_msg.h>
#include <spdlog/details/null_mutex.h>
#include <spdlog/formatter.h>
#include <spdlog/sinks/base_sink.h>

#include <ctime>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/file.hpp"
#include "quorv_logger/app_logger.hpp"
#include "quorv_logger/dedup.hpp"

namespace quorv_logger::detail {

/// The record as the line formats see it.
Record record_of(const spdlog::details::log_msg& msg);

/// Local time of a second, remembered for the next record of the same second.
class LocalTimeCache {
public:
    const std::tm& at(std::time_t secs);

private:
    std::time_t secs_ = -1;
    std::tm tm_{};
};

class FileLineFormatter final : public spdlog::formatter {
public:
    void format(const spdlog::details::log_msg& msg, spdlog::memory_buf_t& dest) override;
    std::unique_ptr<spdlog::formatter> clone() const override;

private:
    LocalTimeCache time_;
};

class ConsoleLineFormatter final : public spdlog::formatter {
public:
    explicit ConsoleLineFormatter(Palette palette) : palette_(palette) {}
    void format(const spdlog::details::log_msg& msg, spdlog::memory_buf_t& dest) override;
    std::unique_ptr<spdlog::formatter> clone() const override;

private:
    Palette palette_;
    LocalTimeCache time_;
};

/// Reports a write error of an output on standard error (a repeat of the
/// last reported text is not printed again).
void report_write_error(std::string_view what);

/// The file names of one application's logs in one folder.
struct LogFileNames {
    std::filesystem::path directory;
    std::string app_name;

    std::filesystem::path live() const;
    std::filesystem::path rotated(uint64_t number) const;
    /// The number of a rotated file's name; none for any other name.
    std::optional<uint64_t> rotated_number(std::string_view file_name) const;
    /// The rotated files present, by ascending number.
    std::vector<std::pair<uint64_t, std::filesystem::path>> list_rotated() const;
};

/// The live file, appended to; once it is larger than the limit it is
/// renamed to the next numbered file, a new live file is started and only
/// the newest rotated files are kept. Write errors are reported, not thrown.
class RotatingFileSink final : public spdlog::sinks::base_sink<std::mutex> {
public:
    RotatingFileSink(LogFileNames names, uint64_t rotate_over_bytes, size_t kept_rotated);

    /// Creates the folder and opens the live file; the error text on failure.
    std::optional<std::string> open();
    void close();

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override;
    void flush_() override;

private:
    bool open_live(bool truncate);
    void rotate();
    void remove_old_rotated();

    LogFileNames names_;
    uint64_t rotate_over_bytes_;
    size_t kept_rotated_;
    common::FilePtr file_;
    uint64_t size_ = 0;
    uint64_t next_number_ = 1;
    spdlog::memory_buf_t buffer_;
};

/// The first sink of the running set-up: stamps each record with the process
/// clock's time, decides on repeats and writes to the outputs, all under one
/// lock so that decisions and writes keep the arrival order of all threads.
class DedupSink final : public spdlog::sinks::base_sink<std::mutex> {
public:
    DedupSink(size_t leeway, std::vector<std::shared_ptr<spdlog::sinks::sink>> outputs);

    /// Drops every later record.
    void close();

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override;
    void flush_() override;
    void set_pattern_(const std::string&) override {}
    void set_formatter_(std::unique_ptr<spdlog::formatter>) override {}

private:
    void write(const spdlog::details::log_msg& msg);

    RecordDeduper deduper_;
    std::vector<std::shared_ptr<spdlog::sinks::sink>> outputs_;
    bool closed_ = false;
};

}  // namespace quorv_logger::detail
