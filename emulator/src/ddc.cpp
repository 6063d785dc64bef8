// The unit's VCP side: the codes it answers, the multi-packet engine, the
// injected faults and the trace of every access.

#include <fmt/format.h>
#include <openssl/evp.h>

#include <algorithm>
#include <numeric>

#include "unit.hpp"

namespace emulator {

namespace {

using platform::DWORD;
using VcpValue = platform::sim::DdcEndpoint::VcpValue;

// kSetParameter is the type field of every VcpValue this file builds. read() and write() dispatch
// on the other codes. A read of any other code falls through to config.standard_vcp, and a write
// of any other code fails with kNotSupported.
constexpr uint8_t kSetParameter = 1;  // kMcSetParameter
constexpr uint8_t kProbe = 0xE0;
constexpr uint8_t kDeviceInfo = 0xE1;
constexpr uint8_t kDisplayMode = 0xE2;
constexpr uint8_t kScreen = 0xE4;
constexpr uint8_t kPage = 0xE5;
constexpr uint8_t kErase = 0xE6;
constexpr uint8_t kReset = 0xE7;
constexpr uint8_t kSlotRecord = 0xE8;
constexpr uint8_t kSelectSlot = 0xE9;
constexpr uint8_t kCommitSlot = 0xEA;
constexpr uint8_t kSerial = 0xEB;
constexpr uint8_t kBlankPage = 0xEC;
constexpr uint8_t kName = 0xEF;
constexpr uint8_t kProductId = 0xF0;

// XOR of every byte, or 0 for an empty span, so {0x12, 0x34} gives 0x26. Both directions of the
// multi-packet engine use it as the checksum.
uint8_t xor_of(std::span<const uint8_t> bytes) {
    return std::accumulate(bytes.begin(), bytes.end(), uint8_t{0},
                           [](uint8_t a, uint8_t b) { return static_cast<uint8_t>(a ^ b); });
}

// Big-endian, so {0x01, 0x02} gives 0x0102. The caller must supply two readable bytes, or four for
// be32.
uint16_t be16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
}
uint32_t be32(const uint8_t* p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

// Writes to these codes go through write_word as an announced length, then data words, then a
// closing checksum word, rather than one value per set_vcp.
bool is_multi_write(uint8_t code) {
    switch (code) {
        case kScreen:
        case kPage:
        case kSlotRecord:
        case kSerial:
        case kName:
        case kProductId:
            return true;
        default:
            return false;
    }
}

/// The lengths a multi-packet write of `code` may announce.
bool length_accepted(uint8_t code, uint32_t n) {
    // For kPage, the two extra bytes are the big-endian page number that comes before the page
    // data.
    switch (code) {
        case kScreen:
            return n == 10;
        case kPage:
            return n == 2 + kPageSize;
        case kSlotRecord:
            return n >= 3 && n <= 64;
        case kSerial:
        case kProductId:
            return n == 4;
        case kName:
            return n >= 1 && n <= 13;
        default:
            return false;
    }
}

/// Decrypts one 64-byte page in place.
bool decrypt_page(const std::array<uint8_t, 16>& key, uint16_t page, uint8_t* bytes) {
    // The IV holds the page number big-endian in its first two bytes and zeros elsewhere, so each
    // page decrypts on its own.
    std::array<uint8_t, 16> iv{};
    iv[0] = static_cast<uint8_t>(page >> 8);
    iv[1] = static_cast<uint8_t>(page);
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                        &EVP_CIPHER_CTX_free);
    // The buffer has one block of spare room. Padding is off, so the n + tail check demands
    // exactly one page of output.
    std::array<uint8_t, kPageSize + 16> out{};
    int n = 0;
    int tail = 0;
    if (!ctx ||
        EVP_DecryptInit_ex(ctx.get(), EVP_aes_128_cbc(), nullptr, key.data(), iv.data()) != 1 ||
        EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1 ||
        EVP_DecryptUpdate(ctx.get(), out.data(), &n, bytes, static_cast<int>(kPageSize)) != 1 ||
        EVP_DecryptFinal_ex(ctx.get(), out.data() + n, &tail) != 1 ||
        static_cast<size_t>(n + tail) != kPageSize) {
        return false;
    }
    // The caller's bytes are overwritten only after every step has succeeded. On failure they stay
    // as sent.
    std::copy_n(out.begin(), kPageSize, bytes);
    return true;
}

// The handle a simulated monitor holds. It keeps a weak reference and the generation it was made
// for. Once the unit is destroyed, every call returns kGone. After leave() or attach() bumps the
// unit's generation, the unit itself answers kGone.
class Endpoint final : public platform::sim::DdcEndpoint {
public:
    Endpoint(std::weak_ptr<Tava::Unit> unit, uint64_t generation)
        : unit_(std::move(unit)), generation_(generation) {}

