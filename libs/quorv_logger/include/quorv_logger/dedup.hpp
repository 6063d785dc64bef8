#pragma once
// Suppression of runs of identical log records. A record equals the last one
// when its source file, line and message text all match (level and target
// are not compared). With a leeway of 4 a run is written five times, the
// fifth copy followed by a warning; later copies are dropped until a
// different record arrives, which is preceded by a count of the dropped ones.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/debug.hpp"

namespace quorv_logger {

/// The leeway the program uses.
inline constexpr size_t kDedupLeeway = 4;

/// The texts of the two records that the de-duplication adds.
inline constexpr std::string_view kRepeatedText =
    "last record has been repeated consecutive times, following duplicates will be skipped...";
inline constexpr std::string_view kSkippedPrefix = "last record was skipped ";
inline constexpr std::string_view kSkippedSuffix = " times";

class DedupAction {
public:
    enum class Kind : uint8_t {
        /// Write the record.
        Allow,
        /// Write the record, then the warning that later copies are skipped.
        AllowLastOfLeeway,
        /// Write the count of skipped records, then the record.
        AllowAfterSkipped,
        /// Write nothing.
        Skip,
    };

    static DedupAction allow() { return DedupAction(Kind::Allow, 0); }
    static DedupAction allow_last_of_leeway() { return DedupAction(Kind::AllowLastOfLeeway, 0); }
    static DedupAction allow_after_skipped(size_t skipped) {
        return DedupAction(Kind::AllowAfterSkipped, skipped);
    }
    static DedupAction skip() { return DedupAction(Kind::Skip, 0); }

    Kind kind() const { return kind_; }
    /// The number of records skipped (AllowAfterSkipped only).
    size_t skipped() const { return skipped_; }

    bool operator==(const DedupAction&) const = default;
    void debug_fmt(common::DebugFormatter& f) const;

private:
    DedupAction(Kind kind, size_t skipped) : kind_(kind), skipped_(skipped) {}
    Kind kind_;
    size_t skipped_;
};

/// The decision for each record in turn. Not locked itself: the writer that
/// owns it decides and writes under one lock, in arrival order.
class RecordDeduper {
public:
    explicit RecordDeduper(size_t leeway = kDedupLeeway) : leeway_(leeway) {}

    /// `file` and `line` are absent when the record has none (an absent value
    /// equals an absent one).
    DedupAction decide(std::optional<std::string_view> file, std::optional<uint32_t> line,
                       std::string_view message);

    size_t leeway() const { return leeway_; }
    /// Consecutive repeats of the last record seen (0 for a new record).
    size_t repeat_count() const { return repeat_count_; }

private:
    size_t leeway_;
    bool has_last_ = false;
    std::optional<std::string> last_file_;
    std::optional<uint32_t> last_line_;
    std::string last_message_;
    size_t repeat_count_ = 0;
};

/// "last record was skipped " + n + " times".
std::string skipped_text(size_t skipped);

}  // namespace quorv_logger
