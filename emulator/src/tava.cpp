// The unit model: identity, flash, factory slots, attachment to the machine,
// reset and the boot decision.

#include <zlib.h>

#include <fmt/format.h>

#include <algorithm>

#include "edid/edid.hpp"
#include "emulator/timeline.hpp"
#include "unit.hpp"

namespace emulator {

namespace {

// Little-endian, the byte order of the flash image and the device info, unlike the big-endian DDC
// words.
uint32_t le32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

void put_le32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
}

// Appends 11 bytes: git_sha1 little-endian, the three version bytes, then build little-endian.
void put_version(std::vector<uint8_t>& out, const Version& v) {
    put_le32(out, v.git_sha1);
    out.push_back(v.major);
    out.push_back(v.minor);
    out.push_back(v.revision);
    put_le32(out, v.build);
}

// Frames a payload as [length, 0xFF, payload, 0xFF], where the length counts the three frame bytes
// too. Two payload bytes give {5, 0xFF, p0, p1, 0xFF}.
std::vector<uint8_t> frame_record(std::span<const uint8_t> payload) {
    std::vector<uint8_t> record(payload.size() + 3, 0xFF);
    record[0] = static_cast<uint8_t>(payload.size() + 3);
    for (size_t i = 0; i < payload.size(); ++i) {
        record[2 + i] = payload[i];
    }
    return record;
}

/// The integrity rule of an image: meta words 0-7 plus the CRC-32 of the
/// bytes from 32 up to the image's length add up to zero.
bool image_intact(std::span<const uint8_t> area) {
    // The length word at offset 218 must cover at least its own end (222) and fit in the area.
    // Otherwise the image is rejected before the sum.
    uint32_t length = le32(area.data() + 218);
    if (length < 222 || length > area.size()) {
        return false;
    }
    uint32_t sum = 0;
    // The sum wraps modulo 2^32. The CRC starts at byte 32, so meta words 0-7 lie outside it.
    for (size_t i = 0; i < 8; ++i) {
        sum += le32(area.data() + 4 * i);
    }
    sum += static_cast<uint32_t>(
        crc32(crc32(0L, Z_NULL, 0), area.data() + 32, static_cast<uInt>(length - 32)));
    return sum == 0;
}

Version info_version(std::span<const uint8_t> area) {
    // Bytes 196-198 and the little-endian word at 199 fill the first four fields of Version. The
    // fifth is 0.
    return Version{area[196], area[197], area[198], le32(area.data() + 199), 0};
}

}  // namespace

std::vector<uint8_t> spoil_slot_record(std::vector<uint8_t> record, SlotFault fault,
                                       bool length_counts_frame) {
    // For example, with DDC framing {5, 0xFF, a, b, 0xFF} gives n = 2. ChangeLastByte turns b into
    // b ^ 0xFF, and any other fault gives {4, 0xFF, a, 0xFF}. A record whose length byte is within
    // the frame, or that is shorter than its length claims, comes back unchanged.
    const size_t frame = length_counts_frame ? 3 : 0;
    if (fault == SlotFault::None || record.empty() || record[0] <= frame) {
        return record;
    }
    const size_t n = record[0] - frame;  // the payload: bytes 2 to n + 1
    if (record.size() < n + 2) {
        return record;
    }
    if (fault == SlotFault::ChangeLastByte) {
        record[1 + n] ^= 0xFF;
    } else {
        record.erase(record.begin() + static_cast<ptrdiff_t>(1 + n));
        --record[0];
    }
    return record;
}

// Flash starts fully erased and no page counts as written. Slot 0 holds the framed birth
// certificate, and every other slot holds the empty record {3, 0xFF, 0xFF}.
Tava::Unit::Unit(TavaConfig c)
    : config(std::move(c)),
      flash(kPageCount * kPageSize, config.erased_value),
      written(kPageCount, false),
      return_delay(config.return_delay) {
    slots[0] = frame_record(config.birth_certificate);
    for (size_t i = 1; i < slots.size(); ++i) {
        slots[i] = frame_record({});
    }
}

