#pragma once
// The state of one emulated unit, shared by the unit model (tava.cpp) and its
// VCP side (ddc.cpp). Lock order: `mutex` before the machine's displays, which
// never call back into a unit while they hold their own lock.

#include <map>
#include <mutex>

#include "emulator/tava.hpp"
#include "slot_record.hpp"

namespace emulator {

/// One multi-packet transfer in progress.
struct Transfer {
    enum class Kind : uint8_t { None, Read, Write };
    Kind kind = Kind::None;
    uint8_t code = 0;
    /// Read: the bytes being sent (even length). Write: the bytes received.
    std::vector<uint8_t> data;
    /// Read: data words sent so far.
    size_t sent_words = 0;
    /// Write: the announced length.
    uint16_t length = 0;
};

struct Faults {
    /// Absolute access number -> the error it fails with.
    std::map<uint64_t, platform::DWORD> failing_accesses;
    bool corrupt_read_checksum = false;
    std::optional<uint16_t> announced_read_length;
    std::optional<uint64_t> unplug_at_access;
    /// Code -> (writes to that code so far, the write to refuse; 0 every one).
    std::map<uint8_t, std::pair<uint64_t, uint64_t>> refused_writes;
    std::optional<RunningImage> boot_after_reset;
    SlotFault slot_fault = SlotFault::None;
};

struct Tava::Unit : std::enable_shared_from_this<Tava::Unit> {
    explicit Unit(TavaConfig c);

    mutable std::mutex mutex;
    TavaConfig config;  // identity and running image live here

    std::vector<uint8_t> flash;
    /// Pages written (or blanked) since the last erase of the alternate image.
    std::vector<bool> written;
    bool erased_since_reset = false;

    std::array<std::vector<uint8_t>, 4> slots;
    std::optional<uint8_t> selected;
    std::vector<uint8_t> slot_cache;

    DisplayMode display_mode = DisplayMode::Enable;
    Staged staged;
    size_t resets = 0;

    // Attachment to the machine.
    std::weak_ptr<platform::sim::Machine> machine;
    std::optional<platform::HMONITOR> hmonitor;
    /// Bumped on every attachment and detachment; an endpoint answers only
    /// while its generation is current and the monitor is attached.
    uint64_t generation = 0;
    std::shared_ptr<platform::sim::DdcEndpoint> endpoint;
    std::optional<common::Clock::duration> return_delay;
    bool unplugged_for_good = false;

    Transfer transfer;
    Faults faults;
    uint64_t accesses = 0;
    std::vector<VcpAccess> trace;

    // ---- unit model (tava.cpp); called with `mutex` held -----------------
    std::vector<uint8_t> device_info_bytes() const;
    /// The image the host may write: the one that is not running.
    std::optional<RunningImage> alternate() const;
    uint16_t first_page(RunningImage image) const;
    bool page_writable(uint16_t page) const;
    void write_page(uint16_t page, std::span<const uint8_t> bytes);
    void blank_page(uint16_t page);
    bool erase_alternate();
    bool select_slot(uint8_t slot);
    bool commit_slot();
    /// Removes the monitor from the machine; old endpoints go dead.
    void leave();
    /// Leaves the machine; comes back after the return delay (if any).
    void detach(bool reset);
    /// Attaches a new monitor with the presentation applied from `staged`.
    void attach();
    /// Boot decision and RAM state of a reset.
    void reset();

    // ---- VCP side (ddc.cpp); called with `mutex` held ------------------
    [[nodiscard]] std::expected<platform::sim::DdcEndpoint::VcpValue, platform::DWORD> get_vcp(
        uint64_t generation, uint8_t code);
    [[nodiscard]] std::expected<void, platform::DWORD> set_vcp(uint64_t generation, uint8_t code,
                                                               uint32_t value);
    [[nodiscard]] std::expected<std::string, platform::DWORD> capabilities(uint64_t generation);
    [[nodiscard]] std::expected<platform::sim::DdcEndpoint::VcpValue, platform::DWORD> read(
        uint8_t code);
    [[nodiscard]] std::expected<uint16_t, platform::DWORD> read_word(uint8_t code);
    [[nodiscard]] std::expected<void, platform::DWORD> write(uint8_t code, uint16_t value);
    [[nodiscard]] std::expected<void, platform::DWORD> write_word(uint8_t code, uint16_t value);
    /// Access bookkeeping: counts it and gives the injected error, if any.
    std::optional<platform::DWORD> begin_access();
    void record(uint8_t code, Direction dir, uint32_t value, platform::DWORD result);
    void after_access();
};

/// The EDID of a presentation (256 bytes, as the EDID builder makes it).
std::vector<uint8_t> build_edid(const Presentation& p);

/// The endpoint of one attachment of a unit.
std::shared_ptr<platform::sim::DdcEndpoint> make_endpoint(std::weak_ptr<Tava::Unit> unit,
                                                          uint64_t generation);

}  // namespace emulator
