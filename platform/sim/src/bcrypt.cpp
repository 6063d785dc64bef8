#include "platform/bcrypt.hpp"

#include <span>

#include "platform/sim/machine.hpp"

namespace platform {

NTSTATUS BCryptGenRandom(BCRYPT_ALG_HANDLE algorithm, UCHAR* buffer, ULONG length, ULONG flags) {
    bool system_rng = (flags & BCRYPT_USE_SYSTEM_PREFERRED_RNG) != 0;
    if (algorithm == nullptr && !system_rng) {
        return STATUS_INVALID_HANDLE;
    }
    if (algorithm != nullptr) {
        // No algorithm provider is ever opened on this machine.
        return system_rng ? STATUS_INVALID_PARAMETER : STATUS_INVALID_HANDLE;
    }
    if (buffer == nullptr && length != 0) {
        return STATUS_INVALID_PARAMETER;
    }
    auto machine = sim::Machine::current();
    std::lock_guard lock(machine->mutex());
    if (auto failure = machine->random_failure()) {
        return *failure;
    }
    machine->random_bytes(std::span<uint8_t>(buffer, length));
    return STATUS_SUCCESS;
}

}  // namespace platform
