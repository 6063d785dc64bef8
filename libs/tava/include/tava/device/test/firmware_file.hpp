#pragma once
// Which firmware file the firmware-update test installs: the newest file
// for the unit's type in the "resources/firmware" folder beside the
// executable or in the maker's "firmware" folder of the local application
// data, named "tava-<kind>-<major>_<minor>_<revision>_<build>.fw".

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/debug.hpp"
#include "common/io_error.hpp"
#include "common/utf.hpp"
#include "tava/device/types.hpp"

namespace tava::device::test {

/// A candidate file and the version read from its name.
struct FirmwareFile {
    std::filesystem::path path;
    FirmwareVersion version;

    bool operator==(const FirmwareFile&) const = default;
    void debug_fmt(common::DebugFormatter& f) const {
        f.debug_struct("FirmwareFile")
            .field("path", common::path_to_utf8(path))
            .field("version", version)
            .finish();
    }
};

/// The file to install for a unit of `unit_type`: the first of
/// `find_firmware_files`. A unit of unknown type searches nothing and gives
/// the error "No firmware found, unknown tava unit"; no candidate gives
/// "No firmware found" (both of kind NotFound).
[[nodiscard]] std::expected<FirmwareFile, common::IoError> select_firmware_file(UnitType unit_type);

/// The form of the identity a unit reports its running version in, and so
/// how much of a version it can say back: a DDC unit's holds major, minor
/// and revision in 8 bits each and the build in 32; a USB-C unit's holds
/// major and minor in 4 bits each, revision in 8 and the build in 16.
enum class IdentityForm : uint8_t { Ddc, Usbc };

/// The version a unit reports once it runs the firmware written into it:
/// each field cut to what its identity form holds, and the build only where
/// it is known. The git hash, which neither a file's name nor its header
/// gives, is never part of it.
struct ExpectedVersion {
    uint8_t major = 0;
    uint8_t minor = 0;
    uint8_t revision = 0;
    std::optional<uint32_t> build;

    /// What a unit reports in `form` once it runs the image of a firmware
    /// file that holds `version` (major, minor, revision, build).
    [[nodiscard]] static ExpectedVersion of_image(const std::array<uint32_t, 4>& version,
                                                  IdentityForm form);
    /// What a unit of `unit_type` reports, in the identity form of its
    /// kind, once it runs `file`, known only by its name: its major, minor
    /// and revision, and its build where the name gives one. A file whose
    /// name does not carry the unit type's prefix is held to the build of
    /// `file.version`.
    [[nodiscard]] static ExpectedVersion of_file_name(const FirmwareFile& file, UnitType unit_type);

    /// Whether a unit that reports `running` runs this version.
    [[nodiscard]] bool is_run_by(const FirmwareVersion& running) const;

    bool operator==(const ExpectedVersion&) const = default;
};

/// Every candidate of both folders, newest first; among equal versions the
/// executable's folder comes first, and within a folder the file-name order
/// decides. A folder that cannot be listed is logged and left out.
std::vector<FirmwareFile> find_firmware_files(UnitType unit_type);

/// The candidates of one folder (not its subfolders), in file-name order
/// (UTF-16 code units, as Windows compares names ordinally), or the error of
/// listing it.
[[nodiscard]] std::expected<std::vector<FirmwareFile>, common::IoError> search_firmware_dir(
    const std::filesystem::path& dir, UnitType unit_type);

/// The candidate of one listing entry, or nothing: an entry the listing
/// could not read, one that is not a regular file, one whose name does not
/// begin with `prefix`, and one whose version does not read are skipped
/// (each with its log line). The name's last three characters (the ending)
/// are cut, whatever they are.
std::optional<FirmwareFile> firmware_file_from_entry(
    const std::expected<std::filesystem::directory_entry, common::IoError>& entry,
    std::string_view prefix);

}  // namespace tava::device::test
