#pragma once
// What changed between two searches: the cards of each search (as CardJson gives them,
// keyed by their "mac") compared with those of the search before. The first search
// makes every card appear; a card missing from a search is gone, and appears again
// when a later search finds it.

#include <QJsonObject>
#include <QString>
#include <QVector>

struct CardEvent {
    enum Kind { Appeared, Changed, Gone };
    Kind kind = Appeared;
    // The card as this search found it (Gone: as it was last found).
    QJsonObject card;
    // Changed: {"field": [old, new], ...} for every field whose value differs.
    QJsonObject changes;

    // appeared, changed, gone.
    static QString name(Kind kind);
};

class CardEvents {
public:
    // The events of one search, in the order of its cards, then the cards gone in the
    // order they had been found. An unchanged card gives no event. When two cards of
    // one search have the same MAC, the first one counts.
    QVector<CardEvent> next(const QVector<QJsonObject> &cards);

private:
    QVector<QJsonObject> m_known; // the previous search's cards, one per MAC
};
