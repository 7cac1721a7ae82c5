#pragma once
// A search compared with a site's earlier state: the cards that are new, gone and
// changed (each field old -> new). Cards are told apart by their key.

#include "cardstate.h"

#include <QHash>
#include <QString>
#include <QVector>

struct SiteSnapshot {
    bool found = false; // false: the site has no visit before the time asked
    qint64 atMs = 0;    // the visit's time
    QHash<QString, CardState> cards;
};

class SiteDiff {
public:
    struct Changed {
        CardState card; // as it is now
        QVector<FieldChange> changes;
    };
    enum class Mark { New, Changed, Same };

    static SiteDiff compare(const SiteSnapshot &before, const QVector<CardState> &now);

    bool isEmpty() const { return m_new.isEmpty() && m_gone.isEmpty() && m_changed.isEmpty(); }
    const QVector<CardState> &newCards() const { return m_new; }
    const QVector<CardState> &goneCards() const { return m_gone; }
    const QVector<Changed> &changedCards() const { return m_changed; }
    // A card of the search: new, changed or the same as at the earlier visit.
    Mark markOf(const QString &key) const;
    static QString markName(Mark mark);

private:
    QVector<CardState> m_new;
    QVector<CardState> m_gone;
    QVector<Changed> m_changed;
    QHash<QString, Mark> m_marks;
};
