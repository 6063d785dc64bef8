/*
 * Fills the caller's buffer from the current simulated machine's random source; only a null
 * algorithm handle with the system-preferred flag gets that far, and every other combination fails
 * with the buffer untouched.
 */
#include "platform/bcrypt.hpp"

#include <span>

#include "platform/sim/machine.hpp"

namespace platform {

NTSTATUS BCryptGenRandom(BCRYPT_ALG_HANDLE algorithm, UCHAR* buffer, ULONG length, ULONG flags) {
    bool system_rng = (flags & kBcryptUseSystemPreferredRng) != 0;
    if (algorithm == nullptr && !system_rng) {
        return kStatusInvalidHandle;
    }
    if (algorithm != nullptr) {
        // No algorithm provider is ever opened on this machine.
        return system_rng ? kStatusInvalidParameter : kStatusInvalidHandle;
    }
    if (buffer == nullptr && length != 0) {
        return kStatusInvalidParameter;
    }
    // A zero length with a null buffer passes as an empty span.
    auto drawn = sim::Machine::current()->random().generate(std::span<uint8_t>(buffer, length));
    return drawn ? kStatusSuccess : drawn.error();
}

}  // namespace platform
