/*
 * Records fatal errors as JSON files under the database's events folder. create_options must come
 * first; the setters then fill the options until start consumes them, creates the folder and
 * installs the platform crash handler. set_tag and set_user act only after start. install_handler
 * routes fatal_error's hook to on_fatal through a weak pointer, so a destroyed reporter simply
 * stops receiving errors. on_fatal writes its event immediately. For native crashes,
 * prepare_native_event prebuilds the event text and paths whenever tags or user change, so the
 * handler only splices in the fault's name.
 */
#include "tava_test_gui/local_crash_reporter.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <array>
#include <chrono>
#include <cstring>

#include "common/clock.hpp"
#include "common/file.hpp"
#include "common/utf.hpp"
#include "platform/crash_handler.hpp"
#include "tava_test_gui/state.hpp"

namespace tava_test_gui {

namespace {

// ---- the native crash event ----------------------------------------------
//
// The seam's crash handler writes an event prepared here beforehand: the
// event's text around the fault's name, and the file's temporary and final
// paths. Two slots: one is filled while the other stays armed.

platform::crash::PreparedEvent prepared_slots[2];

// Copies without a terminator and records the length. Text of 16384 bytes or more is refused,
// leaving the buffer and length as they were.
bool copy_into(std::array<char, 16384>& out, size_t& len, const std::string& s) {
    if (s.size() >= out.size()) {
        return false;
    }
    std::memcpy(out.data(), s.data(), s.size());
    len = s.size();
    return true;
}
// One byte is kept for the terminating NUL, so at most 4095 bytes fit.
bool copy_path(std::array<char, 4096>& out, const std::string& s) {
    if (s.size() >= out.size()) {
        return false;
    }
    std::memcpy(out.data(), s.data(), s.size());
    out[s.size()] = '\0';
    return true;
}

// Formats UTC with milliseconds; for example, 2 h 3 min 4.005 s past midnight ends in
// "T02:03:04.005Z". Flooring to whole days first keeps times before the epoch on the right day.
std::string utc_text(std::chrono::system_clock::time_point t) {
    using namespace std::chrono;
    auto ms = floor<milliseconds>(t);
    auto days = floor<std::chrono::days>(ms);
    year_month_day ymd(days);
    hh_mm_ss tod(ms - days);
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:03}Z", static_cast<int>(ymd.year()),
                       static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                       tod.hours().count(), tod.minutes().count(), tod.seconds().count(),
                       tod.subseconds().count());
}

// ordered_json keeps the map's order in the output, and a repeated key keeps its last value.
nlohmann::ordered_json map_json(const CrashReporterMap& map) {
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    for (const auto& [k, v] : map) {
        j[k] = v;
    }
    return j;
}

// Hyphens are stripped from the UUID text.
std::string event_id() {
    std::string id = state::new_uuid();
    std::erase(id, '-');
    return id;
}

}  // namespace

std::shared_ptr<LocalCrashReporter> LocalCrashReporter::create() {
    // The reporter is always held by a shared_ptr, which weak_from_this in install_handler needs.
    return std::shared_ptr<LocalCrashReporter>(new LocalCrashReporter());
}

LocalCrashReporter::~LocalCrashReporter() {
    close();
}

void LocalCrashReporter::install_handler() {
    std::lock_guard lock(mutex_);
    // Only the first call installs the hook. After close the hook stays in place, but on_fatal
    // returns early because started_ is false.
    if (handler_installed_) {
        return;
    }
    handler_installed_ = true;
    std::weak_ptr<LocalCrashReporter> self = weak_from_this();
    set_fatal_hook([self](const FatalError& error) {
        if (auto reporter = self.lock()) {
            reporter->on_fatal(error);
        }
    });
}

void LocalCrashReporter::create_options() {
    std::lock_guard lock(mutex_);
    // Assigned rather than emplaced: clang cannot tell that the nested
    // record is default-constructible while the class is incomplete.
    options_ = Options{};
}

void LocalCrashReporter::set_dsn(std::string_view dsn) {
    std::lock_guard lock(mutex_);
    if (options_) {
        options_->dsn = dsn;
    }
}

void LocalCrashReporter::set_release(std::string_view release) {
    std::lock_guard lock(mutex_);
    if (options_) {
        options_->release = release;
    }
}

void LocalCrashReporter::set_handler_path(std::u16string_view path) {
    std::lock_guard lock(mutex_);
    if (options_) {
        options_->handler_path = path;
    }
}

void LocalCrashReporter::set_database_path(std::u16string_view path) {
    std::lock_guard lock(mutex_);
    if (options_) {
        options_->database_path = path;
    }
}

