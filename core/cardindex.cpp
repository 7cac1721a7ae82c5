/*
 * Maps each card's MAC number and serial to its positions in the search's list, so a row's
 * candidates come from one hash lookup, in the search's order.
 */
#include "cardindex.h"

#include "cardselector.h"

CardIndex::CardIndex(const QVector<FoundCard> &cards) : m_cards(cards) {
    for (int i = 0; i < m_cards.size(); ++i) {
        const CardRecord &record = *m_cards.at(i).record;
        m_byMac[CardRecord::macToNumber(record.mac())].append(i);
        m_bySerial[record.serialNumber()].append(i);
    }
}

QVector<FoundCard> CardIndex::candidates(const QString &serial, const QString &mac) const {
    QVector<int> positions;
    // A MAC that fails to parse leaves no candidates; the serial is then not consulted.
    if (!mac.isEmpty()) {
        const std::optional<MacAddress> parsed = CardSelector::parseMac(mac);
        if (parsed)
            positions = m_byMac.value(CardRecord::macToNumber(*parsed));
    } else {
        positions = m_bySerial.value(serial);
    }
    QVector<FoundCard> found;
    found.reserve(positions.size());
    for (int position : qAsConst(positions))
        found << m_cards.at(position);
    return found;
}
