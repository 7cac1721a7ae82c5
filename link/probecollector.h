#pragma once
// What one ARP probe gathers from the capture helper's replies: each probed address a
// host claimed, with that host's Ethernet address, and the first error.

#include "capturehelper.h"
#include "proberesult.h"

#include <chrono>

class ProbeCollector {
public:
    // The helper's request: at most capture::MAX_PROBE_ADDRESSES addresses, `window` kept
    // within what the helper takes. Nothing (and the reason in `result`) for an empty or
    // longer list.
    std::optional<capture::Request> request(const QString &interfaceName,
                                            const QVector<quint32> &addresses,
                                            std::chrono::milliseconds window);
    // How long the helper takes at most to answer a request made by request(): its
    // probes, spread, then its window.
    static std::chrono::milliseconds duration(const capture::Request &request);

    void take(const capture::Reply &reply);
    void finish(const CaptureHelper::Outcome &outcome);

    ProbeResult result;
};