int LocalCrashReporter::start() {
    std::lock_guard lock(mutex_);
    // Returns 1 with no options, when already started, or when the folder cannot be made, and 0 on
    // success. The options are consumed before the folder is made, so a retry after a failed
    // folder needs create_options again.
    if (!options_ || started_) {
        return 1;
    }
    Options options = std::move(*options_);
    options_.reset();  // the SDK takes the options
    const auto database = common::utf8_to_path(common::utf16_to_utf8(options.database_path));
    std::error_code ec;
    std::filesystem::create_directories(database / "events", ec);
    if (ec) {
        return 1;
    }
    database_ = database;
    release_ = options.release;
    // A fresh start drops the tags and user of any earlier run.
    tags_.clear();
    user_.clear();
    started_ = true;
    // The event is prepared before the handler is installed, so an armed slot exists from the
    // start.
    prepare_native_event();
    platform::crash::install_handler();
    signals_installed_ = true;
    return 0;
}

void LocalCrashReporter::set_tag(std::string_view key, std::string_view value) {
    std::lock_guard lock(mutex_);
    if (!started_) {
        return;
    }
    // A linear search keeps one entry per key, in the order keys were first set, and every change
    // rebuilds the native event.
    for (auto& [k, v] : tags_) {
        if (k == key) {
            v = value;
            prepare_native_event();
            return;
        }
    }
    tags_.emplace_back(std::string(key), std::string(value));
    prepare_native_event();
}

void LocalCrashReporter::set_user(const CrashReporterMap& user) {
    std::lock_guard lock(mutex_);
    if (!started_) {
        return;
    }
    user_ = user;
    prepare_native_event();
}

void LocalCrashReporter::close() {
    std::lock_guard lock(mutex_);
    if (!started_) {
        return;
    }
    started_ = false;
    // Disarmed first, so a native crash during teardown finds no prepared event.
    platform::crash::arm(nullptr);
    if (signals_installed_) {
        platform::crash::remove_handler();
        signals_installed_ = false;
    }
}

std::filesystem::path LocalCrashReporter::events_folder() const {
    std::lock_guard lock(mutex_);
    return database_ / "events";
}

// Called from fatal_error's hook, under the reporter's mutex; the timestamp comes from the app's
// clock.
void LocalCrashReporter::on_fatal(const FatalError& error) {
    std::lock_guard lock(mutex_);
    if (!started_) {
        return;
    }
    std::string id = event_id();
    nlohmann::ordered_json event;
    event["event_id"] = id;
    event["timestamp"] = utc_text(common::clock()->system_now());
    event["level"] = "fatal";
    event["message"] = error.message;
    event["location"] = {{"file", error.location.file_name()},
                         {"line", error.location.line()},
                         {"column", error.location.column()},
                         {"function", error.location.function_name()}};
    event["thread"] = error.thread;
    event["release"] = release_;
    event["tags"] = map_json(tags_);
    event["user"] = map_json(user_);
    // The replace handler swaps invalid UTF-8 for a replacement character instead of throwing, so
    // an odd message still produces a file.
    auto saved = common::save_file_atomically(
        database_ / "events" / (id + ".json"),
        event.dump(2, ' ', false, nlohmann::json::error_handler_t::replace));
    (void)saved;  // nothing more can be done about an event that cannot be saved
}

void LocalCrashReporter::prepare_native_event() {
    // Fill the slot that is not armed, then arm it.
    const platform::crash::PreparedEvent* current = platform::crash::armed();
    platform::crash::PreparedEvent* slot =
        current == &prepared_slots[0] ? &prepared_slots[1] : &prepared_slots[0];
    // Each rebuild takes a new event id, so the prepared file name differs from those of earlier
    // events.
    std::string id = event_id();
    nlohmann::ordered_json event;
    event["event_id"] = id;
    event["level"] = "fatal";
    event["message"] = "@SIGNAL@";
    event["release"] = release_;
    event["tags"] = map_json(tags_);
    event["user"] = map_json(user_);
    std::string text = event.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
    // The 8-character placeholder splits the dump: head runs up to the message's opening quote
    // plus "native crash: ", and tail starts at its closing quote. The handler writes head, then
    // the fault's name, then tail.
    size_t at = text.find("@SIGNAL@");
    std::string head = text.substr(0, at) + "native crash: ";
    std::string tail = text.substr(at + 8);
    auto final_path = database_ / "events" / (id + ".json");
    auto temp_path = database_ / "events" / (id + ".json.tmp");
    // The handler is disarmed before copying, so if any part does not fit it stays disarmed rather
    // than left on the old event.
    platform::crash::arm(nullptr);
    if (copy_into(slot->head, slot->head_len, head) &&
        copy_into(slot->tail, slot->tail_len, tail) &&
        copy_path(slot->temp_path, temp_path.string()) &&
        copy_path(slot->final_path, final_path.string())) {
        platform::crash::arm(slot);
    }
}

}  // namespace tava_test_gui
