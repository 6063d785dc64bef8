// Loading and checking firmware files: the container (header, length and
// CRC-32 of the payload) and the plain image set (reading the three images
// and recomputing both integrity words), from memory and from disk.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "tava/firmware/decrypted.hpp"
#include "tava/firmware/encrypted.hpp"
#include "tava_fwmaker/maker.hpp"

namespace {

// Full size: image 2 of 30720 bytes. 128 KiB: an image 2 that makes the
// image set 131072 bytes long.
tava_fwmaker::ImageSetOptions options_of(int64_t kib128) {
    tava_fwmaker::ImageSetOptions options;
    if (kib128 != 0) {
        options.image2_size = 131072 - tava_fwmaker::kBootSize - tava_fwmaker::kImage1Size;
    }
    return options;
}

void BM_ContainerCheck(benchmark::State& state) {
    const auto bytes = *tava_fwmaker::make_container(options_of(state.range(0)));
    for (auto _ : state) {
        auto fw = tava::firmware::encrypted::EncryptedFirmware::try_from(bytes);
        benchmark::DoNotOptimize(fw);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
    state.SetLabel(std::to_string(bytes.size()) + " bytes");
}
BENCHMARK(BM_ContainerCheck)->Arg(0)->Arg(1);

void BM_ImageSetLoadAndVerify(benchmark::State& state) {
    const auto bytes = tava_fwmaker::make_image_set(options_of(state.range(0)));
    for (auto _ : state) {
        auto fw = tava::firmware::decrypted::DecryptedFirmware::try_from(bytes);
        auto ok = fw->verify();
        benchmark::DoNotOptimize(ok);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
    state.SetLabel(std::to_string(bytes.size()) + " bytes");
}
BENCHMARK(BM_ImageSetLoadAndVerify)->Arg(0)->Arg(1);

// From disk, through the loader (the container first, then the image set).
void BM_LoadFirmwareFile(benchmark::State& state) {
    const auto options = options_of(0);
    const auto bytes = state.range(0) == 0 ? *tava_fwmaker::make_container(options)
                                           : tava_fwmaker::make_image_set(options);
    const auto path = std::filesystem::temp_directory_path() / "tava-fw-bench.fw";
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
    }
    for (auto _ : state) {
        auto fw = tava::firmware::load_firmware_file(path);
        benchmark::DoNotOptimize(fw);
    }
    std::filesystem::remove(path);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
    state.SetLabel(state.range(0) == 0 ? "container" : "image set");
}
BENCHMARK(BM_LoadFirmwareFile)->Arg(0)->Arg(1);

}  // namespace
