/*
 * Plans static addresses for a batch of cards. skipOf tests one address against each reason it is
 * in use, in a fixed order. assign walks the range from the first address and hands each free one
 * to the next card, while candidates walks it the same way to list addresses worth probing.
 * planned turns the assignments into card copies, and ordered, parseRanges and ownAddresses
 * prepare the inputs.
 */
#include "addressbatch.h"

#include "cardrecord.h"

#include <QMultiHash>
#include <QStringList>

#include <algorithm>

namespace {

quint32 networkOf(const AddressBatch::Request &request) {
    return request.first & request.mask;
}

quint32 broadcastOf(const AddressBatch::Request &request) {
    return networkOf(request) | ~request.mask;
}

bool leftOut(quint32 address, const QVector<AddressBatch::Range> &ranges) {
    return std::any_of(ranges.begin(), ranges.end(), [address](const AddressBatch::Range &range) {
        return address >= range.first && address <= range.second;
    });
}

// The listed cards by their present address (two cards may claim one).
QMultiHash<quint32, FoundCard> byAddress(const QVector<FoundCard> &cards) {
    QMultiHash<quint32, FoundCard> holders;
    for (const FoundCard &card : cards) {
        if (card.record && card.record->ip() != 0)
            holders.insert(card.record->ip(), card);
    }
    return holders;
}

// Cards match by MAC, so one card seen on two interfaces counts as the same card. A missing record
// never matches, which is how candidates makes every holder count.
bool sameCard(const FoundCard &a, const FoundCard &b) {
    return a.record && b.record && a.record->mac() == b.record->mac();
}

// Why `address` cannot go to `card`, if it cannot: the first reason that holds.
std::optional<AddressBatch::Skipped> skipOf(quint32 address, const FoundCard &card,
                                            const AddressBatch::Request &request,
                                            const AddressBatch::InUse &inUse,
                                            const QMultiHash<quint32, FoundCard> &holders) {
    using Skip = AddressBatch::Skip;
    const auto skipped = [address](Skip reason, const FoundCard &holder = FoundCard()) {
        return AddressBatch::Skipped{address, reason, holder};
    };
    if (address == networkOf(request))
        return skipped(Skip::NetworkAddress);
    if (address == broadcastOf(request))
        return skipped(Skip::Broadcast);
    if (request.gateway && address == *request.gateway)
        return skipped(Skip::Gateway);
    if (inUse.computer.contains(address))
        return skipped(Skip::ThisComputer);
    // Every holder of the address is checked; the address stays usable only when each holder is
    // this very card.
    for (auto it = holders.constFind(address); it != holders.cend() && it.key() == address; ++it) {
        if (!sameCard(*it, card))
            return skipped(Skip::Card, *it);
    }
    if (inUse.plan.contains(address))
        return skipped(Skip::Plan);
    if (inUse.seen.contains(address))
        return skipped(Skip::Seen);
    if (leftOut(address, request.leftOut))
        return skipped(Skip::LeftOut);
    // A card answering at its own present address is itself the reply, so that reply does not stop
    // the card from keeping the address.
    if (inUse.answered.contains(address) && !(card.record && card.record->ip() == address))
        return skipped(Skip::Answered);
    return std::nullopt;
}

} // namespace

QSet<quint32> AddressBatch::ownAddresses(const HostNetworks &networks,
                                         const QVector<FoundCard> &cards) {
    QSet<quint32> own;
    QSet<QString> interfaces;
    for (const FoundCard &card : cards)
        interfaces.insert(card.interfaceName);
    for (const QString &name : interfaces) {
        for (const Ipv4Network &network : networks.networksOf(name))
            own.insert(network.address);
    }
    return own;
}

quint32 AddressBatch::lastHost(const Request &request) {
    // A /31 or /32 has no host besides its network and broadcast addresses here.
    const quint32 broadcast = broadcastOf(request);
    // A /31 yields its network address as the last host, so nothing passes: the network address is
    // skipped, and any later first address is already past the end.
    return broadcast - networkOf(request) < 2 ? networkOf(request) : broadcast - 1;
}

