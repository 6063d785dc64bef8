#pragma once
// hidapi itself as a provider of the hid_* calls: real USB HID devices.
// It takes any path (its prefix is empty); the paths are hidapi's own.

#include <memory>

#include "platform/hid_provider.hpp"

namespace platform::hidapi {

/// The one hidapi provider of the process.
std::shared_ptr<hid::Provider> provider();

}  // namespace platform::hidapi
