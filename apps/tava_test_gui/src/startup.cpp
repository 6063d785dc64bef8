#include "tava_test_gui/startup.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <utility>

#include "common/debug.hpp"
#include "common/file.hpp"
#include "common/utf.hpp"
#include "platform/libloaderapi.hpp"
#include "quorv_identity/bundle_id.hpp"
#include "quorv_identity/project_dirs.hpp"
#include "quorv_logger/app_logger.hpp"
#include "quorv_logger/log.hpp"
#include "tarnel_reporter/glob.hpp"
#include "tava/device/usbc/flash.hpp"
#include "tava/firmware/firmware.hpp"
#include "tava_deployment/settings.hpp"
#include "tava_test_gui/app_info.hpp"
#include "tava_test_gui/crash_reporter.hpp"
#include "tava_test_gui/fatal.hpp"
#include "tava_test_gui/local_crash_reporter.hpp"
#include "tava_test_gui/state.hpp"

namespace tava_test_gui {

namespace {

constexpr std::string_view kLogTarget = "tava_test_gui";

constexpr std::u16string_view kCrashHandlerPath = u"./resources/crashpad_handler.exe";
constexpr std::u16string_view kCrashDatabasePath = u"./resources/.sentry-native";

/// The folder that holds the running executable; empty when its path cannot
/// be had, so that what lies "beside it" is looked for relative to the
/// current folder.
std::filesystem::path executable_folder() {
    auto path = common::read_growing_utf16([](char16_t* buffer, uint32_t size) {
        return platform::GetModuleFileNameW(nullptr, buffer, size);
    });
    return path ? common::utf8_to_path(common::utf16_to_utf8(*path)).parent_path()
                : std::filesystem::path();
}

/// One number of a version: decimal digits (a leading "+" allowed) up to 255.
std::optional<uint8_t> parse_u8(std::string_view text) {
    if (text.starts_with('+')) {
        text.remove_prefix(1);
    }
    if (text.empty() ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    unsigned value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value > 255) {
        return std::nullopt;
    }
    return static_cast<uint8_t>(value);
}

/// The crash reporter, before anything else. The process's reporter
/// is the one installed already (a test's), else this platform's provider.
/// A failure to start is not reported anywhere (there is no log yet): the
/// program goes on without crash reporting, and no tag is set.
std::shared_ptr<CrashReporter> start_crash_reporting() {
    auto reporter = CrashReporter::current();
    if (!reporter) {
        reporter = LocalCrashReporter::create();
        CrashReporter::install(reporter);
    }
    reporter->install_handler();
    reporter->create_options();
    reporter->set_dsn(tava_deployment::current()->crash_dsn);
    reporter->set_release(kAppVersion);
    reporter->set_handler_path(kCrashHandlerPath);
    reporter->set_database_path(kCrashDatabasePath);
    if (reporter->start() == 0) {
        reporter->set_tag("app_name", kAppDisplayName);
        reporter->set_tag("locale", "English");
    }
    return reporter;
}

/// The log folder (local application data / organization / application) and
/// the logger, started.
quorv_logger::AppLogger start_logging(const quorv_identity::BundleID& bundle) {
    using quorv_logger::LevelFilter;
    auto local = quorv_identity::known_folder(quorv_identity::KnownFolder::LocalAppData);
    if (!local) {
        fatal_error("Could not find log directory");
    }
    const auto log_dir = *local / common::utf8_to_path(bundle.organization()) /
                         common::utf8_to_path(bundle.application());
    quorv_logger::AppLogger logger(LevelFilter::Warn, log_dir, std::string(kAppBundleName));
    logger.module("tava", LevelFilter::Debug)
        .module("tava_setup", LevelFilter::Debug)
        .module("quorv_monitor", LevelFilter::Info)
        .module("tava_test_gui", LevelFilter::Debug);
    if (auto started = logger.start(); !started) {
        fatal_error(started.error().message());
    }
    return logger;
}

/// The shared firmware folder (local application data / "Quorvane" /
/// "firmware"), made with its parents.
std::filesystem::path make_shared_firmware_folder() {
    auto local = quorv_identity::known_folder(quorv_identity::KnownFolder::LocalAppData);
    if (!local) {
        fatal_error("Could not find the local application data folder for the firmware copies");
    }
    auto folder = *local / "Quorvane" / "firmware";
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        fatal_error(fmt::format("Could not create the firmware folder {}: {}",
                                common::path_to_utf8(folder), common::io_error_from(ec).message()));
    }
    return folder;
}

/// Copies a shipped firmware file: only a regular file no larger than any
/// firmware file is read, and the copy replaces the old one whole.
[[nodiscard]] std::expected<void, common::IoError> copy_firmware(
    const std::filesystem::path& source, const std::filesystem::path& destination) {
    constexpr uint64_t kMaxFirmwareFile =
        std::max<uint64_t>(tava::firmware::kMaxFileSize, tava::device::usbc::flash::kTotalSize);
    auto bytes = common::read_regular_file(source, kMaxFirmwareFile);
    if (!bytes) {
        return std::unexpected(std::move(bytes.error().error));
    }
    const std::span<const uint8_t> parts[] = {*bytes};
    if (auto saved = common::save_file_atomically(destination, parts); !saved) {
        return std::unexpected(std::move(saved.error().error));
    }
    return {};
}

/// The first shipped file of each kind, its version and its
/// copy into the shared folder.
app::FirmwareVersions take_shipped_firmware(const std::filesystem::path& shared_folder,
                                            const ProgramWindow& window) {
    app::FirmwareVersions versions;
    const auto resources = executable_folder() / "resources" / "firmware";
    std::error_code ec;
    auto status = std::filesystem::status(resources, ec);
    if (ec || !std::filesystem::exists(status)) {
        LOG_ERROR("Local resource path does not exists");
        window.error_box("Error", "The \"resources\" folder was not found next to the executable.");
        return versions;
    }
    const std::pair<std::string_view, app::ShippedVersion*> kinds[] = {
        {"hdmi", &versions.hdmi}, {"mdp", &versions.mdp}, {"usbc", &versions.usbc}};
    for (const auto& [kind, version] : kinds) {
        // The matcher takes the folder part literally and lists the matches
        // in file-name order; the first one is shipped, whatever its version.
        auto matches = tarnel_reporter::glob::glob_files(common::path_to_utf8(resources) +
                                                         "/tava-" + std::string(kind) + "-*.fw");
        if (matches.empty() || !matches.front()) {
            LOG_WARN("Firmware file with name {} was not found in resource folder.", kind);
            continue;
        }
        const std::filesystem::path& source = *matches.front();
        *version = parse_firmware_version(common::path_to_utf8(source.filename()));
        const auto destination = shared_folder / ("tava-" + std::string(kind) + ".fw");
        if (auto copied = copy_firmware(source, destination); !copied) {
            LOG_ERROR("Failed to copy new firmware from {} to {}: {}", common::path_to_utf8(source),
                      common::path_to_utf8(destination), copied.error().message());
        } else {
            LOG_INFO("Copying {} to {}", common::path_to_utf8(source),
                     common::path_to_utf8(destination));
        }
    }
    return versions;
}

/// The state with the saved details, and the device-manager
/// thread when they are complete.
app::AppState make_state(const app::FirmwareVersions& versions) {
    app::AppState state;
    state.firmware_versions = versions;
    if (auto saved = state::load_saved_state(); !saved) {
        LOG_ERROR("Failed to load user details from disk: {}", saved.error().name());
    } else if (saved->user_details.complete()) {
        state.user_details = std::move(saved->user_details);
    }
    if (state.user_details.complete() && state.connection_status == app::ConnectionStatus::Ok) {
        state::set_crash_reporter_user(state.user_details);
        state.start_device_manager();
        state.screen = app::Screen::Waiting;
    }
    return state;
}

}  // namespace

