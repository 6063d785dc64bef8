#pragma once
// Which firmware file the firmware-update test installs: the newest file
// for the unit's type in the "resources/firmware" folder beside the
// executable or in the maker's "firmware" folder of the local application
// data, named "tava-<kind>-<major>_<minor>_<revision>_<build>.fw".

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

/// Whether a unit runs the version that the name of `file`, found for a unit
/// of `unit_type`, gives: its major, minor and revision, and its build where
/// the name gives one. The git hash, which no name gives, is not compared.
bool runs_file_version(const FirmwareVersion& running, const FirmwareFile& file,
                       UnitType unit_type);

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
