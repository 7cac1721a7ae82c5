#pragma once
// The helper's confinement once it has started, before it serves any request: no new
// privileges (nothing it runs could gain any), the user nobody when root started it, no
// capability but CAP_NET_RAW (in its effective, permitted and bounding sets), and a
// system call filter that allows only what serving requests takes: the channel, packet
// sockets for the captures (on interfaces that come and go) with the options the
// capture library sets, files opened to be read, the interface facts, memory, and
// ending. execve, ptrace and sockets of other families end the process; any other call
// fails with EPERM.

#include <string>

namespace sandbox {

// What entering the sandbox did; `failed` names the step that did not work (the helper
// then ends without serving anything).
struct Entered {
    bool ok = false;
    std::string failed;
};

// `filter` false leaves the system call filter off (the sanitizer builds: their
// runtimes make calls of their own). `stateFd` is the one file the helper may write
// (the machine's shared pacing, see machinelimits.h), or -1.
Entered enter(bool filter, int stateFd);

} // namespace sandbox
