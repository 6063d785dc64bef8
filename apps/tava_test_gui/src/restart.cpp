/*
 * Restarts the program: reads the running executable's path, launches it detached with no
 * arguments, and only then calls quit; if either step fails, fatal_error is called instead.
 */
#include "tava_test_gui/restart.hpp"

#include <string>

#include "common/utf.hpp"
#include "platform/libloaderapi.hpp"
#include "tarnel_reporter/process.hpp"
#include "tava_test_gui/fatal.hpp"

namespace tava_test_gui {

void restart_application(const std::function<void()>& quit) {
    std::u16string path(32768, u'\0');
    platform::DWORD length = platform::GetModuleFileNameW(
        nullptr, path.data(), static_cast<platform::DWORD>(path.size()));
    // A length equal to the buffer's size means the path was cut off.
    if (length == 0 || length >= path.size()) {
        fatal_error("Failed to get executable path");
    }
    path.resize(length);
    if (!tarnel_reporter::process::start_detached(common::utf16_to_utf8(path), {})) {
        fatal_error("failed to restart process");
    }
    quit();
}

}  // namespace tava_test_gui
