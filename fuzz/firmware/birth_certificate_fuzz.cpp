// The birth-certificate reader on any bytes.

#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "common/debug.hpp"
#include "tava/device/birth_certificate.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An exact copy, so that a read past the input is caught.
    const std::vector<uint8_t> bytes(data, data + size);
    auto cert = tava::device::birth_certificate::BirthCertificate::from_bytes(bytes);
    if (cert.has_value() != (size >= 10) ||
        (cert && cert->mac_address.has_value() != (size >= 16))) {
        std::abort();
    }
    if (cert) {
        (void)common::debug_string(*cert);
    }
    return 0;
}
