#pragma once
// Why a search or a command failed, with the capture library's own words in `text`.

#include <QString>

#include <chrono>

struct LinkError {
    enum Kind {
        None,
        PermissionDenied, // this user may not capture (see the README)
        HelperFailed,     // the capture helper is missing, could not start, or failed
        NoSuchInterface,  // the interface is not an up Ethernet interface (any more)
        CaptureFailed,    // any other reason the interface could not be opened
        SendFailed,       // the frame could not be sent
        ReadFailed,       // reading the interface failed
        InterfaceGone,    // the interface went away while the request ran
        NoAnswer,         // no final answer from the card within the deadline
        Refused,          // the card answered with a refusal (`code`)
        Busy,             // the helper sent nothing: more requests than it paces
        NoSlot,           // the helper sent nothing: every capture slot of the machine is held
    };
    Kind kind = None;
    QString text;
    int code = 0;                        // Refused: the card's reply code
    std::chrono::milliseconds window{0}; // NoAnswer: how long the card was given
};
