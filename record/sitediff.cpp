/*
 * Compares a search's cards with a site snapshot by key. It fills the new, changed and gone lists,
 * and a mark for each key the search holds.
 */
#include "sitediff.h"

#include <QSet>

#include <algorithm>

SiteDiff SiteDiff::compare(const SiteSnapshot &before, const QVector<CardState> &now) {
    SiteDiff diff;
    QSet<QString> present;
    for (const CardState &card : now) {
        // A key repeated in the search counts once, by its first card.
        if (present.contains(card.key))
            continue;
        present.insert(card.key);
        const auto earlier = before.cards.constFind(card.key);
        if (earlier == before.cards.constEnd()) {
            diff.m_new.push_back(card);
            diff.m_marks.insert(card.key, Mark::New);
            continue;
        }
        const QVector<FieldChange> changes = CardState::changes(*earlier, card);
        diff.m_marks.insert(card.key, changes.isEmpty() ? Mark::Same : Mark::Changed);
        if (!changes.isEmpty())
            diff.m_changed.push_back({card, changes});
    }
    for (auto it = before.cards.constBegin(); it != before.cards.constEnd(); ++it)
        if (!present.contains(it.key()))
            diff.m_gone.push_back(it.value());
    // Gone cards come out in hash order, so they are sorted by key to give a stable listing; new
    // and changed cards keep the search's order.
    std::sort(diff.m_gone.begin(), diff.m_gone.end(),
              [](const CardState &a, const CardState &b) { return a.key < b.key; });
    return diff;
}

SiteDiff::Mark SiteDiff::markOf(const QString &key) const {
    // A key the search did not hold also reads as new.
    return m_marks.value(key, Mark::New);
}

QString SiteDiff::markName(Mark mark) {
    switch (mark) {
    case Mark::New:
        return QStringLiteral("new");
    case Mark::Changed:
        return QStringLiteral("changed");
    case Mark::Same:
        break;
    }
    return QStringLiteral("same");
}
