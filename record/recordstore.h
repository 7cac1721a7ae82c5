#pragma once
// One connection to the record, used on the thread that made it (a Qt SQL connection
// belongs to its thread): opening (the folder and file made 0700 and 0600, WAL and a
// busy timeout for SQLite, the schema brought up to date), the writes (one transaction
// per search and per action, prepared statements with bound values) and the questions
// (a card's or a site's history, a site's state at a visit, the integrity check, the
// prune). A record that cannot be used is never deleted nor written over.

#include "historyentry.h"
#include "recordedaction.h"
#include "recordlocation.h"
#include "recordresult.h"
#include "recordschema.h"
#include "searchvisit.h"
#include "sitediff.h"

#include <QCoreApplication>
#include <QHash>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVector>

#include <limits>

#include <QSqlQuery>

class RecordStore {
    Q_DECLARE_TR_FUNCTIONS(RecordStore)

public:
    static constexpr qint64 NOW = std::numeric_limits<qint64>::max();
    struct Pruned {
        int searches = 0;
        int states = 0;
        int cards = 0;
        int actions = 0;
    };

    explicit RecordStore(RecordLocation location);
    ~RecordStore();
    RecordStore(const RecordStore &) = delete;
    RecordStore &operator=(const RecordStore &) = delete;

    // Opens the record and brings its schema to `version` (older ones only for tests
    // that make an old record). The value is the record's version.
    RecordResult<int> open(int version = RecordSchema::VERSION);
    bool isOpen() const { return m_open; }
    const RecordLocation &location() const { return m_location; }

    RecordResult<qint64> writeSearch(const SearchVisit &visit); // the search's id
    RecordResult<qint64> writeAction(const RecordedAction &action);

    // The site's cards at its last visit at or before `atMs` (NOW: its last visit).
    RecordResult<SiteSnapshot> snapshot(const QString &site, qint64 atMs = NOW);
    // Newest first. A card is named by its MAC or its serial number; a factory MAC
    // write joins the histories of the old and the new MAC. An empty site: every site.
    RecordResult<QVector<HistoryEntry>>
    cardHistory(const QString &macOrSerial, const QString &site = QString(), qint64 sinceMs = 0);
    RecordResult<QVector<HistoryEntry>> siteHistory(const QString &site, qint64 sinceMs = 0);
    // The engine's own check and the record's references; the value lists each fault.
    RecordResult<QStringList> check();
    // Removes the searches and the states that ended before `beforeMs`, and cards left
    // without states; the actions too when `actions`.
    RecordResult<Pruned> prune(qint64 beforeMs, bool actions);

    // The handover report's questions: the sites the record knows, by name; the times of
    // a site's searches, oldest first; each card of a site with its first and last seen
    // and its newest state, in the order the record first saw them.
    struct SeenCard {
        CardState state;
        qint64 firstSeenMs = 0;
        qint64 lastSeenMs = 0;
    };
    RecordResult<QStringList> siteNames();
    RecordResult<QVector<qint64>> searchTimes(const QString &site);
    RecordResult<QVector<SeenCard>> seenCards(const QString &site);

private:
    struct Latest {
        qint64 cardId = 0;
        qint64 stateId = 0;
        qint64 lastSearchId = 0;
        CardState state;
    };
    QSqlDatabase database() const;
    RecordResult<int> openSqlite();
    RecordResult<int> openPostgres();
    QString unusable(const QString &why) const;
    QString failure(const QSqlQuery &query) const;
    bool begin(QString *problem);
    void rollback();
    bool commit(QString *problem);
    bool exec(QSqlQuery &query, QString *problem) const;
    qint64 siteId(const QString &name, bool create, QString *problem);
    bool latestStates(qint64 siteId, QHash<QString, Latest> *latest, QString *problem);
    // A search's statements, prepared once for all its cards.
    struct CardStatements {
        QSqlQuery insertCard;
        QSqlQuery touchCard;
        QSqlQuery insertState;
        QSqlQuery extendState;
    };
    bool prepare(CardStatements &statements, QString *problem) const;
    bool writeCard(CardStatements &statements, const CardState &card, qint64 siteId,
                   qint64 searchId, qint64 previousSearch, qint64 atMs,
                   const QHash<QString, Latest> &latest, QString *problem);
    bool insertState(QSqlQuery &query, qint64 cardId, qint64 searchId, qint64 atMs,
                     const CardState &card, QString *problem);
    bool writeFields(qint64 actionId, const QVector<FieldChange> &fields, QString *problem);
    QStringList linkedMacs(const QString &macOrSerial, QString *problem);
    bool readStates(const QString &where, const QVariantList &values, qint64 sinceMs,
                    QVector<HistoryEntry> *entries, QString *problem);
    bool readActions(const QString &where, const QVariantList &values, qint64 sinceMs,
                     QVector<HistoryEntry> *entries, QString *problem);
    bool readFields(QVector<HistoryEntry> *entries, const QVector<qint64> &ids, QString *problem);
    RecordResult<QVector<HistoryEntry>> newestFirst(QVector<HistoryEntry> entries);
    static CardState stateFrom(const QSqlQuery &query, int firstColumn);

    RecordLocation m_location;
    RecordSchema::Engine m_engine = RecordSchema::Engine::Sqlite;
    QString m_connection;
    bool m_open = false;
};
