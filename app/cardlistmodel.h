#pragma once
// The cards of the main window's table, each held once: the newest first, as they
// came; a card that answers again keeps its row. The replies that come in one turn of
// the event loop are inserted together; the texts, marks and tooltips of a row come
// from data(), worked out when a view asks (for the rows on screen only).
//
// The model keeps the site's checks (SiteCheck) up to date with its cards: a new or
// changed card re-marks only the rows its warnings or plan verdict touch.
//
// While a plan is open, the cards it names that are not listed follow the cards as
// greyed rows (their serial, MAC and planned address), in the plan's order. They are
// no cards: no key, not selectable, not in cards(); cardCount() leaves them out.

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
        MarkRole,               // the name of the cell's mark image ("plan-missing"; empty: none)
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
    // The rows of every card taken and not yet listed, at once.
    void insertPending();

    void setNetworks(const HostNetworks &networks);
    void setPlan(std::optional<SitePlan> plan);
    const SiteCheck &site() const { return m_site; }

    // The cards listed (the rows before the plan's missing ones).
    int cardCount() const { return m_entries.size(); }
    // True for a row of the plan's that names no card listed.
    bool isMissing(int row) const { return row >= m_entries.size(); }
    // The row of a card (-1: not listed), and the card of a row (not a missing one).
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
    // A planned card that is not listed, as its row shows it.
    struct Missing {
        int line = 0;
        QString serial, mac, address;
    };
    int indexOfRow(int row) const { return m_entries.size() - 1 - row; }
    void markChanged(const QVector<QString> &keys);
    // The marks a cell may show, each an image of the resources.
    enum Mark {
        NoMark,
        WarningMark,  // a mild warning: no address yet, outside this computer's network
        ConflictMark, // the address is another card's or this computer's
        NewMark,
        AsPlannedMark,
        DiffersMark,
        UnexpectedMark, // a card the plan does not name
        MissingMark,    // a planned card not listed
        MarkCount
    };
    static QString markName(Mark mark);
    Mark markOf(const Entry &entry, int column) const;
    QVariant missingData(const Missing &missing, int column, int role) const;
    static Missing missingRow(const PlanResult &result);
    // The plan's missing rows again, after the cards or the plan changed.
    void updateMissing();
    // The rows of the oldest `count` cards waiting, in one insertion.
    void insertWaiting(int count);
    // A turn's share of the cards waiting: as many as its time allows at the cost a card
    // took on the turns before (a burst of thousands leaves the window its turns).
    void insertShare();

    QVector<Entry> m_entries;           // the oldest first; row 0 is the last
    QHash<QString, int> m_index;        // card key -> its place in m_entries
    QVector<Entry> m_pending;           // new cards not yet listed, the oldest first, from:
    int m_pendingFirst = 0;             // (those before it are listed)
    QHash<QString, int> m_pendingIndex; // card key -> its place in m_pending
    // What inserting one card took lately; until measured, a guess on the safe side.
    qint64 m_insertCostNs = 40'000;
    QSet<QString> m_answered;
    bool m_firstRoundOver = false;
    QTimer m_insertTimer;
    SiteCheck m_site;
    QVector<Missing> m_missing;         // after the cards' rows
    QHash<int, Missing> m_missingTexts; // by the plan's line, made once per plan
    QIcon m_marks[MarkCount];           // made once
};