QVector<FoundCard> AddressBatch::ordered(const QVector<FoundCard> &cards, Order order) {
    QVector<FoundCard> once;
    QSet<quint64> seen;
    // The first occurrence of each MAC is kept, with its interface. Cards without a record are
    // dropped, which the comparators below rely on when they dereference record.
    for (const FoundCard &card : cards) {
        if (!card.record)
            continue;
        const quint64 mac = CardRecord::macToNumber(card.record->mac());
        if (seen.contains(mac))
            continue;
        seen.insert(mac);
        once << card;
    }
    if (order == Order::Serial) {
        std::stable_sort(once.begin(), once.end(), [](const FoundCard &a, const FoundCard &b) {
            // Serials compare as case-sensitive strings, and the MAC number breaks ties so that
            // equal serials still sort predictably.
            const int bySerial = a.record->serialNumber().compare(b.record->serialNumber());
            if (bySerial != 0)
                return bySerial < 0;
            return CardRecord::macToNumber(a.record->mac()) <
                   CardRecord::macToNumber(b.record->mac());
        });
    } else if (order == Order::Mac) {
        std::stable_sort(once.begin(), once.end(), [](const FoundCard &a, const FoundCard &b) {
            return CardRecord::macToNumber(a.record->mac()) <
                   CardRecord::macToNumber(b.record->mac());
        });
    }
    return once;
}

AddressBatch::Outcome AddressBatch::assign(const QVector<FoundCard> &cards, const Request &request,
                                           const InUse &inUse) {
    Outcome outcome;
    outcome.cardsNeeding = cards.size();
    const QMultiHash<quint32, FoundCard> holders = byAddress(inUse.listed);
    const quint64 last = lastHost(request);
    int next = 0;
    // A skipped address leaves the same card waiting, and next only moves on after an assignment.
    // For example, with 250..254 open but 252 answered, three cards get 250, 251 and 253, and 252
    // is recorded as skipped.
    for (quint64 address = request.first; address <= last && next < cards.size(); ++address) {
        const FoundCard &card = cards.at(next);
        if (const std::optional<Skipped> skipped =
                skipOf(quint32(address), card, request, inUse, holders)) {
            outcome.skipped << *skipped;
            continue;
        }
        outcome.assignments << Assignment{card, quint32(address)};
        ++next;
    }
    // next counts the cards served, so it equals the free addresses found, capped at the number of
    // cards needed.
    outcome.addressesFree = next;
    // A partial plan is never returned: when the range ends first, the assignments are dropped,
    // but the skipped list stays to explain why.
    if (outcome.ranOut())
        outcome.assignments.clear();
    return outcome;
}

QVector<quint32> AddressBatch::candidates(const Request &request, const InUse &inUse, int most) {
    QVector<quint32> addresses;
    const QMultiHash<quint32, FoundCard> holders = byAddress(inUse.listed);
    InUse known = inUse;
    known.answered.clear(); // what the segment answers is what is asked
    const quint64 last = lastHost(request);
    for (quint64 address = request.first; address <= last && addresses.size() < most; ++address) {
        // An empty FoundCard matches no holder, so every listed card's present address is skipped,
        // including those of the batch.
        if (!skipOf(quint32(address), FoundCard(), request, known, holders))
            addresses << quint32(address);
    }
    return addresses;
}

QVector<FoundCard> AddressBatch::planned(const Outcome &outcome, const Request &request) {
    QVector<FoundCard> cards;
    for (const Assignment &assignment : outcome.assignments) {
        // Each card gets a fresh copy of its record, so the found cards stay unchanged. Without a
        // gateway in the request, the copy keeps its own gateway.
        auto record = std::make_shared<CardRecord>(*assignment.card.record);
        record->setIp(assignment.address);
        record->setMask(request.mask);
        if (request.gateway)
            record->setGateway(*request.gateway);
        record->setDhcpDisabled(true);
        cards << FoundCard{record, assignment.card.interfaceName};
    }
    return cards;
}

std::optional<QVector<AddressBatch::Range>> AddressBatch::parseRanges(const QString &text) {
    QVector<Range> ranges;
    // Blank text means no ranges are left out, which is valid rather than an error.
    if (text.trimmed().isEmpty())
        return ranges;
    for (const QString &piece : text.split(QLatin1Char(','))) {
        const QStringList ends = piece.split(QLatin1Char('-'));
        if (ends.size() > 2)
            return std::nullopt;
        const std::optional<quint32> first = CardRecord::parseIpv4(ends.first().trimmed());
        const std::optional<quint32> last =
            ends.size() == 2 ? CardRecord::parseIpv4(ends.last().trimmed()) : first;
        if (!first || !last || *last < *first)
            return std::nullopt;
        ranges << Range{*first, *last};
    }
    return ranges;
}