std::array<uint8_t, 4> parse_firmware_version(std::string_view file_name) {
    std::string_view text = file_name;
    if (auto dash = text.rfind('-'); dash != std::string_view::npos) {
        text.remove_prefix(dash + 1);
    }
    text = text.substr(0, text.find('.'));
    // The fields in order; after the last one every further field is missing.
    std::array<uint8_t, 4> version{};
    bool more = true;
    for (auto& number : version) {
        if (!more) {
            number = 3;
            continue;
        }
        const auto underscore = text.find('_');
        number = parse_u8(text.substr(0, underscore)).value_or(4);
        more = underscore != std::string_view::npos;
        if (more) {
            text.remove_prefix(underscore + 1);
        }
    }
    return version;
}

int run_program(const ProgramWindow& window) {
    auto reporter = start_crash_reporting();

    std::optional<quorv_identity::BundleID> bundle(std::in_place, std::string(kAppBundleName));
    quorv_logger::AppLogger logger = start_logging(*bundle);
    LOG_INFO("App: {} v{}", kAppDisplayName, kAppVersion);

    const auto shared_folder = make_shared_firmware_folder();
    const app::FirmwareVersions versions = take_shipped_firmware(shared_folder, window);
    LOG_INFO("{}", common::debug_string(versions));

    // The window owns the state from here on; when it returns, the state is
    // gone, and with it the command channel to the device-manager thread,
    // which ends at its next look at it (it is not joined).
    window.run(make_state(versions));

    logger.shutdown();
    bundle.reset();
    reporter->close();
    return 0;
}

}  // namespace tava_test_gui
