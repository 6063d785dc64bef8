// The slot-record reader in both styles: a payload it gives lies inside the
// input between two 0xFF sentinels.

#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "tava/device/factory_slot.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An exact copy, so that a read past the input is caught.
    const std::vector<uint8_t> copy(data, data + size);
    const std::span<const uint8_t> bytes(copy);
    for (bool full_len_variant : {false, true}) {
        auto payload = tava::device::factory_slot::parse_factory_slot(bytes, full_len_variant);
        if (!payload) {
            continue;
        }
        const size_t n = payload->size();
        if (n == 0 || payload->data() != bytes.data() + 2 || n + 3 > size || bytes[1] != 0xFF ||
            bytes[n + 2] != 0xFF || bytes[0] != (full_len_variant ? n + 3 : n)) {
            std::abort();
        }
    }
    return 0;
}
