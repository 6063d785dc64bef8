// The loader's decision between the two formats on any bytes.

#include <cstdint>
#include <cstdlib>
#include <span>

#include "tava/firmware/firmware.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto fw = tava::firmware::firmware_from_bytes(std::span(data, size));
    if (fw) {
        (void)(*fw)->version();
        (void)(*fw)->image1_bytes();
        (void)(*fw)->image2_bytes();
    } else if (fw.error().kind() != tava::firmware::FileError::Kind::InvalidFileFormat) {
        std::abort();
    }
    return 0;
}
