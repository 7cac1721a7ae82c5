#include "failuretext.h"

QString FailureText::conflictingReplies() {
    return tr("conflicting replies: more than one record answered for this card's MAC address "
              "in one search, so which one is the card cannot be told; nothing was sent to it");
}

QString FailureText::reason(const LinkError &error) {
    switch (error.kind) {
    case LinkError::None:
        return tr("no network interface can carry card frames");
    case LinkError::PermissionDenied:
        return tr("no permission to capture network frames: join the group idevuva "
                  "(sudo adduser YOUR_USER idevuva) or run as root");
    case LinkError::HelperFailed:
        return tr("the capture helper failed: %1").arg(error.text);
    case LinkError::InterfaceGone:
        return tr("the network interface went away: %1").arg(error.text);
    case LinkError::Refused:
        return tr("the card refused the command (reply code %1)").arg(error.code);
    case LinkError::NoAnswer:
        return tr("no answer from the card within %1 s")
            .arg(QString::number(double(error.window.count()) / 1000.0, 'g', 3));
    case LinkError::Busy:
        return tr("too many requests to the cards in the last second; nothing was sent, "
                  "try again in a moment");
    case LinkError::NoSuchInterface:
    case LinkError::CaptureFailed:
    case LinkError::SendFailed:
    case LinkError::ReadFailed:
        break;
    }
    return tr("cannot use the network interface: %1").arg(error.text);
}
