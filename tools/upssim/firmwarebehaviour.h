#pragma once
// What one simulated card does with a firmware image (from its card line): whether it
// serves the firmware service at its own address, when it closes a connection, and
// what it is after an upload: silent while it restarts, then back with a new version,
// the same version (it rejected the image), or never back (a failed flash).

#include <string>

struct FirmwareBehaviour {
    bool serve = false;     // firmware-serve=on: the service at the card's address, port 5270
    std::string after;      // firmware-after=V: the version once a valid image is in; empty:
                            // the version it had (the card rejected the image)
    int rebootMs = 0;       // firmware-reboot=N: silent for N ms after an image
    bool neverBack = false; // firmware-reboot=never: silent from the image on
    int closeAfter = 0;     // firmware-close-after=K: close the connection after piece K
};
