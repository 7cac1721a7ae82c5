#pragma once
// New cards given addresses from a range in one go: the installer names the cards, the
// first address, the mask and the gateway; each address from the first on, up to the
// network's last host, goes to the next card unless it is in use, and an address in use
// is skipped with its reason. The outcome is a plan like any other (the cards as a plan
// sheet would name them), applied and verified card by card.
//
// What is in use is given, not looked up here: this computer's addresses, the cards
// listed (every one's present address, those of the batch too: a card frees its own only
// once it has moved, so one card's present address never goes to another and no two
// cards ever share one during the batch), the open plan's rows, the addresses seen at
// the site lately, those some host answered for, and the ranges the installer left out.
// A card whose turn comes at its own present address keeps it.

#include "foundcard.h"
#include "hostnetworks.h"

#include <QPair>
#include <QSet>
#include <QString>
#include <QVector>

#include <optional>

class AddressBatch {
public:
    enum class Order { Serial, Mac, Listed };
    enum class Skip {
        NetworkAddress, // the network's own address (host part zero)
        Broadcast,      // the network's broadcast address
        Gateway,
        ThisComputer, // an address of this computer
        Card,         // another listed card's present address (`card` names it)
        Plan,         // a row of the open plan
        Seen,         // seen at this site lately
        LeftOut,      // in a range the installer left out
        Answered,     // some host answered for it on the segment
    };
    using Range = QPair<quint32, quint32>; // first and last, both in

    struct Request {
        quint32 first = 0;
        quint32 mask = 0;
        std::optional<quint32> gateway;
        QVector<Range> leftOut;
    };
    struct InUse {
        QSet<quint32> computer;
        QVector<FoundCard> listed; // every card of the search, the batch's among them
        QSet<quint32> plan;
        QSet<quint32> seen;
        QSet<quint32> answered;
    };
    struct Skipped {
        quint32 address = 0;
        Skip reason = Skip::LeftOut;
        FoundCard card; // the card that has it, for Skip::Card
    };
    struct Assignment {
        FoundCard card;
        quint32 address = 0;
    };
    struct Outcome {
        // Empty when the range ran out: nothing is planned then.
        QVector<Assignment> assignments;
        // Every address skipped before the last one given (or to the range's end).
        QVector<Skipped> skipped;
        int cardsNeeding = 0;  // the cards of the batch
        int addressesFree = 0; // the range's free addresses, up to as many as needed
        bool ranOut() const { return addressesFree < cardsNeeding; }
    };

    // The cards in the order they take addresses, each once (a card that answered on
    // two interfaces is one card): by serial, by MAC, or as listed.
    static QVector<FoundCard> ordered(const QVector<FoundCard> &cards, Order order);
    // Gives `cards` (in that order) their addresses.
    static Outcome assign(const QVector<FoundCard> &cards, const Request &request,
                          const InUse &inUse);
    // The range's addresses worth asking the segment about: those not known to be in
    // use already, from the first on, at most `most`.
    static QVector<quint32> candidates(const Request &request, const InUse &inUse, int most);
    // The cards as a plan names them: each with its new address, the mask, the gateway
    // (or its own when none is given) and static addressing; the rest of the card as it is.
    static QVector<FoundCard> planned(const Outcome &outcome, const Request &request);

    // "A[-B]" ranges, comma-separated, blanks around them allowed: 10.0.0.5-10.0.0.9,
    // 10.0.0.20. Nothing when one is not two addresses in order or one address.
    static std::optional<QVector<Range>> parseRanges(const QString &text);
    // This computer's addresses on the interfaces `cards` answered on.
    static QSet<quint32> ownAddresses(const HostNetworks &networks,
                                      const QVector<FoundCard> &cards);
    // The last host address of the range's network (the broadcast's neighbour).
    static quint32 lastHost(const Request &request);
};
