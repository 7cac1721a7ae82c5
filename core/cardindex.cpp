#include "cardindex.h"

#include "cardselector.h"

namespace {

quint64 macBits(const MacAddress &mac) {
    quint64 bits = 0;
    for (const auto byte : mac)
        bits = (bits << 8) | byte;
    return bits;
}

} // namespace

CardIndex::CardIndex(const QVector<FoundCard> &cards) : m_cards(cards) {
    for (int i = 0; i < m_cards.size(); ++i) {
        const CardRecord &record = *m_cards.at(i).record;
        m_byMac[macBits(record.mac())].append(i);
        m_bySerial[record.serialNumber()].append(i);
    }
}

QVector<FoundCard> CardIndex::candidates(const QString &serial, const QString &mac) const {
    QVector<int> positions;
    if (!mac.isEmpty()) {
        const std::optional<MacAddress> parsed = CardSelector::parseMac(mac);
        if (parsed)
            positions = m_byMac.value(macBits(*parsed));
    } else {
        positions = m_bySerial.value(serial);
    }
    QVector<FoundCard> found;
    found.reserve(positions.size());
    for (int position : qAsConst(positions))
        found << m_cards.at(position);
    return found;
}
