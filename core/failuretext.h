#pragma once
// The one wording of every failed operation with the cards, for the window and the
// command line alike: no permission to capture, the capture helper failed, the
// interface could not be used or went away, the card refused (with its code), no
// answer within the deadline, too many requests for the helper. English as written, Portuguese in
// the core's translation.

#include "linkerror.h"

#include <QCoreApplication>
#include <QString>

class FailureText {
    Q_DECLARE_TR_FUNCTIONS(FailureText)

public:
    // The sentence the user reads for `error` (kind None: no interface could be used).
    static QString reason(const LinkError &error);
    // Why a file could not be opened or read, for the system's error number `errnum`, in
    // the user's language: what follows the file's name ("FILE: REASON") wherever a
    // command or a window names a file it cannot open.
    static QString fileReason(int errnum);
    // Why nothing is sent to a card whose search brought conflicting replies (more than
    // one record for its MAC address): which sender is the card cannot be told.
    static QString conflictingReplies();
};
