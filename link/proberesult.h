#pragma once
// One ARP probe of a list of addresses: which of them a host on the segment claimed.

#include "cardprotocol.h"
#include "linkerror.h"

#include <QVector>

struct ProbeResult {
    struct Answered {
        quint32 address = 0; // as QHostAddress::toIPv4Address() gives it
        MacAddress mac{};    // the Ethernet address of the host that claimed it
    };
    QVector<Answered> answered; // in order of first answer, each address once
    LinkError error;            // the first failure, when there was one
};
