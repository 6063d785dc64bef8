// The simulated machine keeps each thread's last error, as Windows does.

#include "platform/win_types.hpp"

namespace platform {

namespace {
thread_local DWORD t_last_error = kErrorSuccess;
}

DWORD GetLastError() {
    return t_last_error;
}
void SetLastError(DWORD code) {
    t_last_error = code;
}

}  // namespace platform
