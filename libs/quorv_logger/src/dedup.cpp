// Suppression of repeated records and the sink that applies it in front of
// the outputs.

#include "quorv_logger/dedup.hpp"

#include <fmt/format.h>

#include <cstdio>
#include <exception>

#include "common/clock.hpp"
#include "sinks.hpp"

namespace quorv_logger {

namespace {
// The target of the records that the de-duplication adds.
constexpr std::string_view kLogTarget = "quorv_logger";
}  // namespace

void DedupAction::debug_fmt(common::DebugFormatter& f) const {
    switch (kind_) {
        case Kind::Allow:
            f.write("Allow");
            break;
        case Kind::AllowLastOfLeeway:
            f.write("AllowLastOfLeeway");
            break;
        case Kind::AllowAfterSkipped:
            f.debug_tuple("AllowAfterSkipped").field(skipped_).finish();
            break;
        case Kind::Skip:
            f.write("Skip");
            break;
    }
}

// With leeway 4: a new record A gives Allow at count 0. Copies 2 to 4 raise the count to 1..3 and
// are allowed. Copy 5 reaches 4 and gives AllowLastOfLeeway. Copies 6 and 7 are skipped at counts
// 5 and 6. A different record B then resets the count and gives AllowAfterSkipped(2), since 6 - 4
// = 2.
DedupAction RecordDeduper::decide(std::optional<std::string_view> file,
                                  std::optional<uint32_t> line, std::string_view message) {
    // The optionals compare by value, so an absent file or line equals only an absent one. Level
    // and target are not part of the comparison.
    bool same = has_last_ && line == last_line_ && file == last_file_ && message == last_message_;
    if (same) {
        ++repeat_count_;
        if (repeat_count_ < leeway_) {
            return DedupAction::allow();
        }
        if (repeat_count_ == leeway_) {
            return DedupAction::allow_last_of_leeway();
        }
        return DedupAction::skip();
    }
    has_last_ = true;
    // The file text is copied because the view points into the incoming message, which does not
    // outlive the call.
    last_file_ = file ? std::optional<std::string>(std::string(*file)) : std::nullopt;
    last_line_ = line;
    last_message_.assign(message);
    size_t old_count = repeat_count_;
    repeat_count_ = 0;
    // A count above the leeway means count minus leeway copies were dropped. At or below it
    // nothing was skipped, so no count record is written.
    if (old_count > leeway_) {
        return DedupAction::allow_after_skipped(old_count - leeway_);
    }
    return DedupAction::allow();
}

std::string skipped_text(size_t skipped) {
    return fmt::format("{}{}{}", kSkippedPrefix, skipped, kSkippedSuffix);
}

namespace detail {

// Write failures go to stderr, never back through the logger. A text identical to the previous
// report is printed only once, so an output that keeps failing does not flood stderr.
void report_write_error(std::string_view what) {
    static std::mutex mutex;
    static std::string last;
    std::lock_guard g(mutex);
    if (what == last) {
        return;
    }
    last.assign(what);
    std::fprintf(stderr, "[quorv_logger] log write error: %.*s\n", static_cast<int>(what.size()),
                 what.data());
    std::fflush(stderr);
}

DedupSink::DedupSink(size_t leeway, std::vector<std::shared_ptr<spdlog::sinks::sink>> outputs)
    : deduper_(leeway), outputs_(std::move(outputs)) {
    set_level(spdlog::level::trace);
}

// Takes the base_sink mutex, the same one held around sink_it_, so no record is half-written when
// closed_ changes.
void DedupSink::close() {
    std::lock_guard g(mutex_);
    closed_ = true;
}

void DedupSink::sink_it_(const spdlog::details::log_msg& incoming) {
    if (closed_) {
        return;
    }
    // Works on a copy so the time can be set from common::clock() at the moment the record is
    // decided and written.
    spdlog::details::log_msg msg = incoming;
    msg.time = common::clock()->system_now();
    Record record = record_of(msg);
    DedupAction action = deduper_.decide(record.file, record.line, record.message);

    // Builds an added record with target "quorv_logger", this source file and the given line,
    // sharing the trigger's time and thread. It goes straight to the outputs and bypasses the
    // deduper, so it never counts as a repeat.
    auto added = [&](spdlog::level::level_enum level, std::string_view text, int line) {
        spdlog::details::log_msg m(spdlog::source_loc{__FILE__, line, nullptr},
                                   spdlog::string_view_t(kLogTarget.data(), kLogTarget.size()),
                                   level, spdlog::string_view_t(text.data(), text.size()));
        m.time = msg.time;
        m.thread_id = msg.thread_id;
        write(m);
    };

    switch (action.kind()) {
        case DedupAction::Kind::Allow:
            write(msg);
            break;
        case DedupAction::Kind::AllowLastOfLeeway:
            write(msg);
            added(spdlog::level::warn, kRepeatedText, __LINE__);
            break;
        case DedupAction::Kind::AllowAfterSkipped: {
            std::string text = skipped_text(action.skipped());
            added(spdlog::level::info, text, __LINE__);
            write(msg);
            break;
        }
        case DedupAction::Kind::Skip:
            break;
    }
}

void DedupSink::write(const spdlog::details::log_msg& msg) {
    for (auto& output : outputs_) {
        // Each output applies its own level on top of the front end's filter.
        if (!output->should_log(msg.level)) {
            continue;
        }
        // An output's failure must not reach the code that logged.
        try {
            output->log(msg);
        } catch (const std::exception& e) {
            report_write_error(e.what());
        }
    }
}

// Each output is flushed in its own try block, so one output's failure does not stop the others
// from flushing.
void DedupSink::flush_() {
    for (auto& output : outputs_) {
        try {
            output->flush();
        } catch (const std::exception& e) {
            report_write_error(e.what());
        }
    }
}

}  // namespace detail

}  // namespace quorv_logger
