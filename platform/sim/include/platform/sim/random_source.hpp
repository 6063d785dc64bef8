#pragma once
// The simulated machine's random source (BCryptGenRandom's): the operating
// system's own bytes, as on a real machine, until a test seeds it; from then
// on the same bytes for the same seed.

#include <cstdint>
#include <expected>
#include <mutex>
#include <optional>
#include <random>
#include <span>

namespace platform::sim {

class RandomSource {
public:
    RandomSource() = default;
    RandomSource(const RandomSource&) = delete;
    RandomSource& operator=(const RandomSource&) = delete;

    /// Fills `out` (whether or not a failure is set).
    void bytes(std::span<uint8_t> out);
    /// Fills `out`, or fails with the status set by `set_failure`.
    [[nodiscard]] std::expected<void, int32_t> generate(std::span<uint8_t> out);
    void seed(uint64_t seed);
    /// Makes the source fail (BCryptGenRandom's error) while set.
    void set_failure(std::optional<int32_t> status);
    std::optional<int32_t> failure() const;

private:
    void fill(std::span<uint8_t> out);

    mutable std::mutex mutex_;
    /// Set once a test seeds the source.
    std::optional<std::mt19937_64> seeded_;
    std::optional<int32_t> failure_;
};

}  // namespace platform::sim
