#pragma once
// One device search: the discovery scan tried on each capture interface in turn,
// starting at the link's current one, until an interface yields cards.

#include "upslink.h"

struct SearchOutcome {
    int interfaces = 0; // interfaces counted
    int scans = 0;      // scans run
    int lastStatus = SCAN_OK;
    // Scans whose request went out. When none did, the link's list is the one of an
    // earlier search and nothing in it has just answered.
    int reached = 0;
    // The first reason a scan failed (capture, filter or send), kept when no scan found
    // a card, so that the caller can say why instead of "no card".
    LinkError captureError;
};

// Arms the deadline and scans at most once per interface; stops at the first
// interface whose scan lists a card and leaves the link's index there.
SearchOutcome searchAllInterfaces(upslink &link);
