#pragma once
// The cards of one search by MAC address and by serial: each of a plan's rows finds the
// cards it may name without reading every card (a site of thousands of cards and as
// many rows would otherwise read millions).

#include "foundcard.h"

#include <QHash>
#include <QString>
#include <QVector>

class CardIndex {
public:
    explicit CardIndex(const QVector<FoundCard> &cards);

    // The cards a row with these fields may name, in the search's order: those with its
    // MAC address when it gives one (else none, when it is no MAC address), else those
    // with its serial. A CardSelector made of the same fields matches the same cards
    // among these as among all.
    QVector<FoundCard> candidates(const QString &serial, const QString &mac) const;

private:
    QVector<FoundCard> m_cards;
    QHash<quint64, QVector<int>> m_byMac;
    QHash<QString, QVector<int>> m_bySerial;
};
