// Making firmware files of every kind.

#include "tava_fwmaker/maker.hpp"

#include <fmt/format.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <fstream>
#include <system_error>

#include "tava/firmware/decrypted.hpp"
#include "tava/firmware/encrypted.hpp"

namespace tava_fwmaker {
namespace {

// crc32_z with an initial value of 0 gives the standard CRC-32 of the span. Both the integrity
// word and the USB-C meta rows rely on it.
uint32_t crc_of(std::span<const uint8_t> bytes) {
    return static_cast<uint32_t>(::crc32_z(0L, bytes.data(), bytes.size()));
}

// Little-endian read; the caller must ensure `at + 3` is inside the span.
uint32_t get_u32(std::span<const uint8_t> b, size_t at) {
    return static_cast<uint32_t>(b[at]) | (static_cast<uint32_t>(b[at + 1]) << 8) |
           (static_cast<uint32_t>(b[at + 2]) << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

// Little-endian write, low byte first.
void set_u32(std::span<uint8_t> b, size_t at, uint32_t v) {
    for (size_t i = 0; i < 4; ++i) {
        b[at + i] = static_cast<uint8_t>(v >> (8 * i));
    }
}

// A small deterministic generator (xorshift32), never zero.
class Noise {
public:
    // A xorshift state of zero would stay zero forever, so seed 0 is replaced by a fixed nonzero
    // value. Each step maps a nonzero state to a nonzero state.
    explicit Noise(uint32_t seed) : state_(seed == 0 ? 0x9E3779B9u : seed) {}
    uint32_t next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return state_;
    }
    void fill(std::span<uint8_t> out) {
        for (auto& b : out) {
            // Only the low byte of each output is kept, one step per byte, so the bytes that
            // follow depend on how many were drawn before.
            b = static_cast<uint8_t>(next());
        }
    }

private:
    uint32_t state_;
};

// One image of `size` bytes with its meta block, info block and integrity.
// Its last two pages and its page 8 are blank (all 0xFF, the unit's erased
// value). No page is all zero bytes: the updater sends such a page as a blank
// page too, and a unit leaves a blank page erased, so an image holding one
// would never pass its integrity check once written.
std::vector<uint8_t> make_image(size_t size, const Version& v, std::string_view name,
                                Noise& noise) {
    // Everything starts erased (0xFF), so whatever is not filled below stays blank.
    std::vector<uint8_t> img(size, 0xFF);
    // Content up to the last two pages, which stay blank.
    const size_t filled = size > 4 * kPageSize ? size - 2 * kPageSize : size;
    // Example: the 2048-byte boot image is over 256 bytes, so 1920 bytes are filled and the last
    // two 64-byte pages stay 0xFF. Images of 256 bytes or less are filled entirely.
    noise.fill(std::span(img).first(filled));
    // One blank page inside the content, not only at the end.
    if (size >= 16 * kPageSize) {
        // Page 8 is bytes 512 to 575; it is blanked only in images of at least 1024 bytes, which
        // includes all three default sizes.
        std::fill_n(img.begin() + 8 * kPageSize, kPageSize, 0xFF);
    }
    // Words 0 to 6 are random and are written after the content fill, overwriting it. Word 7, at
    // offset 28, is the integrity word and is set last.
    for (size_t w = 0; w < 7; ++w) {
        set_u32(img, 4 * w, noise.next());
    }
    set_u32(img, kInfoWordOffset, noise.next());
    img[kVersionOffset] = v.major;
    img[kVersionOffset + 1] = v.minor;
    img[kVersionOffset + 2] = v.revision;
    // The build goes to bytes 199 to 202, so the version block spans bytes 196 to 202.
    set_u32(img, kVersionOffset + 3, v.build);
    std::fill_n(img.begin() + kNameOffset, 10, 0);
    // The name field is 10 bytes, zero-padded and truncated to 10 characters; "tava-hdmi" leaves
    // one zero byte.
    std::copy_n(name.begin(), std::min<size_t>(name.size(), 10), img.begin() + kNameOffset);
    set_u32(img, kLengthOffset, static_cast<uint32_t>(size));
    // Must come after every other write: the sum covers words 0 to 6, and the CRC covers the info
    // block from byte 32 on.
    set_integrity(img);
    return img;
}

}  // namespace

std::string_view kind_text(Kind kind) {
    switch (kind) {
        case Kind::Hdmi:
            return "hdmi";
        case Kind::Mdp:
            return "mdp";
        case Kind::Usbc:
            return "usbc";
    }
    // Reached only for a value outside the three enumerators, which then reads as "hdmi".
    return "hdmi";
}

std::optional<Kind> kind_from_text(std::string_view text) {
    // Exact, case-sensitive match against kind_text, so "HDMI" gives none.
    for (Kind k : {Kind::Hdmi, Kind::Mdp, Kind::Usbc}) {
        if (kind_text(k) == text) {
            return k;
        }
    }
    return std::nullopt;
}

std::optional<Version> version_from_text(std::string_view text) {
    std::array<uint32_t, 4> fields{};
    // Each pass takes the text up to the next '.' or '_'. Separators may be mixed, so "1.2_3.4" is
    // accepted.
    for (size_t count = 0;; ++count) {
        const size_t sep = text.find_first_of("._");
        const auto field = text.substr(0, sep);
        // Checked before parsing, so a fifth field (count 4) is rejected.
        if (count == fields.size()) {
            return std::nullopt;  // more than four fields
        }
        auto [ptr, ec] = std::from_chars(field.data(), field.data() + field.size(), fields[count]);
        // This rejects an empty field (as in "1..3.4" or ""), a sign or non-digit start, trailing
        // characters such as "3x", and values above 4294967295, which from_chars reports as out of
        // range.
        if (field.empty() || ec != std::errc{} || ptr != field.data() + field.size()) {
            return std::nullopt;
        }
        if (sep == std::string_view::npos) {
            // Text that ends before the fourth field fails: "1.2.3" stops at count 2.
            if (count != 3) {
                return std::nullopt;
            }
            break;
        }
        text.remove_prefix(sep + 1);
    }
    // The first three fields must fit a byte; the build keeps all 32 bits.
    if (fields[0] > 255 || fields[1] > 255 || fields[2] > 255) {
        return std::nullopt;
    }
    return Version{static_cast<uint8_t>(fields[0]), static_cast<uint8_t>(fields[1]),
                   static_cast<uint8_t>(fields[2]), fields[3]};
}

std::string file_name(Kind kind, const Version& v) {
    // The uint8_t fields print as decimal numbers: {1,2,3,4} with hdmi gives
    // "tava-hdmi-1_2_3_4.fw".
    return fmt::format("tava-{}-{}_{}_{}_{}.fw", kind_text(kind), v.major, v.minor, v.revision,
                       v.build);
}

void set_integrity(std::span<uint8_t> image) {
    // The image must be at least 32 bytes. The CRC of bytes 32 onward plus words 0 to 6 gives
    // `sum`; storing `0 - sum` as word 7 makes all eight words plus the CRC wrap to 0.
    uint32_t sum = crc_of(image.subspan(32));
    for (size_t w = 0; w < 7; ++w) {
        sum += get_u32(image, 4 * w);
    }
    set_u32(image, kIntegrityOffset, 0u - sum);
}

std::vector<uint8_t> make_image_set(const ImageSetOptions& options) {
    Noise noise(options.seed);
    const std::string name =
        options.name.empty() ? fmt::format("tava-{}", kind_text(options.kind)) : options.name;
    std::vector<uint8_t> set = make_image(kBootSize, Version{1, 0, 0, 0}, "tava-boot", noise);
    const auto image1 = make_image(kImage1Size, options.version, name, noise);
    const auto image2 = make_image(options.image2_size, options.version, name, noise);
    set.insert(set.end(), image1.begin(), image1.end());
    set.insert(set.end(), image2.begin(), image2.end());
    return set;
}

[[nodiscard]] std::expected<std::vector<uint8_t>, tava::firmware::FileError> make_container(
    const ImageSetOptions& options, const tava::firmware::AesKey& key) {
    // The plain set is first parsed by the firmware library; any parse or encryption error is
    // passed on unchanged.
    auto set = tava::firmware::decrypted::DecryptedFirmware::try_from(make_image_set(options));
    if (!set) {
        return std::unexpected(set.error());
    }
    auto container = std::move(*set).encrypt(key);
    if (!container) {
        return std::unexpected(container.error());
    }
    // The encrypted result is reached through the returned handle and serialized as an
    // EncryptedFirmware: the header followed by the encrypted pages.
    return static_cast<const tava::firmware::encrypted::EncryptedFirmware&>(**container).to_bytes();
}

std::array<uint8_t, kUsbcRowSize> usbc_meta_row(const Version& v, std::span<const uint8_t> area) {
    // Zero-initialized, so byte 7 and bytes 20 to 127 stay zero as the layout requires.
    std::array<uint8_t, kUsbcRowSize> row{};
    std::copy(kUsbcMetaMagic.begin(), kUsbcMetaMagic.end(), row.begin());
    row[4] = v.major;
    row[5] = v.minor;
    row[6] = v.revision;
    set_u32(row, 8, v.build);
    // CRC and length cover the whole area, including its two blank last rows.
    set_u32(row, 12, crc_of(area));
    set_u32(row, 16, static_cast<uint32_t>(area.size()));
    return row;
}

std::optional<UsbcMeta> read_usbc_meta_row(std::span<const uint8_t> row) {
    // Twenty bytes are needed for the fields read below. The magic check turns erased or random
    // rows into none.
    if (row.size() < 20 || !std::equal(kUsbcMetaMagic.begin(), kUsbcMetaMagic.end(), row.begin())) {
        return std::nullopt;
    }
    // Byte 7 and bytes 20 onward are not checked.
    return UsbcMeta{Version{row[4], row[5], row[6], get_u32(row, 8)}, get_u32(row, 12),
                    get_u32(row, 16)};
}

std::vector<uint8_t> make_usbc_image(const UsbcImageOptions& options) {
    // Rows 510 to 511 and 1017 to 1021 keep this erased value; rows 1022 and 1023 are overwritten
    // below.
    std::vector<uint8_t> flash(kUsbcImageSize, 0xFF);
    Noise noise(options.seed);
    auto rows = [&](size_t first, size_t end) {
        return std::span(flash).subspan(first * kUsbcRowSize, (end - first) * kUsbcRowSize);
    };
    // The bootloader rows, then both image areas with their last two rows
    // blank; the rows between the areas stay erased.
    noise.fill(rows(0, kUsbcImage1FirstRow));
    // Example: the image-1 area has 462 rows; rows 48 to 507 get content and rows 508 and 509 stay
    // blank.
    noise.fill(rows(kUsbcImage1FirstRow, kUsbcImage1EndRow - 2));
    noise.fill(rows(kUsbcImage2FirstRow, kUsbcImage2EndRow - 2));
    // The meta rows are built after both areas are filled, so each CRC covers the final content.
    const auto meta1 = usbc_meta_row(options.version, rows(kUsbcImage1FirstRow, kUsbcImage1EndRow));
    const auto meta2 = usbc_meta_row(options.version, rows(kUsbcImage2FirstRow, kUsbcImage2EndRow));
    std::copy(meta1.begin(), meta1.end(), rows(kUsbcImage1MetaRow, kUsbcImage1MetaRow + 1).begin());
    std::copy(meta2.begin(), meta2.end(), rows(kUsbcImage2MetaRow, kUsbcImage2MetaRow + 1).begin());
    return flash;
}

std::string_view WriteError::name() const {
    return common::kind_name(variant_);
}

std::string WriteError::message() const {
    return std::visit(
        common::Overloaded{
            [](const Container& k) {
                return "the container could not be made: " + k.error.message();
            },
            [](const CreateFolder& k) {
                return fmt::format("cannot create {}: {}", k.folder.string(), k.reason);
            },
            [](const Write& k) { return fmt::format("cannot write {}", k.file.string()); },
        },
        variant_);
}

void WriteError::debug_fmt(common::DebugFormatter& f) const {
    std::visit(common::Overloaded{
                   [&](const Container& k) { f.debug_tuple(name()).field(k.error).finish(); },
                   [&](const CreateFolder& k) {
                       f.debug_tuple(name()).field(k.folder.string()).field(k.reason).finish();
                   },
                   [&](const Write& k) { f.debug_tuple(name()).field(k.file.string()).finish(); },
               },
               variant_);
}

[[nodiscard]] std::expected<std::filesystem::path, WriteError> write_firmware_file(
    const std::filesystem::path& dir, Kind kind, const Version& version, bool plain) {
    std::vector<uint8_t> bytes;
    if (kind == Kind::Usbc) {
        // USB-C always uses seed 1 and ignores `plain`, so the same version always gives the same
        // bytes.
        bytes = make_usbc_image({version, 1});
    } else {
        ImageSetOptions options;
        options.kind = kind;
        options.version = version;
        if (plain) {
            // The default options use seed 1 and the standard sizes, so output depends only on
            // kind and version.
            bytes = make_image_set(options);
        } else {
            auto container = make_container(options);
            if (!container) {
                return std::unexpected(WriteError::Container{std::move(container.error())});
            }
            bytes = std::move(*container);
        }
    }
    std::error_code ec;
    // The folder is created only after the bytes are built, so a container failure creates
    // nothing. An existing folder is not an error.
    std::filesystem::create_directories(dir, ec);
    if (ec) {
        return std::unexpected(WriteError::CreateFolder{dir, ec.message()});
    }
    const auto path = dir / file_name(kind, version);
    // `trunc` replaces any existing file of the same name.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // Closing before the check counts flush failures too; a file that could not be opened also
    // leaves the stream failed.
    out.close();
    if (!out) {
        return std::unexpected(WriteError::Write{path});
    }
    return path;
}

}  // namespace tava_fwmaker