    [[nodiscard]] std::expected<VcpValue, DWORD> get_vcp(uint8_t code) override {
        auto unit = unit_.lock();
        if (!unit) {
            return std::unexpected(kGone);
        }
        // Each access runs under the unit's mutex, which also orders it against Tava's accessors
        // and against scheduled re-attachment.
        std::lock_guard lock(unit->mutex);
        return unit->get_vcp(generation_, code);
    }
    [[nodiscard]] std::expected<void, DWORD> set_vcp(uint8_t code, uint32_t value) override {
        auto unit = unit_.lock();
        if (!unit) {
            return std::unexpected(kGone);
        }
        std::lock_guard lock(unit->mutex);
        return unit->set_vcp(generation_, code, value);
    }
    [[nodiscard]] std::expected<std::string, DWORD> capabilities() override {
        auto unit = unit_.lock();
        if (!unit) {
            return std::unexpected(kGone);
        }
        std::lock_guard lock(unit->mutex);
        return unit->capabilities(generation_);
    }

private:
    std::weak_ptr<Tava::Unit> unit_;
    uint64_t generation_;
};

}  // namespace

// Example output: "12.5ms read 0xe1 = 0x0038 ok". The time is the offset from the clock's epoch. A
// failure ends in "error" followed by its code in hex.
std::ostream& operator<<(std::ostream& os, const VcpAccess& a) {
    os << fmt::format("{}ms {} {:#04x} = {:#06x} ",
                      std::chrono::duration<double, std::milli>(a.time).count(),
                      a.direction == Direction::Read ? "read" : "write", a.code, a.value);
    if (a.result == platform::kErrorSuccess) {
        return os << "ok";
    }
    return os << fmt::format("error {:#x}", a.result);
}

std::shared_ptr<platform::sim::DdcEndpoint> make_endpoint(std::weak_ptr<Tava::Unit> unit,
                                                          uint64_t generation) {
    return std::make_shared<Endpoint>(std::move(unit), generation);
}

// Counts every access, including those that end in kGone, and removes the fault keyed to this
// access number, so each entry fails one access at most.
std::optional<DWORD> Tava::Unit::begin_access() {
    uint64_t n = ++accesses;
    auto it = faults.failing_accesses.find(n);
    if (it == faults.failing_accesses.end()) {
        return std::nullopt;
    }
    DWORD error = it->second;
    faults.failing_accesses.erase(it);
    return error;
}

void Tava::Unit::record(uint8_t code, Direction dir, uint32_t value, DWORD result) {
    trace.push_back(VcpAccess{common::now().time_since_epoch(), code, dir, value, result});
}

// This runs after record(), so the access that reaches the count still returns its own result
// before the unit leaves. unplugged_for_good stops a scheduled return from re-attaching the unit.
void Tava::Unit::after_access() {
    if (faults.unplug_at_access && accesses >= *faults.unplug_at_access) {
        faults.unplug_at_access.reset();
        unplugged_for_good = true;
        leave();
    }
}

std::expected<VcpValue, DWORD> Tava::Unit::get_vcp(uint64_t gen, uint8_t code) {
    auto injected = begin_access();
    std::expected<VcpValue, DWORD> result;
    // A stale generation or a missing monitor takes precedence over an injected fault, though
    // begin_access has already used that fault up.
    if (gen != generation || !hmonitor) {
        result = std::unexpected(kGone);
    } else if (injected) {
        result = std::unexpected(*injected);
    } else {
        result = read(code);
    }
    // A failed read is traced with the value 0.
    record(code, Direction::Read, result ? result->current : 0,
           result ? platform::kErrorSuccess : result.error());
    after_access();
    return result;
}