// Builds 56 bytes: the running image, the silicon id, three 11-byte versions, 16 bytes of tava_id
// least significant first, the kind, and a zero byte.
std::vector<uint8_t> Tava::Unit::device_info_bytes() const {
    std::vector<uint8_t> out;
    out.reserve(56);
    out.push_back(static_cast<uint8_t>(config.running));
    put_le32(out, config.silicon_id);
    put_version(out, config.bootloader_version);
    put_version(out, config.fw_version[0]);
    put_version(out, config.fw_version[1]);
    for (int i = 0; i < 16; ++i) {
        out.push_back(static_cast<uint8_t>(config.tava_id >> (8 * i)));
    }
    out.push_back(static_cast<uint8_t>(config.kind));
    out.push_back(0);
    return out;
}

// Only Image1 and Image2 have an alternate. For any other running value, page writes, blanking and
// erasing are refused, and reset() cannot switch images.
std::optional<RunningImage> Tava::Unit::alternate() const {
    switch (config.running) {
        case RunningImage::Image1:
            return RunningImage::Image2;
        case RunningImage::Image2:
            return RunningImage::Image1;
        default:
            return std::nullopt;
    }
}

uint16_t Tava::Unit::first_page(RunningImage image) const {
    return image == RunningImage::Image1 ? kImage1FirstPage : kImage2FirstPage;
}

// Only pages inside the alternate image's kImagePages pages are writable, so DDC writes never
// reach the running image.
bool Tava::Unit::page_writable(uint16_t page) const {
    auto alt = alternate();
    if (!alt) {
        return false;
    }
    uint16_t first = first_page(*alt);
    return page >= first && page < first + kImagePages;
}

// The page is marked written so reset() can count it. There is no range check here; the DDC paths
// check page_writable first.
void Tava::Unit::write_page(uint16_t page, std::span<const uint8_t> bytes) {
    std::copy(bytes.begin(), bytes.end(), flash.begin() + page * kPageSize);
    written[page] = true;
}

void Tava::Unit::blank_page(uint16_t page) {
    std::fill_n(flash.begin() + page * kPageSize, kPageSize, config.erased_value);
    written[page] = true;
}

// Clears the written marks of every page and arms the boot switch, so pages written before the
// erase no longer count.
bool Tava::Unit::erase_alternate() {
    auto alt = alternate();
    if (!alt) {
        return false;
    }
    uint16_t first = first_page(*alt);
    std::fill_n(flash.begin() + first * kPageSize, kImageBytes, config.erased_value);
    std::fill(written.begin(), written.end(), false);
    erased_since_reset = true;
    return true;
}

// Copies the slot into slot_cache, replacing any record write that has not been committed.
bool Tava::Unit::select_slot(uint8_t slot) {
    if (slot >= slots.size()) {
        return false;
    }
    selected = slot;
    slot_cache = slots[slot];
    return true;
}

bool Tava::Unit::commit_slot() {
    if (!selected) {
        return false;
    }
    // The committed record passes through the slot fault with DDC framing, where the length byte
    // counts the frame.
    slots[*selected] = spoil_slot_record(slot_cache, faults.slot_fault, true);
    return true;
}

// An injected boot image wins outright. Otherwise the unit switches only if the alternate was
// erased since the last reset, each of its first kImagePagesWritten pages has since been written
// or blanked, and image_intact holds. In that case the matching fw_version is read from the image.
// Every path then clears the session state below.
void Tava::Unit::reset() {
    auto alt = alternate();
    if (faults.boot_after_reset) {
        config.running = *faults.boot_after_reset;
    } else if (erased_since_reset && alt) {
        uint16_t first = first_page(*alt);
        bool complete =
            std::all_of(written.begin() + first, written.begin() + first + kImagePagesWritten,
                        [](bool w) { return w; });
        std::span<const uint8_t> area(flash.data() + first * kPageSize, kImageBytes);
        if (complete && image_intact(area)) {
            config.running = *alt;
            config.fw_version[*alt == RunningImage::Image1 ? 0 : 1] = info_version(area);
        }
    }
    std::fill(written.begin(), written.end(), false);
    erased_since_reset = false;
    selected.reset();
    slot_cache.clear();
    display_mode = DisplayMode::Enable;
    transfer = {};
}

void Tava::Unit::leave() {
    // Bumping the generation makes existing endpoints and scheduled returns stale. The monitor is
    // unplugged only if the machine still exists.
    ++generation;
    endpoint.reset();
    transfer = {};
    if (hmonitor) {
        if (auto m = machine.lock()) {
            m->displays().unplug(*hmonitor);
        }
        hmonitor.reset();
    }
}

