// Arbitrary bytes through both DeviceInfo readers (the DDC block and the
// USB-C feature report), then the texts of whatever was read. A reader must
// either give a record or the end-of-input packet error. The log records are
// captured so that their texts are built too.

#include <cstddef>
#include <cstdint>
#include <span>

#include "common/debug.hpp"
#include "common/io_error.hpp"
#include "quorv_logger/capture.hpp"
#include "tava/device/info.hpp"

namespace {

void check(const std::expected<tava::device::DeviceInfo, tava::device::TavaDeviceError>& r,
           size_t size, size_t needed) {
    if (r) {
        if (size < needed) {
            __builtin_trap();
        }
        (void)common::debug_string(*r);
        (void)common::debug_pretty(*r);
        for (const auto& v : r->fw_versions) {
            (void)v.to_string();
        }
        (void)r->bootloader_version.to_string();
        if (r->fw_version(2).has_value()) {
            __builtin_trap();
        }
        return;
    }
    const auto* io = r.error().io_error();
    if (size >= needed || io == nullptr || io->kind() != common::IoErrorKind::UnexpectedEof) {
        __builtin_trap();
    }
    (void)r.error().message();
    (void)common::debug_string(r.error());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static quorv_logger::LogCapture capture;
    capture.clear();
    const std::span<const uint8_t> bytes(data, size);
    check(tava::device::DeviceInfo::from_ddc_bytes(bytes), size, 55);
    const auto usbc = tava::device::DeviceInfo::from_usbc_bytes(bytes);
    check(usbc, size, 52);
    if (usbc && (usbc->tava_id >> 64) != 0) {
        __builtin_trap();
    }
    return 0;
}
