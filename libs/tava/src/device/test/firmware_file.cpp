// Finding the firmware files on disk and choosing the one to install.

#include "tava/device/test/firmware_file.hpp"

#include <algorithm>
#include <iterator>
#include <string>
#include <system_error>
#include <tuple>

#include "common/debug.hpp"
#include "common/file.hpp"
#include "common/utf.hpp"
#include "platform/libloaderapi.hpp"
#include "platform/scoped_handle.hpp"
#include "platform/shell.hpp"
#include "quorv_logger/log.hpp"

namespace tava::device::test {

namespace {

constexpr std::string_view kLogTarget = "tava::device::test";

constexpr std::string_view kUnknownUnit = "No firmware found, unknown tava unit";
constexpr std::string_view kNoFirmware = "No firmware found";
/// The length of a firmware file's ending (".fw"), cut without a look.
constexpr size_t kEndingChars = 3;

std::optional<std::string_view> prefix_of(UnitType unit_type) {
    switch (unit_type) {
        case UnitType::Usbc:
            return "tava-usbc-";
        case UnitType::MiniDisplayPort:
            return "tava-mdp-";
        case UnitType::Hdmi:
            return "tava-hdmi-";
        case UnitType::Unknown:
            break;
    }
    return std::nullopt;
}

common::IoError not_found(std::string_view message) {
    return common::IoError::custom(common::IoErrorKind::NotFound, std::string(message));
}

// A path from UTF-8 text, the same on every platform (a narrow string would
// be read in the ANSI code page on Windows).
/// The path as text for a log line, invalid sequences replaced.
std::string display_path(const std::filesystem::path& path) {
    return common::utf8_lossy(common::path_to_utf8(path));
}

/// The running executable's path; an empty path when it cannot be had.
std::filesystem::path executable_path() {
    auto path = common::read_growing_utf16([](char16_t* buffer, uint32_t size) {
        return platform::GetModuleFileNameW(nullptr, buffer, size);
    });
    return path ? common::utf8_to_path(common::utf16_to_utf8(*path)) : std::filesystem::path();
}

/// The local application-data folder; an empty path when it cannot be had.
std::filesystem::path local_app_data() {
    platform::ScopedCoMem<char16_t> path;
    platform::HRESULT hr = platform::SHGetKnownFolderPath(
        platform::kFolderidLocalappdata, platform::kKfFlagDefault, nullptr, path.put());
    if (platform::failed(hr) || !path) {
        return {};
    }
    return common::utf8_to_path(common::utf16_to_utf8(path.get()));
}

/// The text without its last `n` characters (UTF-8 code points); none when
/// it has fewer than `n`.
std::optional<std::string_view> drop_last_chars(std::string_view text, size_t n) {
    size_t end = text.size();
    for (size_t i = 0; i < n; ++i) {
        if (end == 0) {
            return std::nullopt;
        }
        --end;
        while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
            --end;
        }
    }
    return text.substr(0, end);
}

/// The version text of a file name: what follows the prefix, without the
/// ending; none for a name without the prefix or too short to have one.
std::optional<std::string_view> version_text(std::string_view file_name, std::string_view prefix) {
    if (!file_name.starts_with(prefix)) {
        return std::nullopt;
    }
    return drop_last_chars(file_name.substr(prefix.size()), kEndingChars);
}

bool newer(const FirmwareVersion& a, const FirmwareVersion& b) {
    return std::tie(a.major, a.minor, a.revision, a.build) >
           std::tie(b.major, b.minor, b.revision, b.build);
}

}  // namespace

std::optional<FirmwareFile> firmware_file_from_entry(
    const std::expected<std::filesystem::directory_entry, common::IoError>& entry,
    std::string_view prefix) {
    if (!entry) {
        LOG_ERROR("Error reading fw path: {}", common::debug_string(entry.error()));
        return std::nullopt;
    }
    const std::filesystem::path& path = entry->path();
    std::string file_name = common::utf8_lossy(common::path_to_utf8(path.filename()));
    std::error_code ec;
    std::optional<std::string_view> text;
    if (file_name.starts_with(prefix) && entry->is_regular_file(ec)) {
        text = version_text(file_name, prefix);
    }
    if (!text) {
        LOG_DEBUG("Skipping {} fw file", display_path(path));
        return std::nullopt;
    }
    LOG_TRACE("VALID({}): {}", *text, display_path(path));
    auto version = FirmwareVersion::from_file_name(*text);
    if (!version) {
        LOG_WARN("Failed to parse version of fw file");
        return std::nullopt;
    }
    return FirmwareFile{path, *version};
}

