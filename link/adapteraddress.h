#pragma once
// The platform's answer to one question: the 6-byte hardware address of the network
// interface with a given name. One implementation file per platform.

#include "upsdevice.h"

#include <QString>

#include <optional>

// The interface's current Ethernet address, or nothing when the interface does not
// exist or is not an Ethernet interface with a 6-byte address.
std::optional<MacAddress> readAdapterAddress(const QString &interfaceName);
