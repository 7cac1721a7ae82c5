#pragma once
// The helper's confinement once it has started, before it serves any request: no new
// privileges (nothing it runs could gain any), the user nobody when root started it, no
// capability but CAP_NET_RAW (in its effective, permitted and bounding sets), and a
// system call filter that allows only what serving requests takes: the channel, packet
// sockets for the captures (on interfaces that come and go) bound and set up as the
// capture library does, files opened to be read, the interface facts, memory, and
// ending. execve, ptrace and sockets of other families end the process; any other call
// fails with EPERM. Where the kernel has Landlock, the files it may open are further
// limited to reading the interface facts (see sandbox.cpp).

#include <string>

namespace sandbox {

// What entering the sandbox did; `failed` names the step that did not work (the helper
// then ends without serving anything).
struct Entered {
    bool ok = false;
    std::string failed;
};

// `filter` false leaves the system call filter and the file rules off (the sanitizer
// builds: their runtimes make calls and read files of their own). `stateFd` is the one
// file the helper may write (the machine's shared pacing, see machinelimits.h), or -1.
Entered enter(bool filter, int stateFd);

// Whether this kernel lets the helper restrict the files it opens (Landlock); without,
// the system call filter alone holds.
bool restrictsFiles();

} // namespace sandbox
