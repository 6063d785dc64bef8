// The simulated machine's processes are the host's: the calling process's id
// is the host's id of this process, as OpenProcess finds it.

#include <unistd.h>

#include "platform/process.hpp"

namespace platform {

DWORD GetCurrentProcessId() {
    return static_cast<DWORD>(::getpid());
}

}  // namespace platform
