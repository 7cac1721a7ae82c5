#include "devicesearch.h"

SearchOutcome searchAllInterfaces(upslink &link)
{
    SearchOutcome outcome;
    outcome.interfaces = link.countInterfaces();
    for (int i = 0; i < outcome.interfaces; ++i) {
        link.armWatchdog();
        outcome.lastStatus = link.scanDevices();
        ++outcome.scans;
        if (outcome.lastStatus == SCAN_CAPTURE_FAILED && outcome.captureError.kind == LinkError::None)
            outcome.captureError = link.lastError();
        if (!link.devices().isEmpty()) {
            outcome.captureError = {};
            break;
        }
        link.nextInterface();
    }
    return outcome;
}
