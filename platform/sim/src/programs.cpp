/*
 * Keeps the simulated machine's catalog of startable programs: in-process programs, host
 * executables and per-name start errors, plus a log of recorded starts and a UTC offset. Every
 * member takes the one mutex, so calls from different threads see consistent maps. find checks the
 * maps in a fixed order: a start error wins over anything registered, then an in-process program,
 * then a host executable, and otherwise it reports file-not-found.
 */
#include "platform/sim/programs.hpp"

namespace platform::sim {

// The catalog starts with a dxdiag entry, so find("dxdiag") succeeds without setup; add under that
// name replaces it.
Programs::Programs() {
    programs_["dxdiag"] = dxdiag_program();
}

void Programs::add(std::string name, Program program) {
    std::lock_guard g(mutex_);
    programs_[std::move(name)] = std::move(program);
}

bool Programs::has(const std::string& name) const {
    std::lock_guard g(mutex_);
    return programs_.contains(name);
}

void Programs::add_host(std::string name, std::filesystem::path executable) {
    std::lock_guard g(mutex_);
    host_programs_[std::move(name)] = std::move(executable);
}

void Programs::set_start_error(std::string name, DWORD error) {
    std::lock_guard g(mutex_);
    start_errors_[std::move(name)] = error;
}

std::expected<Programs::Found, DWORD> Programs::find(const std::string& name) const {
    std::lock_guard g(mutex_);
    if (auto e = start_errors_.find(name); e != start_errors_.end()) {
        return std::unexpected(e->second);
    }
    // An empty name never matches a program or host entry, even one added under "", and falls
    // through to file-not-found; a start error set for "" still applies because it is checked
    // first.
    if (auto p = programs_.find(name); !name.empty() && p != programs_.end()) {
        return Found{p->second, std::nullopt};
    }
    // A host executable is reported as a null program together with its path.
    if (auto h = host_programs_.find(name); !name.empty() && h != host_programs_.end()) {
        return Found{nullptr, h->second};
    }
    return std::unexpected(kErrorFileNotFound);
}

void Programs::record_start(ProgramStart start) {
    std::lock_guard g(mutex_);
    started_.push_back(std::move(start));
}

// Returns a copy taken under the lock, so later record_start calls do not change what the caller
// holds.
std::vector<ProgramStart> Programs::started() const {
    std::lock_guard g(mutex_);
    return started_;
}

void Programs::clear_started() {
    std::lock_guard g(mutex_);
    started_.clear();
}

std::chrono::minutes Programs::utc_offset() const {
    std::lock_guard g(mutex_);
    return utc_offset_;
}

void Programs::set_utc_offset(std::chrono::minutes offset) {
    std::lock_guard g(mutex_);
    utc_offset_ = offset;
}

}  // namespace platform::sim