std::expected<void, DWORD> Tava::Unit::set_vcp(uint64_t gen, uint8_t code, uint32_t value) {
    auto injected = begin_access();
    std::expected<void, DWORD> result;
    if (gen != generation || !hmonitor) {
        result = std::unexpected(kGone);
    } else if (injected) {
        result = std::unexpected(*injected);
    } else {
        // Only the low 16 bits of the value reach the unit model.
        result = write(code, static_cast<uint16_t>(value));
    }
    record(code, Direction::Write, value, result ? platform::kErrorSuccess : result.error());
    after_access();
    return result;
}

std::expected<std::string, DWORD> Tava::Unit::capabilities(uint64_t gen) {
    if (gen != generation || !hmonitor) {
        return std::unexpected(kGone);
    }
    if (!config.capabilities) {
        return std::unexpected(kRefused);
    }
    return *config.capabilities;
}

std::expected<VcpValue, DWORD> Tava::Unit::read(uint8_t code) {
    // Any read during a write transfer, or a read of another code, drops the transfer in progress.
    // Interleaving two codes therefore sends each back to its length word.
    if (transfer.kind != Transfer::Kind::None &&
        (transfer.code != code || transfer.kind != Transfer::Kind::Read)) {
        transfer = {};
    }
    if (code == kProbe) {
        return VcpValue{kSetParameter, config.probe_answer, 0xFFFF};
    }
    if (code == kDeviceInfo || code == kSlotRecord) {
        auto word = read_word(code);
        if (!word) {
            return std::unexpected(word.error());
        }
        return VcpValue{kSetParameter, *word, 0xFFFF};
    }
    // Codes not handled above are answered from the configured table as stored. Absent codes get
    // kNotSupported.
    auto it = config.standard_vcp.find(code);
    if (it != config.standard_vcp.end()) {
        return it->second;
    }
    return std::unexpected(kNotSupported);
}

// Serves a multi-packet read one word per get_vcp. The first read returns the announced length in
// bytes. Each later read returns one big-endian data word, and the read after the last word
// returns the checksum word and ends the transfer. The 56 bytes of device info take 1 + 28 + 1
// reads.
std::expected<uint16_t, DWORD> Tava::Unit::read_word(uint8_t code) {
    if (transfer.kind == Transfer::Kind::None) {
        std::vector<uint8_t> payload;
        if (code == kDeviceInfo) {
            payload = device_info_bytes();
        } else {
            // A slot record can be read only after kSelectSlot. The read returns slot_cache, so it
            // reflects kSlotRecord writes that have not been committed.
            if (!selected) {
                return std::unexpected(kRefused);
            }
            payload = slot_cache;
        }
        // An odd payload gets a zero pad byte, which leaves the XOR unchanged.
        if (payload.size() % 2 != 0) {
            payload.push_back(0x00);
        }
        // An overridden length cuts or zero-extends the payload to whole words. For example,
        // announcing 5 sends three data words, and the third ends in a zero byte.
        auto announced = faults.announced_read_length.value_or(payload.size());
        payload.resize((size_t{announced} + 1) / 2 * 2, 0x00);
        transfer = Transfer{Transfer::Kind::Read, code, std::move(payload), 0, 0};
        return static_cast<uint16_t>(announced);
    }
    if (transfer.sent_words < transfer.data.size() / 2) {
        size_t i = 2 * transfer.sent_words++;
        return be16(&transfer.data[i]);
    }
    // The high byte is the XOR of every sent byte and the low byte is the fixed 0x6A. The fault
    // flips only the high byte.
    uint16_t checksum = static_cast<uint16_t>(xor_of(transfer.data) << 8 | 0x6A);
    if (faults.corrupt_read_checksum) {
        checksum ^= 0xFF00;
    }
    transfer = {};
    return checksum;
}

