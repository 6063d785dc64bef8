/*
 * Turns environment variables into a simulated machine and makes it the process's own.
 * options_from reads TAVA_SIM_UNIT, TAVA_SIM_HOME (or HOME), TAVA_SIM_TIME_SCALE and
 * TAVA_SIM_FAULT into Options and rejects any value it cannot understand. build assembles a
 * Machine with known folders under the home, the host program and explorer, canned registry, WMI
 * and network rows, an ordinary monitor, a HID bus, a scaled clock and the chosen unit. install
 * hands the clock, machine and bus to their seams and keeps them alive, and
 * install_from_environment chains all three steps, ending the process with code 2 on failure.
 */
#include "emulator/default_machine.hpp"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "platform/sim/canned.hpp"
#include "platform/sim/host.hpp"
#include "platform/sim/table_endpoint.hpp"
#include "tava_fwmaker/maker.hpp"

namespace emulator::default_machine {

namespace {

// Kept equal to the default in Options, so an unset TAVA_SIM_TIME_SCALE gives the same scale
// either way.
constexpr double kDefaultTimeScale = 30.0;

// Lowers ASCII letters only; every other byte, including UTF-8 sequences, is copied unchanged.
std::string lower(std::string_view text) {
    std::string out(text);
    for (auto& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

/// The name a program is started by: its file name in lower case, without
/// ".exe" (how the machine's program table is keyed).
std::string program_name(const std::filesystem::path& executable) {
    std::string name = lower(executable.filename().string());
    // The length check keeps a name that is exactly ".exe"; for example, "Tava.EXE" becomes
    // "tava.exe" and then "tava".
    if (name.size() > 4 && name.ends_with(".exe")) {
        name.resize(name.size() - 4);
    }
    return name;
}

/// An ordinary office monitor at (0, 0) with DDC/CI (brightness and
/// contrast).
platform::sim::MonitorSetup ordinary_monitor() {
    // Placed at the desktop origin; an HDMI or mDP unit is placed to its right, at 1920 to 3840.
    platform::sim::MonitorSetup m;
    m.hardware_id = "GSM5B08";
    m.desktop = {0, 0, 1920, 1080};
    m.registry = {platform::sim::edid_value(
        platform::sim::make_edid("GSM", 0x5B08, 1111, "LG FHD", 1920, 1080, 509, 286))};
    m.container_id = platform::sim::container_id(0x40);
    // The capability string lists only codes 0x10 and 0x12, and those are the two codes the table
    // is given values for below.
    auto ddc = std::make_shared<platform::sim::TableEndpoint>(
        "(prot(monitor)type(lcd)vcp(10 12)mccs_ver(2.2))");
    ddc->set_value(0x10, {1, 70, 100});
    ddc->set_value(0x12, {1, 50, 100});
    m.physical.push_back(std::move(ddc));
    return m;
}

/// explorer: opens a folder for the user; here it says which on stderr.
platform::sim::Program explorer_program() {
    // Joins argv from index 1 with single spaces, so argv {"explorer.exe", "C:\\logs"} prints
    // "explorer: C:\\logs".
    return [](platform::sim::ProgramRun& run) -> platform::DWORD {
        std::string path;
        for (size_t i = 1; i < run.argv.size(); ++i) {
            path += (i > 1 ? " " : "") + run.argv[i];
        }
        fmt::print(stderr, "explorer: {}\n", path);
        std::fflush(stderr);
        return 0;
    };
}

}  // namespace

Environment process_environment() {
    return [](std::string_view name) -> std::optional<std::string> {
        // The value is copied into a std::string at once, because the pointer getenv returns may
        // be invalidated by a later change to the environment.
        const char* value = std::getenv(std::string(name).c_str());
        if (value == nullptr) {
            return std::nullopt;
        }
        return std::string(value);
    };
}

[[nodiscard]] std::expected<Options, std::string> options_from(const Environment& env) {
    Options options;
    // An empty value counts as unset and leaves the default, Hdmi. Matching ignores case, so
    // "USBC" selects Usbc, while the error quotes the value as given.
    if (auto unit = env("TAVA_SIM_UNIT"); unit && !unit->empty()) {
        const std::string u = lower(*unit);
        if (u == "hdmi") {
            options.unit = UnitChoice::Hdmi;
        } else if (u == "mdp") {
            options.unit = UnitChoice::Mdp;
        } else if (u == "usbc") {
            options.unit = UnitChoice::Usbc;
        } else if (u == "none") {
            options.unit = UnitChoice::None;
        } else {
            return std::unexpected(
                fmt::format("TAVA_SIM_UNIT is \"{}\": hdmi, mdp, usbc or none", *unit));
        }
    }
    // TAVA_SIM_HOME wins over HOME; with HOME=/h the home becomes
    // /h/.local/state/tava-updater-sim, and when neither is set the whole result is an error.
    if (auto home = env("TAVA_SIM_HOME"); home && !home->empty()) {
        options.home = *home;
    } else if (auto user_home = env("HOME"); user_home && !user_home->empty()) {
        options.home = std::filesystem::path(*user_home) / ".local" / "state" / "tava-updater-sim";
    } else {
        return std::unexpected(std::string("neither TAVA_SIM_HOME nor HOME is set"));
    }
    options.time_scale = kDefaultTimeScale;
    if (auto scale = env("TAVA_SIM_TIME_SCALE"); scale && !scale->empty()) {
        double value = 0;
        // The number must use the whole string: "30x" fails the end check, "inf" parses but fails
        // isfinite, and "0" and "-3" fail the positive test.
        auto [end, ec] = std::from_chars(scale->data(), scale->data() + scale->size(), value);
        if (ec != std::errc() || end != scale->data() + scale->size() || !std::isfinite(value) ||
            value <= 0) {
            return std::unexpected(
                fmt::format("TAVA_SIM_TIME_SCALE is \"{}\": a positive number", *scale));
        }
        options.time_scale = value;
    }
    // refuse_write is the only fault name accepted; any other non-empty value is an error.
    if (auto fault = env("TAVA_SIM_FAULT"); fault && !fault->empty()) {
        if (lower(*fault) != "refuse_write") {
            return std::unexpected(fmt::format("TAVA_SIM_FAULT is \"{}\": refuse_write", *fault));
        }
        options.refuse_write = true;
    }
    return options;
}

DefaultMachine build(const Options& options, const std::filesystem::path& executable) {
    using platform::sim::KnownFolder;
    DefaultMachine d;
    d.machine = std::make_shared<platform::sim::Machine>();
    auto& m = *d.machine;
    // The machine's own temporary root holds nothing of this machine: its
    // folders live under the home, which outlives the process.
    m.folders().remove_root();
    m.folders().set_known_folder(KnownFolder::Profile, options.home);
    m.folders().set_known_folder(KnownFolder::LocalAppData, options.home / "AppData" / "Local");
    m.folders().set_known_folder(KnownFolder::RoamingAppData, options.home / "AppData" / "Roaming");
    // Errors are dropped through ec, and folders that already exist from an earlier run are left
    // as they are.
    for (auto which :
         {KnownFolder::Profile, KnownFolder::LocalAppData, KnownFolder::RoamingAppData}) {
        std::error_code ec;
        std::filesystem::create_directories(*m.folders().known_folder(which), ec);
    }

    m.folders().set_executable_path(executable);
    // Keyed by the lowered name without ".exe", so starting the program by name runs the real host
    // executable as a new process.
    m.programs().add_host(program_name(executable), executable);
    m.programs().add("explorer", explorer_program());

    platform::sim::windows10_registry(m);
    platform::sim::wmi_schema(m);
    platform::sim::workstation_wmi(m);
    platform::sim::typical_network(m);
    m.displays().add_monitor(ordinary_monitor());

    d.hid_bus = std::make_shared<platform::sim::HidBus>();
    // The clock is created here but takes effect only once install sets it.
    d.clock = std::make_shared<common::ScaledClock>(options.time_scale);

    // The units run the emulator's default images (1.4.1.100), older than
    // the firmware the program ships; DDC/CI units take the encrypted files
    // the firmware maker writes.
    switch (options.unit) {
        case UnitChoice::Hdmi:
        case UnitChoice::Mdp: {
            TavaConfig config;
            config.kind =
                options.unit == UnitChoice::Hdmi ? UnitKind::Hdmi : UnitKind::MiniDisplayPort;
            config.firmware_key = tava_fwmaker::kTestKey;
            config.monitor.desktop = {1920, 0, 3840, 1080};
            config.monitor.container_id = platform::sim::container_id(0x50);
            d.ddc_unit = std::make_shared<Tava>(config);
            // Plugging a DDC/CI unit into the machine gives it a monitor of its own next to the
            // ordinary one.
            d.ddc_unit->plug(d.machine);
            if (options.refuse_write) {
                d.ddc_unit->refuse_write(0xE5, 100);  // a data word of the third page
            }
            break;
        }
        case UnitChoice::Usbc:
            d.usbc_unit = std::make_shared<UsbcTava>();
            // The USB-C unit joins the HID bus as well as the machine.
            d.usbc_unit->plug(d.hid_bus, d.machine);
            if (options.refuse_write) {
                d.usbc_unit->fail_report(200);  // a row partway through the image
            }
            break;
        case UnitChoice::None:
            break;
    }
    return d;
}

void install(DefaultMachine machine) {
    common::set_clock(machine.clock);
    platform::sim::Machine::install(machine.machine);
    platform::sim::HidBus::install(machine.hid_bus);
    // Kept for the process's life: threads that are never joined (the
    // display listener, the device manager) use them until the end.
    new DefaultMachine(std::move(machine));
}

void install_from_environment() {
    auto options = options_from(process_environment());
    if (!options) {
        fmt::print(stderr, "simulated machine: {}\n", options.error());
        std::fflush(stderr);
        // _Exit skips atexit handlers and static destructors. This runs during static
        // initialisation of the executable, and because _Exit does not flush stdio, the message is
        // flushed first.
        std::_Exit(2);
    }
    // Empty when the host cannot name the running executable; the machine cannot be built without
    // it.
    auto executable = platform::sim::host_executable();
    if (!executable) {
        std::fputs("simulated machine: the running executable cannot be named\n", stderr);
        std::fflush(stderr);
        std::_Exit(2);
    }
    install(build(*options, *executable));
}

}  // namespace emulator::default_machine
