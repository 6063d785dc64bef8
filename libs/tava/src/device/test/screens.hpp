#pragma once
// The two test screens of the screen plans. Each call builds a fresh
// configuration: every plan entry owns its own.

#include "tava/device/test/screen_config.hpp"

namespace tava::device::test {

inline ScreenConfig screen_a() {
    return ScreenConfig("Screen A", 10000, 500, 1024, 768);
}

inline ScreenConfig screen_b() {
    return ScreenConfig("Screen B", 20000, 1300, 1280, 960);
}

}  // namespace tava::device::test
