#pragma once
// How the simulated machine's CloseHandle reaches both kinds of handle it
// gives out. File handles are the host's descriptors, owned by the file
// calls (fileapi.cpp), which need nothing of the machine; every other
// handle (processes, threads, pipes, power requests) belongs to the machine.
// CloseHandle is the file calls' own: it closes a file handle itself and
// hands any other to the closer the machine registers when it is made.

#include "platform/win_types.hpp"

namespace platform::sim {

/// Closes a handle of the machine: true when it was one, false (with the
/// last error set) otherwise.
using MachineHandleCloser = BOOL (*)(HANDLE handle);

/// Makes CloseHandle hand every handle that is no file handle to `closer`.
void set_machine_handle_closer(MachineHandleCloser closer);

/// CloseHandle for the machine's handles (process.cpp).
BOOL close_machine_handle(HANDLE handle);

}  // namespace platform::sim
