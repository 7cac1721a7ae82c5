#pragma once
// What a card's row warns about after a search, worked out from the cards listed and
// this computer's networks on the interface each card answered on: replies with
// different records for the card's MAC address in one search, two cards on one
// address, a card on this computer's address, a card with no address yet, a card
// outside every network of its interface (its web page may not open from here).

#include "foundcard.h"
#include "hostnetworks.h"

#include <QCoreApplication>
#include <QString>
#include <QStringList>
#include <QVector>

struct SiteWarning {
    enum Kind { ConflictingReplies, AddressConflict, ComputerAddress, NoAddress, OutsideNetwork };
    Kind kind = NoAddress;
    // AddressConflict: every other card on the address, "SERIAL, MAC M";
    // ConflictingReplies: every other record answered for the card, "SERIAL, IP A".
    QStringList others;
    QString interfaceName; // OutsideNetwork: the interface the card answered on
    QString networks;      // OutsideNetwork: its networks "a.b.c.d/n, ..." (empty: none)

    // The stable name of the kind: conflicting-replies, address-conflict,
    // computer-address, no-address, outside-network.
    QString name() const;
};

class SiteWarnings {
    // The sentences are the main window's (written in Portuguese), as are the details.
    Q_DECLARE_TR_FUNCTIONS(MainWindow)

public:
    // The warnings of every card, in the order of `cards` (an empty list for a card
    // with none), in the order of the kinds above.
    static QVector<QVector<SiteWarning>> of(const QVector<FoundCard> &cards,
                                            const HostNetworks &networks);
    // The warnings of one card, given the names (cardName) of the other cards on its
    // address, in their order.
    static QVector<SiteWarning> ofCard(const FoundCard &card, const QStringList &othersOnAddress,
                                       const HostNetworks &networks);
    // The sentence the window shows for a warning of `card`.
    static QString sentence(const SiteWarning &warning, const CardRecord &card);
    // How a card is named to the user in a warning: "SERIAL, MAC M".
    static QString cardName(const CardRecord &card);
};
