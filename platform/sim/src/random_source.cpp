/*
 * Fills byte buffers for the simulated machine, either from a seeded deterministic engine or from
 * the kernel's getrandom. bytes always fills; generate first reports any status set by
 * set_failure, and in that case leaves the buffer untouched. The public calls share one mutex, and
 * fill relies on its caller holding it.
 */
#include "platform/sim/random_source.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include <sys/random.h>

namespace platform::sim {

void RandomSource::bytes(std::span<uint8_t> out) {
    std::lock_guard g(mutex_);
    fill(out);
}

std::expected<void, int32_t> RandomSource::generate(std::span<uint8_t> out) {
    std::lock_guard g(mutex_);
    if (failure_) {
        return std::unexpected(*failure_);
    }
    fill(out);
    return {};
}

void RandomSource::seed(uint64_t seed) {
    std::lock_guard g(mutex_);
    // After seeding, every later fill comes from the engine and getrandom is no longer used;
    // seeding again replaces the engine, restarting from the new seed.
    seeded_.emplace(seed);
}

void RandomSource::set_failure(std::optional<int32_t> status) {
    std::lock_guard g(mutex_);
    failure_ = status;
}

std::optional<int32_t> RandomSource::failure() const {
    std::lock_guard g(mutex_);
    return failure_;
}

void RandomSource::fill(std::span<uint8_t> out) {
    if (seeded_) {
        for (auto& b : out) {
            // Each byte keeps only the low eight bits of one engine draw.
            b = static_cast<uint8_t>((*seeded_)());
        }
        return;
    }
    size_t filled = 0;
    // getrandom may return fewer bytes than asked, so the loop advances by n until the span is
    // full, and an EINTR retries.
    while (filled < out.size()) {
        const ssize_t n = ::getrandom(out.data() + filled, out.size() - filled, 0);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            // The kernel's source does not fail once it is ready; a machine
            // without one cannot stand in for Windows.
            std::perror("simulated machine: getrandom");
            std::abort();
        }
        filled += static_cast<size_t>(n);
    }
}

}  // namespace platform::sim
