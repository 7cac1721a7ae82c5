// The machine's pacing state as a capture helper reads it from /run/idevuva/pacing:
// whatever a member of the group wrote there. The decoder never reads out of bounds,
// what it keeps fits the state's record and reads back the same, and no time it keeps
// lies ahead of the reader's clock (so no write can hold the bounds shut).

#include "pacing.h"

#include <cstdlib>

using namespace pacing;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    // The reader's clock: 1000 s after the steady clock's start (the seeds' times lie
    // about it).
    const Clock::time_point now{std::chrono::seconds(1000)};
    std::optional<Pacer> pacer = Pacer::decode(data, size, now);
    if (!pacer)
        return 0;
    const std::vector<std::uint8_t> state = pacer->encode();
    if (state.size() > STATE_SIZE)
        std::abort();
    std::optional<Pacer> again = Pacer::decode(state.data(), state.size(), now);
    if (!again || again->encode() != state)
        std::abort();
    // A second after the reader's time, every time kept has left its window.
    if (!pacer->mayCommand(now + WINDOW) || !pacer->mayDiscover("eth0", now + WINDOW))
        std::abort();
    return 0;
}