// Used for both DDC reset and Reattach, and resets counts both. The scheduled return re-attaches
// only if the generation is unchanged, the unit has no monitor, and it was not unplugged for good.
void Tava::Unit::detach(bool is_reset) {
    leave();
    if (is_reset) {
        reset();
    }
    ++resets;
    if (!return_delay || unplugged_for_good) {
        return;
    }
    std::weak_ptr<Unit> self = weak_from_this();
    uint64_t gen = generation;
    schedule_at(common::now() + *return_delay, [self, gen] {
        auto unit = self.lock();
        if (!unit) {
            return;
        }
        std::lock_guard lock(unit->mutex);
        if (unit->generation == gen && !unit->hmonitor && !unit->unplugged_for_good) {
            unit->attach();
        }
    });
}

void Tava::Unit::attach() {
    auto& p = config.presentation;
    // Staged DDC identity is folded into config.presentation here and then cleared, so it persists
    // across later attaches.
    if (staged.screen) {
        p.screen = staged.screen;
    }
    if (staged.serial) {
        p.serial = *staged.serial;
    }
    if (staged.name) {
        p.name = *staged.name;
    }
    if (staged.product_id) {
        p.product_code = static_cast<uint16_t>(*staged.product_id);
    }
    staged = {};
    auto m = machine.lock();
    if (!m) {
        return;
    }
    // The generation moves only when a machine exists, and the new endpoint carries the new value.
    ++generation;
    endpoint = make_endpoint(weak_from_this(), generation);
    platform::sim::MonitorSetup msetup = config.monitor;
    msetup.physical = {endpoint};
    auto edid = build_edid(p);
    edid.resize(128);  // no extension blocks: the monitor sends block 0 only
    // Any configured EDID registry value is replaced by the one built from the presentation.
    msetup.registry.erase(std::remove_if(msetup.registry.begin(), msetup.registry.end(),
                                         [](const auto& v) { return v.name == "EDID"; }),
                          msetup.registry.end());
    msetup.registry.push_back(platform::sim::RegistryValue{"EDID", 3, std::move(edid)});
    // For example, product_code 0x1A2B gives "KVR1A2B".
    msetup.hardware_id = fmt::format("KVR{:04X}", p.product_code);
    if (p.screen) {
        msetup.desktop.right = msetup.desktop.left + p.screen->width_px;
        msetup.desktop.bottom = msetup.desktop.top + p.screen->height_px;
        msetup.refresh_hz = p.screen->refresh_hz;
    }
    hmonitor = m->displays().plug(std::move(msetup));
}

// ---- Tava ----------------------------------------------------------------

Tava::Tava(TavaConfig config) : unit_(std::make_shared<Unit>(std::move(config))) {}

Tava::~Tava() {
    unplug();
}

// unplug() takes and releases the lock first. Clearing unplugged_for_good lets scheduled returns
// work again. The machine is kept alive by the argument, so attach() sets hmonitor.
platform::HMONITOR Tava::plug(std::shared_ptr<platform::sim::Machine> machine) {
    unplug();
    std::lock_guard g(unit_->mutex);
    unit_->machine = machine;
    unit_->unplugged_for_good = false;
    unit_->attach();
    return *unit_->hmonitor;
}

// Setting unplugged_for_good makes pending returns and after_access leave the unit off the
// machine.
void Tava::unplug() {
    std::lock_guard lock(unit_->mutex);
    unit_->unplugged_for_good = true;
    unit_->leave();
}

std::optional<platform::HMONITOR> Tava::monitor() const {
    std::lock_guard g(unit_->mutex);
    return unit_->hmonitor;
}

std::shared_ptr<platform::sim::DdcEndpoint> Tava::endpoint() const {
    std::lock_guard g(unit_->mutex);
    return unit_->endpoint;
}

std::vector<uint8_t> Tava::edid() const {
    return build_edid(presentation());
}

std::vector<uint8_t> build_edid(const Presentation& p) {
    auto e = edid::EDID::new_default();
    e.set_vendor_info(edid::VendorInfo{"KVR", p.product_code, p.serial, p.week, p.year});
    e.set_name(p.name);
    if (p.screen) {
        e.set_preferred_timing(p.screen->width_px, p.screen->height_px, p.screen->width_mm,
                               p.screen->height_mm, p.screen->refresh_hz);
    }
    return e.raw_bytes();
}

void Tava::poll() {
    run_due_events();
}

TavaConfig Tava::config() const {
    std::lock_guard g(unit_->mutex);
    TavaConfig c = unit_->config;
    // Reports the return delay currently set, or the configured one if none is set.
    c.return_delay = unit_->return_delay.value_or(c.return_delay);
    return c;
}

