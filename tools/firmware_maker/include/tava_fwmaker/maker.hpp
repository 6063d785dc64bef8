#pragma once
// Makes firmware files for tests, the emulator and the sample firmware that
// ships with the program:
//
// - the plain image set of an HDMI or mDP unit: a boot image of 2048 bytes,
//   image 1 of 30720 bytes and image 2, each with its info block (version,
//   name "tava-hdmi" or "tava-mdp", length) and a correct integrity word;
// - the encrypted container made from it, under the test key below;
// - the raw flash image of a USB-C unit, 1024 rows of 128 bytes.
//
// Contents are pseudo-random bytes from a seed, with the last pages of each
// image blank (all 0xFF), as real images padded to their area are.
//
// USB-C meta rows. The raw flash image carries no version or check of its
// own that the updater reads; the emulator needs both, so the maker writes
// them into the two meta rows by a convention of the emulator's (never read
// by the updater): row 1023 describes the image-1 area (rows 48 to 509),
// row 1022 the image-2 area (rows 512 to 1016). Meta row layout:
//   0 "kvrm" | 4 major | 5 minor | 6 revision | 7 zero | 8 build (u32 LE) |
//   12 CRC-32 of the area's rows (u32 LE) | 16 area length in bytes (u32 LE) |
//   20..127 zero

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "common/debug.hpp"
#include "common/variant.hpp"
#include "tava/firmware/firmware.hpp"

namespace tava_fwmaker {

struct Version {
    uint8_t major = 0;
    uint8_t minor = 0;
    uint8_t revision = 0;
    uint32_t build = 0;
    bool operator==(const Version&) const = default;
};

enum class Kind : uint8_t { Hdmi, Mdp, Usbc };

/// "hdmi", "mdp", "usbc".
std::string_view kind_text(Kind kind);
std::optional<Kind> kind_from_text(std::string_view text);
/// "1.2.3.4" or "1_2_3_4".
std::optional<Version> version_from_text(std::string_view text);

/// The file name the program looks for: "tava-hdmi-1_2_3_4.fw".
std::string file_name(Kind kind, const Version& version);

/// The key of the emulator's units. Not the maker's real key, which is a
/// secret of the units' maker that neither this tool nor the updater needs.
inline constexpr tava::firmware::AesKey kTestKey = {'k', 'v', 'r', '-', 'e', 'm', 'u', 'l',
                                                    'a', 't', 'o', 'r', '-', 'k', 'e', 'y'};

// ---- plain image set and container --------------------------------------------

inline constexpr size_t kPageSize = 64;
inline constexpr size_t kBootSize = 2048;
inline constexpr size_t kImage1Size = 30720;
inline constexpr size_t kImage2Size = 30720;
/// Offsets inside an image.
inline constexpr size_t kIntegrityOffset = 28;
inline constexpr size_t kInfoWordOffset = 192;
inline constexpr size_t kVersionOffset = 196;  // major, minor, revision, build (u32)
inline constexpr size_t kNameOffset = 208;
inline constexpr size_t kLengthOffset = 218;

struct ImageSetOptions {
    Kind kind = Kind::Hdmi;  // Hdmi or Mdp
    Version version{1, 0, 0, 0};
    /// Image 1's and image 2's name; empty: "tava-" + the kind.
    std::string name;
    size_t image2_size = kImage2Size;
    uint32_t seed = 1;
};

/// The image set's bytes: boot, image 1, image 2.
std::vector<uint8_t> make_image_set(const ImageSetOptions& options);

/// Recomputes the integrity word (meta word 7) of one image, given all of its
/// bytes: meta words 0 to 7 plus the CRC-32 of the bytes from 32 on add up to
/// 0 modulo 2^32.
void set_integrity(std::span<uint8_t> image);

/// The encrypted container made from the image set of `options` under `key`.
[[nodiscard]] std::expected<std::vector<uint8_t>, tava::firmware::FileError> make_container(
    const ImageSetOptions& options, const tava::firmware::AesKey& key = kTestKey);

// ---- USB-C raw flash image -------------------------------------------------------

inline constexpr size_t kUsbcRowSize = 128;
inline constexpr size_t kUsbcImageSize = 131072;
inline constexpr size_t kUsbcImage1FirstRow = 48;
inline constexpr size_t kUsbcImage1EndRow = 510;  // not included
inline constexpr size_t kUsbcImage1MetaRow = 1023;
inline constexpr size_t kUsbcImage2FirstRow = 512;
inline constexpr size_t kUsbcImage2EndRow = 1017;  // not included
inline constexpr size_t kUsbcImage2MetaRow = 1022;
inline constexpr std::array<uint8_t, 4> kUsbcMetaMagic = {'k', 'v', 'r', 'm'};

struct UsbcImageOptions {
    Version version{1, 0, 0, 0};
    uint32_t seed = 1;
};

/// The 131072-byte raw flash image.
std::vector<uint8_t> make_usbc_image(const UsbcImageOptions& options);

/// What a meta row says about its image area.
struct UsbcMeta {
    Version version;
    uint32_t crc = 0;
    uint32_t length = 0;
    bool operator==(const UsbcMeta&) const = default;
};
/// The meta row's record, none when the row does not carry one.
std::optional<UsbcMeta> read_usbc_meta_row(std::span<const uint8_t> row);
/// The meta row for an area's bytes.
std::array<uint8_t, kUsbcRowSize> usbc_meta_row(const Version& version,
                                                std::span<const uint8_t> area);

// ---- files ---------------------------------------------------------------------------

/// Why a firmware file could not be written.
class [[nodiscard]] WriteError {
public:
    /// The container could not be made.
    struct Container {
        static constexpr std::string_view kName = "Container";
        tava::firmware::FileError error;
        bool operator==(const Container&) const = default;
    };
    /// The folder could not be created, for this reason.
    struct CreateFolder {
        static constexpr std::string_view kName = "CreateFolder";
        std::filesystem::path folder;
        std::string reason;
        bool operator==(const CreateFolder&) const = default;
    };
    /// The file could not be written.
    struct Write {
        static constexpr std::string_view kName = "Write";
        std::filesystem::path file;
        bool operator==(const Write&) const = default;
    };

    /// The kinds; `Kind` numbers each by its place here.
    using Variant = std::variant<Container, CreateFolder, Write>;
    enum class Kind : uint8_t {
        Container = common::index_of<Container, Variant>,
        CreateFolder = common::index_of<CreateFolder, Variant>,
        Write = common::index_of<Write, Variant>,
    };

    template <common::AlternativeOf<Variant> V>
    WriteError(V&& kind) : variant_(std::forward<V>(kind)) {}  // NOLINT: implicit

    Kind kind() const { return static_cast<Kind>(variant_.index()); }
    const Variant& variant() const { return variant_; }
    std::string_view name() const;
    /// "the container could not be made: <why>", "cannot create <folder>:
    /// <why>", "cannot write <file>".
    std::string message() const;
    /// `Container(<the file error's debug form>)`, `CreateFolder("dir",
    /// "why")`, `Write("file")`.
    void debug_fmt(common::DebugFormatter& f) const;
    bool operator==(const WriteError&) const = default;

private:
    Variant variant_;
};

/// Writes one firmware file named by `file_name` into `dir` (created when
/// missing): kinds hdmi and mdp as the container (or the plain image set when
/// `plain`), usbc as the raw flash image. Gives the file's path.
[[nodiscard]] std::expected<std::filesystem::path, WriteError> write_firmware_file(
    const std::filesystem::path& dir, Kind kind, const Version& version, bool plain = false);

}  // namespace tava_fwmaker
