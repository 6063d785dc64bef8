// Writes the seed inputs of one fuzz target: valid inputs of each kind the
// target reads, made by the project's own code (the firmware maker, the EDID
// builder, the emulated units), so that the fuzzer starts from inputs that
// reach deep into the readers and the seeds follow the formats as they
// change. The build runs it once per target; the folder is emptied first.
//
//   tava-fuzz-seeds <folder> <kind>...
//
// Kinds: firmware, edid, capabilities, device_info, slot_record,
// birth_certificate.

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "edid/edid.hpp"
#include "emulator/tava.hpp"
#include "emulator/usbc.hpp"
#include "tava_fwmaker/maker.hpp"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

class Writer {
public:
    explicit Writer(fs::path folder) : folder_(std::move(folder)) {}

    void bytes(const std::string& name, std::span<const uint8_t> data) {
        std::ofstream out(folder_ / name, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data.data()),
                  static_cast<std::streamsize>(data.size()));
        out.close();
        if (!out) {
            fail("cannot write " + (folder_ / name).string());
        }
    }
    void text(const std::string& name, std::string_view data) {
        bytes(name, std::span(reinterpret_cast<const uint8_t*>(data.data()), data.size()));
    }
    const fs::path& folder() const { return folder_; }
    bool failed() const { return failed_; }
    void fail(const std::string& message) {
        std::fprintf(stderr, "tava-fuzz-seeds: %s\n", message.c_str());
        failed_ = true;
    }

private:
    fs::path folder_;
    bool failed_ = false;
};

// Every kind of firmware file the maker writes: the HDMI and mDP image sets,
// plain and as the encrypted container, and the USB-C raw flash image.
void firmware(Writer& w) {
    using tava_fwmaker::Kind;
    const tava_fwmaker::Version version{1, 4, 2, 107};
    for (bool plain : {true, false}) {
        for (Kind kind : {Kind::Hdmi, Kind::Mdp, Kind::Usbc}) {
            if (kind == Kind::Usbc && !plain) {
                continue;  // the USB-C image has one form only
            }
            auto path = tava_fwmaker::write_firmware_file(
                w.folder() / (plain ? "plain" : "encrypted"), kind, version, plain);
            if (!path) {
                w.fail(path.error().message());
            }
        }
    }
    // An image set whose image 2 is shorter than the usual area.
    tava_fwmaker::ImageSetOptions short_image2;
    short_image2.kind = Kind::Mdp;
    short_image2.version = {2, 0, 1, 3};
    short_image2.image2_size = 4096;
    short_image2.seed = 7;
    w.bytes("short-image2.bin", tava_fwmaker::make_image_set(short_image2));
    if (auto container = tava_fwmaker::make_container(short_image2)) {
        w.bytes("short-image2.fw", *container);
    } else {
        w.fail("the short container could not be made");
    }
}

// The Tava's own EDIDs as the emulated units present them, and ordinary
// monitors' EDIDs from the EDID builder; each also as its first block alone.
void edids(Writer& w) {
    std::map<std::string, Bytes> edids;
    edids["tava-hdmi"] = emulator::Tava().edid();
    {
        emulator::TavaConfig config;
        config.kind = emulator::UnitKind::MiniDisplayPort;
        config.presentation.name = "Tava Kelp mDP";
        config.presentation.screen = emulator::Screen{600, 340, 2560, 1440, 60};
        edids["tava-mdp-screen"] = emulator::Tava(config).edid();
    }
    edids["tava-usbc"] = emulator::default_usbc_edid();

    struct Monitor {
        const char* file;
        edid::VendorInfo vendor;
        const char* name;
        uint16_t width, height, width_mm, height_mm;
        double refresh;
    };
    const Monitor monitors[] = {
        {"gsm-2560x1440",
         {"GSM", 0x5B08, 0x0001E240, 20, 2021},
         "LG ULTRAGEAR",
         2560,
         1440,
         597,
         336,
         144.0},
        {"acr-1920x1080",
         {"ACR", 0x0A1B, 0x12345678, 1, 2019},
         "Acer KG241",
         1920,
         1080,
         531,
         299,
         60.0},
        {"boe-panel", {"BOE", 0x0867, 0, 0, 2020}, "", 1920, 1080, 344, 194, 60.0},
        {"del-3840x2160",
         {"DEL", 0xA0F5, 0x4C4F4E47, 52, 2022},
         "DELL U2720Q",
         3840,
         2160,
         597,
         336,
         59.94},
    };
    for (const auto& m : monitors) {
        auto e = edid::EDID::new_default();
        e.set_vendor_info(m.vendor);
        if (*m.name != '\0') {
            e.set_name(m.name);
        }
        e.set_preferred_timing(m.width, m.height, m.width_mm, m.height_mm, m.refresh);
        edids[m.file] = e.raw_bytes();
    }
    edids["blank"] = edid::EDID().raw_bytes();

    for (const auto& [name, bytes] : edids) {
        w.bytes(name + ".bin", bytes);
        if (bytes.size() > edid::kBlockSize) {
            w.bytes(name + "-block0.bin",
                    std::span(bytes).first(static_cast<size_t>(edid::kBlockSize)));
        }
    }
}

