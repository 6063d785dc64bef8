#pragma once
// The shared vocabulary of the device layer, in one include.

#include "tava/device/candidate.hpp"   // IWYU pragma: export
#include "tava/device/error.hpp"       // IWYU pragma: export
#include "tava/device/event.hpp"       // IWYU pragma: export
#include "tava/device/hid_record.hpp"  // IWYU pragma: export
#include "tava/device/info.hpp"        // IWYU pragma: export
#include "tava/device/progress.hpp"    // IWYU pragma: export
#include "tava/device/types.hpp"       // IWYU pragma: export
