#pragma once
// One command's outcome.

#include "cardprotocol.h"
#include "linkerror.h"

struct CommandResult {
    bool done = false;    // the card answered with a final success code
    RecordBytes record{}; // the last frame from the card (the request when none came)
    LinkError error;      // why not, when not done
};
