#pragma once
// The simulated machine's network family: the adapters GetAdaptersAddresses
// lists, and a switch that makes it fail.

#include <cstdint>
#include <expected>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/win_types.hpp"

namespace platform::sim {

/// One network adapter, as GetAdaptersAddresses lists it.
struct NetworkAdapterSetup {
    /// The adapter's GUID name ("{4D36E972-...}").
    std::string adapter_name = "{00000000-0000-0000-0000-000000000001}";
    std::string description = "Simulated Ethernet Adapter";
    std::string friendly_name = "Ethernet";
    /// The physical address as the adapter reports it (0 to 8 bytes; six for
    /// Ethernet and Wi-Fi, none for the loopback interface).
    std::vector<uint8_t> physical_address = {0x02, 0x00, 0x5E, 0x10, 0x20, 0x30};
    /// IFTYPE (kIfTypeEthernetCsmacd, kIfTypeSoftwareLoopback, ...).
    uint32_t if_type = 6;
};

class Network {
public:
    Network() = default;
    Network(const Network&) = delete;
    Network& operator=(const Network&) = delete;

    /// The network adapters, in the order GetAdaptersAddresses lists them.
    std::vector<NetworkAdapterSetup> adapters() const;
    void set_adapters(std::vector<NetworkAdapterSetup> adapters);
    /// GetAdaptersAddresses fails with this error while set.
    void set_addresses_error(std::optional<DWORD> error);
    /// What GetAdaptersAddresses sees: the adapters, or the error set.
    [[nodiscard]] std::expected<std::vector<NetworkAdapterSetup>, DWORD> query() const;

private:
    mutable std::mutex mutex_;
    std::vector<NetworkAdapterSetup> adapters_;
    std::optional<DWORD> addresses_error_;
};

}  // namespace platform::sim
