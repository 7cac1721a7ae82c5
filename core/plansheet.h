#pragma once
// The cards of a search written as a site plan: the sheet `apply` and `check` read
// (ProvisioningSheet), one row per card with the settings it has now, so that the
// plan, read back, finds every card as planned and apply has nothing to send. The
// window's "Exportar planejamento" and `idevuva-cli list --as-plan` write the same bytes.
//
// Columns: serial, mac, ip, mask, gateway, dhcp ("sim"/"não"), login_user. A card on
// DHCP leaves its address cells empty (an address and DHCP at once is refused). The
// sheet names no password: a protected card's user goes in login_user, the login apply
// asks of a protected card, and its password cell is for the installer to add; the user
// and password columns stay out, which keeps the card's access as it is.
//
// The card fields (a serial, a user) are guarded as the exported list's are: one that a
// spreadsheet would run as a formula gets a leading apostrophe, which the sheet reader
// takes off again in the seven columns written here (ProvisioningSheet::guardedColumns),
// so that the sheet, opened and saved, still applies with nothing to change.
//
// The file begins with a UTF-8 byte-order mark, so that a spreadsheet program reads
// "não" and the serials' accents as they are. The rows follow the cards' MAC
// addresses, whatever order the cards answered in; a card that answered on two
// interfaces has one row.

#include "foundcard.h"

#include <QByteArray>
#include <QString>
#include <QVector>

class PlanSheet {
public:
    static QByteArray write(const QVector<FoundCard> &cards);
    // The same as text, the byte-order mark (U+FEFF) first.
    static QString text(const QVector<FoundCard> &cards);
    // One field, with the export's formula guard (a leading apostrophe before = + - @,
    // a tab or a carriage return), quoted when it holds the separator, a quote or a line
    // break.
    static QString field(const QString &text);
};
