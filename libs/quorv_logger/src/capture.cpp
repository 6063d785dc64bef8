/*
 * LogCapture puts a private spdlog logger in front of the logging front end; that logger's only
 * sink appends a copy of each record to a Store shared with the capture, and every query reads
 * that store under its mutex. The constructor swaps the capture logger in and keeps whatever was
 * installed before inside the store. The destructor swaps that earlier logger back. Captures made
 * one inside another therefore restore in reverse order of creation.
 */
#include <spdlog/logger.h>
#include <spdlog/sinks/base_sink.h>

#include "installed.hpp"
#include "quorv_logger/capture.hpp"

namespace quorv_logger {

// Shared through shared_ptr by the capture and its sink, so the sink keeps the store alive for as
// long as the sink itself lives.
struct LogCapture::Store {
    mutable std::mutex mutex;
    std::vector<CapturedRecord> records;
    std::shared_ptr<const detail::Installed> previous;
};

namespace {

class CaptureSink final : public spdlog::sinks::base_sink<std::mutex> {
public:
    explicit CaptureSink(std::shared_ptr<LogCapture::Store> store) : store_(std::move(store)) {}

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override {
        // Copies the name, text and file name, because the message's views only last for this
        // call. A missing source file becomes an empty string, and an unknown line is stored as it
        // arrives.
        CapturedRecord r{detail::from_spdlog_level(msg.level),
                         std::string(msg.logger_name.data(), msg.logger_name.size()),
                         std::string(msg.payload.data(), msg.payload.size()),
                         msg.source.filename ? msg.source.filename : "",
                         static_cast<uint32_t>(msg.source.line)};
        // This lock guards the vector against concurrent readers. The base_sink mutex already
        // serialises the sink_it_ calls themselves.
        std::lock_guard g(store_->mutex);
        store_->records.push_back(std::move(r));
    }
    void flush_() override {}

private:
    std::shared_ptr<LogCapture::Store> store_;
};

}  // namespace

LogCapture::LogCapture() : store_(std::make_shared<Store>()) {
    auto sink = std::make_shared<CaptureSink>(store_);
    sink->set_level(spdlog::level::trace);
    auto logger = std::make_shared<spdlog::logger>("capture", sink);
    logger->set_level(spdlog::level::trace);
    // Trace as the maximum and no filter, so every level and every target passes into the capture.
    store_->previous = detail::swap_installed(
        std::make_shared<const detail::Installed>(detail::Installed{logger, Level::Trace, {}}));
}

LogCapture::~LogCapture() {
    detail::swap_installed(store_->previous);
}

std::vector<CapturedRecord> LogCapture::records() const {
    std::lock_guard g(store_->mutex);
    return store_->records;
}

std::vector<std::string> LogCapture::texts(std::string_view target) const {
    std::lock_guard g(store_->mutex);
    std::vector<std::string> out;
    for (const auto& r : store_->records) {
        if (target.empty() || r.target == target) {
            out.push_back(r.text);
        }
    }
    return out;
}

size_t LogCapture::count(Level level, std::string_view target, std::string_view text) const {
    std::lock_guard g(store_->mutex);
    size_t n = 0;
    for (const auto& r : store_->records) {
        // The comparison adds 1 for a full match and 0 otherwise.
        n += r.level == level && r.target == target && r.text == text;
    }
    return n;
}

void LogCapture::clear() {
    std::lock_guard g(store_->mutex);
    store_->records.clear();
}

}  // namespace quorv_logger
