#include "devicesearch.h"

SearchOutcome searchAllInterfaces(upslink &link) {
    SearchOutcome outcome;
    outcome.interfaces = link.countInterfaces();
    // No interface because the capture helper could not be asked: say why.
    if (outcome.interfaces == 0)
        outcome.captureError = link.lastError();
    for (int i = 0; i < outcome.interfaces; ++i) {
        link.armWatchdog();
        outcome.lastStatus = link.scanDevices();
        ++outcome.scans;
        if (outcome.lastStatus == SCAN_OK)
            ++outcome.reached;
        else if (outcome.captureError.kind == LinkError::None)
            outcome.captureError = link.lastError();
        // A failed scan leaves the previous list in the link: only a scan that went
        // out can end the search.
        if (outcome.lastStatus == SCAN_OK && !link.devices().isEmpty()) {
            outcome.captureError = {};
            break;
        }
        link.nextInterface();
    }
    return outcome;
}