std::expected<void, DWORD> Tava::Unit::write(uint8_t code, uint16_t value) {
    // Any write during a read transfer, or a write of another code, drops the transfer in
    // progress.
    if (transfer.kind != Transfer::Kind::None &&
        (transfer.code != code || transfer.kind != Transfer::Kind::Write)) {
        transfer = {};
    }
    // Every write of the code counts toward the refusal, including each word of a multi-packet
    // write. With nth 0 every write is refused; otherwise only the nth is. A refusal also drops
    // the transfer.
    if (auto it = faults.refused_writes.find(code); it != faults.refused_writes.end()) {
        auto& [count, nth] = it->second;
        ++count;
        if (nth == 0 || count == nth) {
            transfer = {};
            return std::unexpected(kRefused);
        }
    }
    if (is_multi_write(code)) {
        return write_word(code, value);
    }
    bool done = false;
    switch (code) {
        case kDisplayMode:
            // The low byte must be 0x64, and a high byte of 0 to 2 selects the DisplayMode.
            // Reattach also takes the unit off the machine without running reset().
            if ((value & 0xFF) == 0x64 && (value >> 8) <= 2) {
                display_mode = static_cast<DisplayMode>(value >> 8);
                if (display_mode == DisplayMode::Reattach) {
                    detach(false);
                }
                done = true;
            }
            break;
        case kErase:
            done = value == 1 && erase_alternate();
            break;
        case kReset:
            if (value == 1) {
                // The write succeeds although the unit leaves at once, runs the boot decision, and
                // returns only after return_delay, if one is set.
                detach(true);
                done = true;
            }
            break;
        case kSelectSlot:
            // Values above 0xFF are clamped rather than truncated, so 0x0100 becomes 0xFF instead
            // of slot 0.
            done = select_slot(static_cast<uint8_t>(value > 0xFF ? 0xFF : value));
            break;
        case kCommitSlot:
            done = value == 0 && commit_slot();
            break;
        case kBlankPage:
            if (page_writable(value)) {
                blank_page(value);
                done = true;
            }
            break;
        default:
            return std::unexpected(kNotSupported);
    }
    if (!done) {
        return std::unexpected(kRefused);
    }
    return {};
}

// The first word is the length, which is checked, and kSlotRecord also needs a selected slot. Then
// come length/2 whole data words and one closing word. For a 5-byte kName: the length 5, two data
// words, then a closing word whose high byte is the fifth byte and whose low byte is the XOR of
// all five.
std::expected<void, DWORD> Tava::Unit::write_word(uint8_t code, uint16_t value) {
    if (transfer.kind == Transfer::Kind::None) {
        if (!length_accepted(code, value) || (code == kSlotRecord && !selected)) {
            return std::unexpected(kRefused);
        }
        transfer = Transfer{Transfer::Kind::Write, code, {}, 0, value};
        return {};
    }
    // Only the even part of the length arrives as data words. An odd last byte comes in the
    // closing word.
    size_t data_bytes = size_t{transfer.length} / 2 * 2;
    if (transfer.data.size() < data_bytes) {
        transfer.data.push_back(static_cast<uint8_t>(value >> 8));
        transfer.data.push_back(static_cast<uint8_t>(value));
        return {};
    }
    // The closing word.
    std::vector<uint8_t> data = std::move(transfer.data);
    bool odd = transfer.length % 2 != 0;
    // The transfer ends whether or not the checksum matches, so after a mismatch the writer must
    // start again with the length.
    transfer = {};
    bool matches;
    if (odd) {
        data.push_back(static_cast<uint8_t>(value >> 8));
        matches = (value & 0xFF) == xor_of(data);
    } else {
        // An even length closes with the XOR in the high byte and 0x6A in the low byte, the same
        // shape read_word sends.
        matches = value == (xor_of(data) << 8 | 0x6A);
    }
    if (!matches) {
        return std::unexpected(kRefused);
    }
    // Only a verified transfer takes effect. Screen, serial, name and product id go into staged
    // and show only at the next attach(). Pages go straight into flash.
    switch (code) {
        case kScreen:
            staged.screen = Screen{be16(&data[0]), be16(&data[2]), be16(&data[4]), be16(&data[6]),
                                   be16(&data[8])};
            break;
        case kPage: {
            uint16_t page = be16(&data[0]);
            if (!page_writable(page)) {
                return std::unexpected(kRefused);
            }
            // With firmware_key set the page is decrypted before storage; without it the page is
            // stored as sent.
            if (config.firmware_key && !decrypt_page(*config.firmware_key, page, &data[2])) {
                return std::unexpected(kRefused);
            }
            write_page(page, std::span(data).subspan(2));
            break;
        }
        case kSlotRecord:
            // Only slot_cache changes here. kCommitSlot is what copies the record into the slot.
            slot_cache = std::move(data);
            break;
        case kSerial:
            staged.serial = be32(&data[0]);
            break;
        case kName:
            staged.name = std::string(data.begin(), data.end());
            break;
        case kProductId:
            staged.product_id = be32(&data[0]);
            break;
        default:
            break;
    }
    return {};
}

}  // namespace emulator
