#pragma once
// The program's console lines ("TavaManager Started", "Start test issued
// without device", ...): standard output, or a stream that a test installs
// to read them back. Lines from any thread are written whole.

#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace tava_test_gui::console {

/// Writes `text` and a line feed.
void print_line(std::string_view text);

/// Sends the console lines to a stream of its own for its life.
class ScopedCapture {
public:
    ScopedCapture();
    ~ScopedCapture();
    ScopedCapture(const ScopedCapture&) = delete;
    ScopedCapture& operator=(const ScopedCapture&) = delete;

    /// The lines written so far, without their line feeds.
    std::vector<std::string> lines() const;

private:
    std::ostringstream stream_;
    std::ostream* previous_;
};

}  // namespace tava_test_gui::console
