#include "platform/sim/machine.hpp"

#include <atomic>
#include <cstdlib>

#include "file_handles.hpp"

namespace platform::sim {

// CloseHandle hands the machine's handles (every one that is no file
// handle) to the machine's closer.
Machine::Machine() {
    set_machine_handle_closer(&close_machine_handle);
}

Machine::~Machine() = default;

namespace {
// Never destroyed: threads that are never joined (the display listeners)
// may read the machine until the process is gone. Only the installed
// machine's temporary folders are removed at exit.
std::atomic<std::shared_ptr<Machine>>& slot() {
    static auto* s = [] {
        auto* made = new std::atomic<std::shared_ptr<Machine>>;
        std::atexit([] {
            if (auto m = slot().load()) {
                m->folders().remove_root();
            }
        });
        return made;
    }();
    return *s;
}
}  // namespace

std::shared_ptr<Machine> Machine::current() {
    auto m = slot().load();
    if (!m) {
        auto fresh = std::make_shared<Machine>();
        std::shared_ptr<Machine> expected;
        if (slot().compare_exchange_strong(expected, fresh)) {
            return fresh;
        }
        return expected;
    }
    return m;
}

std::shared_ptr<Machine> Machine::install(std::shared_ptr<Machine> m) {
    return slot().exchange(std::move(m));
}

}  // namespace platform::sim
