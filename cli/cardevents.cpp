/*
 * Turns each new search into appeared, changed and gone events by comparing its cards, keyed by
 * their "mac" field, with the cards kept from the previous call to next. differences compares two
 * cards field by field over the keys of both. next keeps only the first card of each MAC, then
 * replaces the stored list with this search's cards, so calls must come in the order the searches
 * were made.
 */
#include "cardevents.h"

#include <QHash>
#include <QJsonArray>
#include <QSet>

namespace {

QString macOf(const QJsonObject &card) {
    return card.value(QStringLiteral("mac")).toString();
}

// {"field": [old, new]} for every field of either card whose values differ.
QJsonObject differences(const QJsonObject &before, const QJsonObject &after) {
    QJsonObject changes;
    // A field that only one card has is read from the other as the undefined value that value()
    // gives for a missing key, so an added or removed field also counts as a difference.
    QStringList fields = before.keys();
    for (const QString &field : after.keys()) {
        if (!before.contains(field))
            fields << field;
    }
    for (const QString &field : fields) {
        const QJsonValue old = before.value(field);
        const QJsonValue now = after.value(field);
        if (old != now)
            changes.insert(field, QJsonArray{old, now});
    }
    return changes;
}

} // namespace

QString CardEvent::name(Kind kind) {
    switch (kind) {
    case Appeared:
        return QStringLiteral("appeared");
    case Changed:
        return QStringLiteral("changed");
    case Gone:
        return QStringLiteral("gone");
    }
    return QString();
}

QVector<CardEvent> CardEvents::next(const QVector<QJsonObject> &cards) {
    QVector<CardEvent> events;
    QVector<QJsonObject> found;
    QSet<QString> foundMacs;
    // The cards of the last search by MAC (each there once): a site of thousands of
    // cards is compared in one pass, not card against card.
    QHash<QString, int> knownAt;
    for (int i = 0; i < m_known.size(); ++i)
        knownAt.insert(macOf(m_known.at(i)), i);
    for (const QJsonObject &card : cards) {
        const QString mac = macOf(card);
        // Only the first card of a MAC counts, which keeps m_known at one card per MAC; cards
        // without a "mac" all share the empty key, so only the first of them is kept.
        if (foundMacs.contains(mac))
            continue;
        foundMacs.insert(mac);
        found << card;
        const auto known = knownAt.constFind(mac);
        if (known == knownAt.constEnd()) {
            events << CardEvent{CardEvent::Appeared, card, {}};
            continue;
        }
        const QJsonObject changes = differences(m_known.at(*known), card);
        if (!changes.isEmpty())
            events << CardEvent{CardEvent::Changed, card, changes};
    }
    // Gone events come after all appeared and changed events, in the order the cards had been
    // stored.
    for (const QJsonObject &card : qAsConst(m_known)) {
        if (!foundMacs.contains(macOf(card)))
            events << CardEvent{CardEvent::Gone, card, {}};
    }
    // A gone card is dropped here, so a later search that finds it again reports it as appeared,
    // not changed.
    m_known = found;
    return events;
}
