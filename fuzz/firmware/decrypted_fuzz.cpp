// The image-set reader on any bytes; what it accepts is verified, formed
// and encrypted.

#include <cstdint>
#include <cstdlib>
#include <span>

#include "tava/firmware/decrypted.hpp"

using tava::firmware::decrypted::DecryptedFirmware;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto fw = DecryptedFirmware::try_from(std::span(data, size));
    if (!fw) {
        return 0;
    }
    const auto m = fw->meta();
    // The parsed layout must agree with itself. The image 2 end address lies within the input, and
    // boot, image 1 and image 2 each hold exactly their recorded fw_length bytes.
    if (m.img2_end_address > size || fw->boot.bytes.size() != fw->boot.fw_length ||
        fw->image1_bytes().size() != fw->image1.fw_length ||
        fw->image2_bytes().size() != fw->image2.fw_length) {
        std::abort();
    }
    (void)fw->verify();
    (void)fw->version();
    const tava::firmware::AesKey key{};
    // The image set is consumed here, so fw is not read again. The container is only built, never
    // checked.
    auto container = std::move(*fw).encrypt(key);
    (void)container;
    return 0;
}
