#pragma once
// The platform's answer to one question: what a network interface of a given name is
// now (up or not, loopback or not, its Ethernet address, its kernel index). Reading it
// needs no privilege. One implementation file per platform.

#include "cardprotocol.h"

#include <optional>
#include <string>
#include <vector>

struct InterfaceInfo {
    bool up = false;
    bool loopback = false;
    std::optional<MacAddress> mac; // a 6-byte Ethernet address, when it has one
    unsigned index = 0;            // a re-created interface gets a new one
};

// Nothing when no interface has this name (or the name cannot be one).
std::optional<InterfaceInfo> readInterfaceInfo(const std::string &name);

// The names of every interface of this process's network namespace, in the kernel's
// order; nothing when they cannot be read. Reads a file only: no socket, no privilege.
std::optional<std::vector<std::string>> interfaceNames();
