#pragma once
// The limits every capture helper of the machine shares, whoever started it: at most as
// many requests hold captures at once as there are slot files (a request holds one
// locked while it runs, and its captures are closed when it ends), and the helpers'
// sends are paced together through one state file (pacing.h's bounds over every helper).
// The files live in a directory the package makes (/run/idevuva, the group's): opened
// before the sandbox, as the helper's starter; a helper started by another member cannot
// take a slot held, nor free one.
//
// A member may write the state file (the helper runs as them), so its size is theirs to
// choose: the directory must be a small file system of its own (a tmpfs of at most
// MAX_FILE_SYSTEM_BYTES, which the package mounts), or the helper takes it as unusable.
// The state is a record of pacing::STATE_SIZE bytes, read and written whole in place
// (the helper never makes the file longer).
//
// No lock is waited for without end: a slot is taken at once or not at all, and the
// state is locked within LOCK_PATIENCE or the request is Busy.
//
// Without the directory (no package installed: a developer's build) the limits are the
// helper's own, as its local pacing always is. With it, limits that cannot be opened
// (a file missing or refused, no descriptor left) are a failure of their own: the helper
// then sends nothing at all.

#include "pacing.h"

#include <string>
#include <vector>

class MachineLimits {
public:
    static constexpr std::size_t MAX_SLOTS = 64;
    static constexpr char DIRECTORY[] = "/run/idevuva";
    // The largest file system the directory may be (a tmpfs of its own: see below).
    static constexpr unsigned long long MAX_FILE_SYSTEM_BYTES = 1024 * 1024;
    // How long the pacing state's lock is tried for (it is held for a read and a write).
    static constexpr pacing::Clock::duration LOCK_PATIENCE = std::chrono::milliseconds(100);

    // Opens the slot files (slot-0, slot-1, ... up to the first missing one) and the
    // pacing state of `directory`.
    explicit MachineLimits(const std::string &directory);
    ~MachineLimits();
    MachineLimits(const MachineLimits &) = delete;
    MachineLimits &operator=(const MachineLimits &) = delete;

    bool shared() const { return m_pacingFd >= 0; }
    // Why the directory is there but its limits could not be opened; empty otherwise.
    const std::string &failure() const { return m_failure; }
    std::size_t slots() const { return m_slotFds.size(); }
    // The descriptor of the pacing state (the sandbox lets only it be written); -1.
    int pacingFd() const { return m_pacingFd; }

    // True once this helper holds a slot: one already held, or a free one taken now.
    // Always true when the limits are not shared.
    bool holdSlot();
    // Frees the slot held; true when there was one.
    bool releaseSlot();

    enum class Pace {
        Go,       // counted: the send may go
        Bounded,  // the machine's helpers are at their bounds
        Held,     // the state stayed locked by another process for LOCK_PATIENCE
        Unusable, // the state could not be read or written
    };
    // The machine's pacing: whether a send may go now (and, when it does, counted).
    Pace discover(const std::string &interfaceName);
    Pace command();
    // Why the state was Unusable, the last time it was.
    const std::string &stateError() const { return m_stateError; }

private:
    template <typename Step> Pace paced(const Step &step);

    std::vector<int> m_slotFds;
    int m_heldSlot = -1;
    int m_pacingFd = -1;
    std::string m_failure;
    std::string m_stateError;
};
