/*
 * Writes whole lines to standard output or, while a ScopedCapture lives, to that capture's string
 * stream. One mutex guards the redirect pointer and the writes, so lines do not interleave across
 * threads. Each capture restores the stream it replaced, so nested captures must end in reverse
 * order.
 */
#include "tava_test_gui/console.hpp"

#include <iostream>
#include <mutex>

namespace tava_test_gui::console {
namespace {

std::mutex& console_mutex() {
    static std::mutex m;
    return m;
}
std::ostream*& console_stream() {
    static std::ostream* s = nullptr;
    return s;
}

}  // namespace

void print_line(std::string_view text) {
    std::lock_guard g(console_mutex());
    std::ostream& out = console_stream() ? *console_stream() : std::cout;
    out << text << '\n';
    out.flush();
}

ScopedCapture::ScopedCapture() {
    std::lock_guard g(console_mutex());
    previous_ = console_stream();
    console_stream() = &stream_;
}

ScopedCapture::~ScopedCapture() {
    std::lock_guard g(console_mutex());
    console_stream() = previous_;
}

std::vector<std::string> ScopedCapture::lines() const {
    std::string text;
    {
        std::lock_guard g(console_mutex());
        text = stream_.str();
    }
    std::vector<std::string> out;
    // A trailing newline adds no empty line; a blank line between two newlines is kept.
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

}  // namespace tava_test_gui::console
