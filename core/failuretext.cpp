/*
 * Turns link errors and errno values into the sentences users read. reason() gives each LinkError
 * kind its own wording, filled with the error's text, reply code or answer window; kinds without
 * one share a generic sentence with the error's text. fileReason() words common errno values
 * itself and leaves the rest to strerror().
 */
#include "failuretext.h"

#include <cerrno>
#include <cstring>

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
        // The window is in milliseconds and shown in seconds with at most three significant
        // digits: 2500 gives "2.5", 12345 gives "12.3".
        return tr("no answer from the card within %1 s")
            .arg(QString::number(double(error.window.count()) / 1000.0, 'g', 3));
    case LinkError::Busy:
        return tr("too many requests to the cards in the last second; nothing was sent, "
                  "try again in a moment");
    case LinkError::NoSlot:
        return tr("no free capture slot on this machine: other windows or commands are "
                  "searching or sending; nothing was sent, try again in a moment");
    case LinkError::NoSuchInterface:
    case LinkError::CaptureFailed:
    case LinkError::SendFailed:
    case LinkError::ReadFailed:
        // These kinds, like any value the switch does not list, fall through to the generic
        // message after it.
        break;
    }
    return tr("cannot use the network interface: %1").arg(error.text);
}

QString FailureText::fileReason(int errnum) {
    // The reasons a user meets, in the program's words; any other as the system says it.
    switch (errnum) {
    case ENOENT:
        return tr("no such file or directory");
    // Both read as a permission fault to the user.
    case EACCES:
    case EPERM:
        return tr("permission denied");
    case EISDIR:
        return tr("it is a directory");
    case ENOTDIR:
        return tr("a part of the path is not a directory");
    case ENAMETOOLONG:
        return tr("the file name is too long");
    case ELOOP:
        return tr("too many symbolic links");
    case EIO:
        return tr("input/output error");
    // The per-process and the system-wide limit read the same to a user.
    case EMFILE:
    case ENFILE:
        return tr("too many open files");
    case ENXIO:
    case ENODEV:
        return tr("no such device");
    default:
        // strerror() gives text in the locale's encoding, so it is decoded as local 8-bit.
        return QString::fromLocal8Bit(std::strerror(errnum));
    }
}