ExpectedVersion ExpectedVersion::of_image(const std::array<uint32_t, 4>& version,
                                          IdentityForm form) {
    // Major and minor share one byte of the USB-C form, build has two.
    const bool usbc = form == IdentityForm::Usbc;
    const uint32_t nibble_or_byte = usbc ? 0x0F : 0xFF;
    const uint32_t build_mask = usbc ? 0xFFFF : 0xFFFFFFFF;
    return ExpectedVersion{static_cast<uint8_t>(version[0] & nibble_or_byte),
                           static_cast<uint8_t>(version[1] & nibble_or_byte),
                           static_cast<uint8_t>(version[2] & 0xFF), version[3] & build_mask};
}

ExpectedVersion ExpectedVersion::of_file_name(const FirmwareFile& file, UnitType unit_type) {
    const FirmwareVersion& named = file.version;
    const IdentityForm form = unit_type == UnitType::Usbc ? IdentityForm::Usbc : IdentityForm::Ddc;
    ExpectedVersion expected =
        of_image({named.major, named.minor, named.revision, named.build}, form);
    // Where the name reads again, its build counts only if it gives one; a
    // file renamed without the prefix keeps the build it was found with.
    const auto prefix = prefix_of(unit_type);
    const std::string file_name = common::utf8_lossy(common::path_to_utf8(file.path.filename()));
    const auto text = prefix ? version_text(file_name, *prefix) : std::nullopt;
    if (text && !FirmwareVersion::file_name_gives_build(*text)) {
        expected.build.reset();
    }
    return expected;
}

bool ExpectedVersion::is_run_by(const FirmwareVersion& running) const {
    return std::tie(running.major, running.minor, running.revision) ==
               std::tie(major, minor, revision) &&
           (!build || running.build == *build);
}

[[nodiscard]] std::expected<std::vector<FirmwareFile>, common::IoError> search_firmware_dir(
    const std::filesystem::path& dir, UnitType unit_type) {
    auto prefix = prefix_of(unit_type);
    if (!prefix) {
        return std::unexpected(not_found(kUnknownUnit));
    }
    LOG_TRACE("Searching {}", display_path(dir));
    std::error_code ec;
    std::filesystem::directory_iterator it(dir, ec);
    if (ec) {
        return std::unexpected(common::io_error_from(ec));
    }
    std::vector<std::filesystem::directory_entry> entries;
    std::optional<common::IoError> listing_error;
    for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
        if (ec) {
            break;
        }
        entries.push_back(*it);
    }
    if (ec) {  // the listing broke off: the entry it could not read
        listing_error = common::io_error_from(ec);
    }
    // File-name order, so that files of equal version come in the same order
    // on every machine whatever order the file system lists them in.
    std::vector<std::pair<std::u16string, size_t>> order;
    order.reserve(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        order.emplace_back(common::utf8_to_utf16(common::utf8_lossy(
                               common::path_to_utf8(entries[i].path().filename()))),
                           i);
    }
    std::sort(order.begin(), order.end());

    std::vector<FirmwareFile> files;
    for (const auto& [name, i] : order) {
        if (auto file = firmware_file_from_entry(entries[i], *prefix)) {
            files.push_back(std::move(*file));
        }
    }
    if (listing_error) {
        firmware_file_from_entry(std::unexpected(*listing_error), *prefix);
    }
    return files;
}

std::vector<FirmwareFile> find_firmware_files(UnitType unit_type) {
    const std::filesystem::path exe_dir =
        executable_path().parent_path() / "resources" / "firmware";
    const std::filesystem::path local_dir = local_app_data() / "Quorvane" / "firmware";

    std::vector<FirmwareFile> files;
    if (auto found = search_firmware_dir(exe_dir, unit_type)) {
        files = std::move(*found);
    } else {
        LOG_WARN("Failed to find FW files alongside exe: {}", common::debug_string(found.error()));
    }
    if (auto found = search_firmware_dir(local_dir, unit_type)) {
        files.insert(files.end(), std::make_move_iterator(found->begin()),
                     std::make_move_iterator(found->end()));
    } else {
        LOG_WARN("Failed to find FW files in local data dir: {}",
                 common::debug_string(found.error()));
    }
    std::stable_sort(files.begin(), files.end(), [](const FirmwareFile& a, const FirmwareFile& b) {
        return newer(a.version, b.version);
    });
    return files;
}

[[nodiscard]] std::expected<FirmwareFile, common::IoError> select_firmware_file(
    UnitType unit_type) {
    auto prefix = prefix_of(unit_type);
    if (!prefix) {
        return std::unexpected(not_found(kUnknownUnit));
    }
    LOG_TRACE("Searching for {}*.fw", *prefix);
    std::vector<FirmwareFile> files = find_firmware_files(unit_type);
    LOG_TRACE("Found FW files: {}", common::debug_string(files));
    if (files.empty()) {
        return std::unexpected(not_found(kNoFirmware));
    }
    LOG_INFO("Selected {} fw file to use", display_path(files.front().path));
    return std::move(files.front());
}

}  // namespace tava::device::test
