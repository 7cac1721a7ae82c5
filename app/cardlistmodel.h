#pragma once
// The cards of the main window's table, each held once: the newest first, as they
// came; a card that answers again keeps its row. The replies that come in one turn of
// the event loop are inserted together; the texts, marks and tooltips of a row come
// from data(), worked out when a view asks (for the rows on screen only).
//
// The model keeps the site's checks (SiteCheck) up to date with its cards: a new or
// changed card re-marks only the rows its warnings or plan verdict touch.

#include "sitecheck.h"

#include <QAbstractTableModel>
#include <QDateTime>
#include <QHash>
#include <QIcon>
#include <QSet>
#include <QTimer>
#include <QVector>

class CardListModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { SerialColumn, MacColumn, IpColumn, ColumnCount };
    enum Role {
        KeyRole = Qt::UserRole, // the card's key, "MAC%interface"
        PlainToolTipRole,       // the tooltip as plain text
    };

    explicit CardListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // One search: the cards that answer it are taken (a new card's row comes with the
    // next turn of the event loop), and when it ends the cards that did not answer go.
    // The first search that ends is the run's first: every card listed after it that it
    // did not list is new.
    void beginRound();
    void take(const FoundCard &card);
    void endRound();
    // Every card goes (a search that reached nothing).
    void clear();
    // The rows of the cards taken in this turn, at once.
    void insertPending();

    void setNetworks(const HostNetworks &networks);
    void setPlan(std::optional<SitePlan> plan);
    const SiteCheck &site() const { return m_site; }

    // The row of a card (-1: not listed), and the card of a row.
    int rowOf(const QString &key) const;
    const FoundCard &cardAt(int row) const;
    QString keyAt(int row) const;
    bool isNew(int row) const;
    // The cards in the order they first answered.
    QVector<FoundCard> cards() const { return m_site.cards(); }

    // The texts a card's row and details show about its site.
    QStringList warningSentences(const QString &key) const;
    QString planLine(const QString &key) const;

private:
    struct Entry {
        FoundCard card;
        QString key;     // card.key(), worked out once
        QDateTime since; // when it first answered (UTC), for a new card
        bool isNew = false;
    };
    int indexOfRow(int row) const { return m_entries.size() - 1 - row; }
    void markChanged(const QVector<QString> &keys);
    QIcon planMark(const QString &key) const;

    QVector<Entry> m_entries;    // the oldest first; row 0 is the last
    QHash<QString, int> m_index; // card key -> its place in m_entries
    QVector<Entry> m_pending;    // new cards of this turn
    QHash<QString, int> m_pendingIndex;
    QSet<QString> m_answered;
    bool m_firstRoundOver = false;
    QTimer m_insertTimer;
    SiteCheck m_site;
    QIcon m_warningMark, m_newMark, m_asPlannedMark, m_differsMark, m_unexpectedMark;
};
