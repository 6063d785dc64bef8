// The container reader on any bytes, and on the same bytes with a header
// whose length and CRC agree with them, so that inputs reach the payload.

#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "tava/firmware/encrypted.hpp"

using tava::firmware::encrypted::EncryptedFirmware;

namespace {

void check(const std::vector<uint8_t>& bytes) {
    auto fw = EncryptedFirmware::try_from(bytes);
    if (!fw) {
        return;
    }
    // What was read is written back unchanged, and the two shares are the payload.
    if (fw->to_bytes() != bytes ||
        fw->image1_bytes().size() + fw->image2_bytes().size() != bytes.size() - 32) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> bytes(data, data + size);
    check(bytes);
    if (size >= 32) {
        const auto payload = static_cast<uint32_t>(size - 32);
        const auto crc = static_cast<uint32_t>(::crc32_z(0L, data + 32, size - 32));
        for (int i = 0; i < 4; ++i) {
            bytes[20 + i] = static_cast<uint8_t>(payload >> (8 * i));
            bytes[24 + i] = static_cast<uint8_t>(crc >> (8 * i));
        }
        check(bytes);
    }
    return 0;
}