// The emulated unit's capability string and a few as monitors of several
// makers give them.
void capabilities(Writer& w) {
    if (const auto& caps = emulator::TavaConfig().capabilities) {
        w.text("tava.txt", *caps);
    }
    w.text("office-monitor.txt",
           "(prot(monitor)type(LCD)model(U2720Q)cmds(01 02 03 07 0C E3 F3)vcp(02 04 05 08 10 12 "
           "14(01 04 05 06 08 09 0B 0C) 16 18 1A 52 60(0F 11 1B) AA(01 02 04) AC AE B2 B6 C6 C8 "
           "C9 D6(01 04 05) DC(00 03 05) DF E0 E1 E2(00 1D 01 02 04 0E 12 14 23 24) F0(00 08) F1 "
           "F2 FD)mswhql(1)asset_eep(40)mccs_ver(2.1))");
    w.text("gaming-monitor.txt",
           "(prot(monitor)type(lcd)model(LG)cmds(01 02 03 0C E3 F3)vcp(02 04 05 08 10 12 14(05 06 "
           "08 0B) 16 18 1A 52 60(0F 11 12 13) 62 8D(01 02) D6(01 04) DF F4 F5(00 01 02) F6 F7(42 "
           "44 80 82) F8 FA FD FE)mccs_ver(2.1)mswhql(1))");
    w.text("no-spaces.txt",
           "(prot(monitor)type(lcd)vcp(020410121416181A5260(010F11)AC)mccs_ver(2.2))");
    w.text("mccs3.txt",
           "(prot(monitor)type(LED)model(XG27)cmds(01 02 03 07 0C 4E F3 E3)vcp(02 10 12 14(05 06 "
           "08 0B) 60(11 12 0F 10) 62 6C 6E 70 86(02 05) 87 8D(01 02) AC AE B6 C0 C6 C8 C9 CA(01 "
           "02) CC(02 03 04 05 06 07 08 09 0A 0C 0D 0E 14 16 1E) D6(01 04 05) DF E6 "
           "FF)mccs_ver(3.0))");
    w.text("minimal.txt", "(vcp(10 12)mccs_ver(2.2))");
}

// The device-information record in both wire forms, for units of every kind
// running each image.
void device_info(Writer& w) {
    emulator::TavaConfig hdmi;
    w.bytes("ddc-hdmi-image1.bin", emulator::Tava(hdmi).device_info_bytes());
    emulator::TavaConfig mdp;
    mdp.kind = emulator::UnitKind::MiniDisplayPort;
    mdp.running = emulator::RunningImage::Image2;
    mdp.fw_version = {emulator::Version{2, 0, 0, 1, 0}, emulator::Version{255, 255, 255, ~0u, ~0u}};
    w.bytes("ddc-mdp-image2.bin", emulator::Tava(mdp).device_info_bytes());
    emulator::TavaConfig boot;
    boot.running = emulator::RunningImage::Bootloader;
    w.bytes("ddc-bootloader.bin", emulator::Tava(boot).device_info_bytes());

    w.bytes("usbc-image1.bin", emulator::UsbcTava().device_info_bytes());
    emulator::UsbcConfig usbc;
    usbc.running = emulator::RunningImage::Image2;
    usbc.tava_id = ~0ull;
    w.bytes("usbc-image2.bin", emulator::UsbcTava(usbc).device_info_bytes());
}

// Factory slot records as the units store them: the full-length style of a
// DDC unit and the plain style of a USB-C unit, holding a birth certificate
// or nothing.
void slot_records(Writer& w) {
    const emulator::Tava ddc;
    const emulator::UsbcTava usbc;
    for (uint8_t slot : {0, 1}) {
        w.bytes("ddc-slot" + std::to_string(slot) + ".bin", ddc.slot_record(slot));
        w.bytes("usbc-slot" + std::to_string(slot) + ".bin", usbc.slot_record(slot));
    }
    // A record filling the whole USB-C report, 61 payload bytes.
    Bytes full{61, 0xFF};
    full.resize(63, 0x5A);
    full.push_back(0xFF);
    w.bytes("usbc-full.bin", full);
}

void birth_certificates(Writer& w) {
    const auto& cert = emulator::TavaConfig().birth_certificate;
    w.bytes("emulated.bin", cert);
    // Build and time only: a record cut before its MAC address.
    w.bytes("no-mac.bin", std::span(cert).first(10));
    // Build 42, born one second after the epoch, MAC 01:02:03:04:05:06.
    const std::array<uint8_t, 16> one_second = {0x2A, 0,    0, 0, 0, 0, 0, 0,
                                                0xF0, 0x3F, 1, 2, 3, 4, 5, 6};
    w.bytes("one-second.bin", one_second);
}

}  // namespace

int main(int argc, char** argv) {
    const std::map<std::string_view, std::function<void(Writer&)>> kinds = {
        {"firmware", firmware},         {"edid", edids},
        {"capabilities", capabilities}, {"device_info", device_info},
        {"slot_record", slot_records},  {"birth_certificate", birth_certificates},
    };
    if (argc < 3) {
        std::fprintf(stderr, "usage: tava-fuzz-seeds <folder> <kind>...\n");
        return 2;
    }
    for (int i = 2; i < argc; ++i) {
        if (!kinds.contains(argv[i])) {
            std::fprintf(stderr, "tava-fuzz-seeds: unknown kind %s\n", argv[i]);
            return 2;
        }
    }
    const fs::path folder = argv[1];
    std::error_code ec;
    fs::remove_all(folder, ec);
    fs::create_directories(folder, ec);
    if (ec) {
        std::fprintf(stderr, "tava-fuzz-seeds: cannot create %s: %s\n", folder.c_str(),
                     ec.message().c_str());
        return 1;
    }
    Writer writer(folder);
    for (int i = 2; i < argc; ++i) {
        kinds.at(argv[i])(writer);
    }
    return writer.failed() ? 1 : 0;
}
