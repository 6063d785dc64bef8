/*
 * Keeps the simulated network's adapter list and an optional error under one mutex: query returns
 * the error when one is set, otherwise a copy of the list, and the setters change what later
 * queries see.
 */
#include "platform/sim/network.hpp"

namespace platform::sim {

std::vector<NetworkAdapterSetup> Network::adapters() const {
    std::lock_guard g(mutex_);
    return adapters_;
}

void Network::set_adapters(std::vector<NetworkAdapterSetup> adapters) {
    std::lock_guard g(mutex_);
    adapters_ = std::move(adapters);
}

void Network::set_addresses_error(std::optional<DWORD> error) {
    std::lock_guard g(mutex_);
    addresses_error_ = error;
}

std::expected<std::vector<NetworkAdapterSetup>, DWORD> Network::query() const {
    std::lock_guard g(mutex_);
    if (addresses_error_) {
        return std::unexpected(*addresses_error_);
    }
    return adapters_;
}

}  // namespace platform::sim
