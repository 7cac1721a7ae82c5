#pragma once
// The limits every capture helper of the machine shares, whoever started it: at most as
// many helpers hold captures at once as there are slot files (each holds one locked),
// and their sends are paced together through one state file (pacing.h's bounds over
// every helper). The files live in a directory the package makes (/run/idevuva, the
// group's): opened before the sandbox, as the helper's starter; a helper started by
// another member cannot take a slot held, nor free one.
//
// Without the directory (no package installed: a developer's build) the limits are
// the helper's own, as its local pacing always is.

#include "pacing.h"

#include <string>
#include <vector>

class MachineLimits {
public:
    static constexpr std::size_t MAX_SLOTS = 64;
    static constexpr char DIRECTORY[] = "/run/idevuva";

    // Opens the slot files (slot-0, slot-1, ... up to the first missing one) and the
    // pacing state of `directory`. Shared only when both could be opened.
    explicit MachineLimits(const std::string &directory);
    ~MachineLimits();
    MachineLimits(const MachineLimits &) = delete;
    MachineLimits &operator=(const MachineLimits &) = delete;

    bool shared() const { return m_pacingFd >= 0; }
    std::size_t slots() const { return m_slotFds.size(); }
    // The descriptor of the pacing state (the sandbox lets only it be written); -1.
    int pacingFd() const { return m_pacingFd; }

    // True once this helper holds a slot: one already held, or a free one taken now.
    // Always true when the limits are not shared.
    bool holdSlot();

    // The machine's pacing: whether a send may go now (and, when it does, counted). A
    // state that cannot be read or locked lets nothing go.
    bool discover(const std::string &interfaceName, pacing::Clock::time_point now);
    bool command(pacing::Clock::time_point now);

private:
    template <typename Step> bool paced(const Step &step);

    std::vector<int> m_slotFds;
    int m_heldSlot = -1;
    int m_pacingFd = -1;
};