UnitKind Tava::kind() const {
    std::lock_guard g(unit_->mutex);
    return unit_->config.kind;
}

RunningImage Tava::running_image() const {
    std::lock_guard g(unit_->mutex);
    return unit_->config.running;
}

Version Tava::fw_version(size_t index) const {
    std::lock_guard g(unit_->mutex);
    return unit_->config.fw_version.at(index);
}

std::vector<uint8_t> Tava::device_info_bytes() const {
    std::lock_guard g(unit_->mutex);
    return unit_->device_info_bytes();
}

std::vector<uint8_t> Tava::flash() const {
    std::lock_guard g(unit_->mutex);
    return unit_->flash;
}

std::vector<uint8_t> Tava::page(uint16_t page) const {
    std::lock_guard g(unit_->mutex);
    auto begin = unit_->flash.begin() + size_t{page} * kPageSize;
    return {begin, begin + kPageSize};
}

// Copies into flash without marking pages as written, so loaded pages don't satisfy reset()'s
// completeness check.
void Tava::load_flash(size_t offset, std::span<const uint8_t> bytes) {
    std::lock_guard g(unit_->mutex);
    std::copy(bytes.begin(), bytes.end(), unit_->flash.begin() + offset);
}

std::vector<uint8_t> Tava::slot_record(uint8_t slot) const {
    std::lock_guard g(unit_->mutex);
    return unit_->slots.at(slot);
}

void Tava::set_slot_record(uint8_t slot, std::vector<uint8_t> record) {
    std::lock_guard g(unit_->mutex);
    unit_->slots.at(slot) = std::move(record);
}

std::optional<uint8_t> Tava::selected_slot() const {
    std::lock_guard g(unit_->mutex);
    return unit_->selected;
}

DisplayMode Tava::display_mode() const {
    std::lock_guard g(unit_->mutex);
    return unit_->display_mode;
}

Presentation Tava::presentation() const {
    std::lock_guard g(unit_->mutex);
    return unit_->config.presentation;
}

Staged Tava::staged() const {
    std::lock_guard g(unit_->mutex);
    return unit_->staged;
}

size_t Tava::resets() const {
    std::lock_guard g(unit_->mutex);
    return unit_->resets;
}

void Tava::fail_access(size_t nth, platform::DWORD error) {
    std::lock_guard g(unit_->mutex);
    // nth counts from the current access, so 1 fails the next access.
    unit_->faults.failing_accesses[unit_->accesses + nth] = error;
}

void Tava::corrupt_read_checksum(bool on) {
    std::lock_guard g(unit_->mutex);
    unit_->faults.corrupt_read_checksum = on;
}

void Tava::announce_read_length(std::optional<uint16_t> length) {
    std::lock_guard g(unit_->mutex);
    unit_->faults.announced_read_length = length;
}

void Tava::unplug_after(size_t accesses) {
    std::lock_guard g(unit_->mutex);
    // Counted like fail_access: the unit leaves after the access that brings the total to this
    // number.
    unit_->faults.unplug_at_access = unit_->accesses + accesses;
}

void Tava::return_after_reset(std::optional<common::Clock::duration> delay) {
    std::lock_guard g(unit_->mutex);
    unit_->return_delay = delay;
}

void Tava::refuse_write(uint8_t code, size_t nth) {
    std::lock_guard g(unit_->mutex);
    // The per-code count restarts at zero each time a refusal is armed.
    unit_->faults.refused_writes[code] = {0, nth};
}

void Tava::boot_after_reset(std::optional<RunningImage> image) {
    std::lock_guard g(unit_->mutex);
    unit_->faults.boot_after_reset = image;
}

void Tava::spoil_slot_writes(SlotFault fault) {
    std::lock_guard g(unit_->mutex);
    unit_->faults.slot_fault = fault;
}

void Tava::clear_faults() {
    std::lock_guard g(unit_->mutex);
    unit_->faults = {};
    // Faults go back to defaults and the return delay goes back to the configured one.
    unit_->return_delay = unit_->config.return_delay;
}

std::vector<VcpAccess> Tava::trace() const {
    std::lock_guard g(unit_->mutex);
    return unit_->trace;
}

void Tava::clear_trace() {
    std::lock_guard g(unit_->mutex);
    unit_->trace.clear();
}

}  // namespace emulator
