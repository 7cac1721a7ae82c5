/*
 * Keeps a record of card searches and actions per site in SQLite or PostgreSQL through Qt SQL, and
 * answers questions about that record. open must succeed before any other call: it makes the file
 * or connects, reads the version without writing, then upgrades the schema, and sets m_open, which
 * every later call checks before touching the database. Each write runs begin, then its
 * statements, then commit, and rolls back on the first failure. A card's state is stored as a span
 * of searches, first_search_id to last_search_id, which grows while the same state is seen in
 * consecutive searches of its site. Reads rebuild snapshots and histories from those spans.
 */
#include "recordstore.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A card's state as the questions read it: the card's key and serial, then the state.
const char STATE_COLUMNS[] = "c.card_key, c.serial, s.ip, s.mask, s.gateway, s.dhcp, "
                             "s.protected, s.firmware, s.mac, s.interface";

// Gives an empty text when there are no failures. Otherwise it gives a compact JSON array, one
// object per failure, e.g. [{"interface":"eth0","reason":"timeout"}].
QString failuresText(const QVector<InterfaceFailure> &failures) {
    if (failures.isEmpty())
        return QString();
    QJsonArray list;
    for (const InterfaceFailure &failure : failures)
        list.append(QJsonObject{{QStringLiteral("interface"), failure.interfaceName},
                                {QStringLiteral("reason"), failure.reason}});
    return QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact));
}

// The folder of a new record is the user's alone; an existing one is left as it is.
QString makeFolder(const QString &folder) {
    // An existing folder is returned as no problem, and its mode is not changed.
    if (QFileInfo(folder).isDir())
        return QString();
    const QFileInfo info(folder);
    // Parent folders are made with the default mode; only the last folder gets 0700, which the
    // process umask can narrow further.
    if (!QDir().mkpath(info.absolutePath()))
        return QString::fromLocal8Bit(std::strerror(errno));
    // EEXIST is accepted, because another process may have made the folder between the isDir check
    // and this call.
    if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0 && errno != EEXIST)
        return QString::fromLocal8Bit(std::strerror(errno));
    return QString();
}

// A new record file is made readable by its owner alone before SQLite opens it (SQLite
// gives its journal files the same mode).
QString makeFile(const QString &path) {
    // With O_EXCL an existing file is never opened or given a new mode; EEXIST counts as success.
    // A new file is left empty for SQLite to make into a database.
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return errno == EEXIST ? QString() : QString::fromLocal8Bit(std::strerror(errno));
    ::close(fd);
    return QString();
}

// Binds the values in order; an empty text is bound as one (a null QString would be NULL).
void bind(QSqlQuery &query, std::initializer_list<QVariant> values) {
    // Every other value, including the typed null LongLong that writeAction binds for "no site",
    // is passed as it is. Only a null QString is changed, to "", so queries that compare text
    // against '' see it.
    for (const QVariant &value : values)
        query.addBindValue(value.userType() == QMetaType::QString && value.toString().isNull()
                               ? QVariant(QStringLiteral(""))
                               : value);
}

} // namespace

// The connection name is the object's address in hex, so two stores in one process use separate Qt
// connections. Any engine other than Postgres maps to SQLite.
RecordStore::RecordStore(RecordLocation location)
    : m_location(std::move(location)),
      m_engine(m_location.engine() == RecordLocation::Engine::Postgres
                   ? RecordSchema::Engine::Postgres
                   : RecordSchema::Engine::Sqlite),
      m_connection(QStringLiteral("idevuva-record-%1").arg(quintptr(this), 0, 16)) {}

// A connection exists only after openSqlite or openPostgres has added it, so a store that was
// never opened removes nothing. The temporary handle from database() is gone before removeDatabase
// runs.
RecordStore::~RecordStore() {
    if (QSqlDatabase::contains(m_connection)) {
        database().close();
        QSqlDatabase::removeDatabase(m_connection);
    }
}

// Passing false keeps Qt from opening a closed connection again on lookup.
QSqlDatabase RecordStore::database() const {
    return QSqlDatabase::database(m_connection, false);
}

// Every user-facing problem from the store is built here and names the record, e.g. "The record X
// cannot be used: it is not open".
QString RecordStore::unusable(const QString &why) const {
    return tr("The record %1 cannot be used: %2").arg(m_location.displayName(), why);
}

QString RecordStore::failure(const QSqlQuery &query) const {
    return unusable(query.lastError().text());
}

// `version` is the schema target handed to RecordSchema::upgrade. The engine's own open step only
// reads the version. Writing happens only in upgrade, after that read has passed.
RecordResult<int> RecordStore::open(int version) {
    if (m_location.isOff())
        return RecordResult<int>::failed(tr("The record is off"));
    RecordResult<int> opened =
        m_engine == RecordSchema::Engine::Sqlite ? openSqlite() : openPostgres();
    if (opened.ok()) {
        QSqlDatabase db = database();
        opened = RecordSchema::upgrade(db, m_engine, m_location.displayName(), version);
    }
    // Only a fully opened and upgraded record sets m_open. A failed open closes the connection but
    // leaves it registered under m_connection.
    m_open = opened.ok();
    if (!m_open)
        database().close();
    return opened;
}

RecordResult<int> RecordStore::openSqlite() {
    using Result = RecordResult<int>;
    const QString path = m_location.path();
    // The folder is made before the file, so a new record file is created inside a folder only its
    // owner can enter.
    QString problem = makeFolder(QFileInfo(path).absolutePath());
    if (problem.isEmpty())
        problem = makeFile(path);
    if (!problem.isEmpty())
        return Result::failed(unusable(problem));
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    db.setDatabaseName(path);
    // A locked database makes SQLite wait up to 10000 ms for the other writer before a statement
    // fails.
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
    if (!db.open())
        return Result::failed(unusable(db.lastError().text()));
    // Read before anything is written: a newer record, a file that is not a database or
    // a corrupt one is left exactly as it was.
    const Result found = RecordSchema::check(db, m_engine, path);
    if (!found.ok())
        return found;
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("PRAGMA journal_mode = WAL")) || !query.next() ||
        query.value(0).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0)
        return Result::failed(unusable(query.lastError().isValid()
                                           ? query.lastError().text()
                                           : tr("the file cannot be written")));
    // foreign_keys holds only for the connection that sets it, so it is set on every open.
    for (const char *pragma : {"PRAGMA synchronous = NORMAL", "PRAGMA foreign_keys = ON"})
        if (!query.exec(QString::fromLatin1(pragma)))
            return Result::failed(failure(query));
    return found;
}

// The refusal comes before any connection is added, so nothing is sent to the server.
RecordResult<int> RecordStore::openPostgres() {
    // libpq would take a password from the environment before its password file.
    if (qEnvironmentVariableIsSet("PGPASSWORD"))
        return RecordResult<int>::failed(
            unusable(tr("PGPASSWORD is set; the record's password is read from ~/.pgpass or "
                        "the file PGPASSFILE names, never from the environment")));
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_connection);
    db.setHostName(m_location.host());
    db.setPort(m_location.port());
    db.setUserName(m_location.user());
    db.setDatabaseName(m_location.database());
    // No password is ever given here: libpq reads ~/.pgpass or the file PGPASSFILE names.
    QString options = QStringLiteral("connect_timeout=10;application_name=idevuva");
    if (!m_location.sslMode().isEmpty())
        options += QStringLiteral(";sslmode=") + m_location.sslMode();
    db.setConnectOptions(options);
    if (!db.open())
        return RecordResult<int>::failed(unusable(db.lastError().text().trimmed()));
    // The version is only read here; open runs the upgrade afterwards.
    return RecordSchema::check(db, m_engine, m_location.displayName());
}

// `problem` is written only on failure, so callers that start with an empty text can still tell
// later whether any step reported one.
bool RecordStore::exec(QSqlQuery &query, QString *problem) const {
    if (query.exec())
        return true;
    *problem = failure(query);
    return false;
}

// On SQLite, BEGIN IMMEDIATE takes the write lock at the start. A transaction that first reads and
// then writes therefore waits on the busy timeout at the start, instead of failing halfway
// through.
bool RecordStore::begin(QString *problem) {
    QSqlQuery query(database());
    if (query.exec(m_engine == RecordSchema::Engine::Sqlite ? QStringLiteral("BEGIN IMMEDIATE")
                                                            : QStringLiteral("BEGIN")))
        return true;
    *problem = failure(query);
    return false;
}

void RecordStore::rollback() {
    // The result is ignored. This runs after a failed step or a failed commit, when the original
    // problem is already recorded.
    QSqlQuery(database()).exec(QStringLiteral("ROLLBACK"));
}

bool RecordStore::commit(QString *problem) {
    QSqlQuery query(database());
    if (query.exec(QStringLiteral("COMMIT")))
        return true;
    *problem = failure(query);
    // A failed commit is rolled back, so the connection is not left inside an open transaction.
    rollback();
    return false;
}

// Returns -1 on a failed query (with `problem` set), 0 when no site has that name, and otherwise
// the site's id. Callers that write treat 0 as a failure or, in writeAction, as "no site".
qint64 RecordStore::siteId(const QString &name, bool create, QString *problem) {
    QSqlQuery query(database());
    if (create) {
        // Two writers naming a new site at once: the second waits for the first and
        // inserts nothing.
        query.prepare(QStringLiteral("INSERT INTO sites (name) VALUES (?) ON CONFLICT (name) "
                                     "DO NOTHING"));
        // A name that already exists inserts nothing, and the SELECT below still finds its id.
        bind(query, {name});
        if (!exec(query, problem))
            return -1;
    }
    // PostgreSQL: the site's searches are written one at a time (SQLite's writes are).
    query.prepare(create && m_engine == RecordSchema::Engine::Postgres
                      ? QStringLiteral("SELECT id FROM sites WHERE name = ? FOR UPDATE")
                      : QStringLiteral("SELECT id FROM sites WHERE name = ?"));
    bind(query, {name});
    if (!exec(query, problem))
        return -1;
    return query.next() ? query.value(0).toLongLong() : 0;
}

// Fills `latest` with each card of the site and its newest state, the one with the highest id,
// keyed by card key. Columns 0 to 2 are the card id, state id and last search id, and the state
// starts at column 3.
bool RecordStore::latestStates(qint64 siteId, QHash<QString, Latest> *latest, QString *problem) {
    QSqlQuery query(database());
    query.setForwardOnly(true);
    query.prepare(
        QStringLiteral("SELECT c.id, s.id, s.last_search_id, %1 FROM cards c "
                       "JOIN card_states s ON s.card_id = c.id WHERE c.site_id = ? "
                       "AND s.id = (SELECT MAX(id) FROM card_states WHERE card_id = c.id)")
            .arg(QLatin1String(STATE_COLUMNS)));
    query.addBindValue(siteId);
    if (!exec(query, problem))
        return false;
    while (query.next()) {
        Latest entry;
        entry.cardId = query.value(0).toLongLong();
        entry.stateId = query.value(1).toLongLong();
        entry.lastSearchId = query.value(2).toLongLong();
        entry.state = stateFrom(query, 3);
        latest->insert(entry.state.key, entry);
    }
    return true;
}

// Reads ten columns from `first` in the order of STATE_COLUMNS, so the two must change together.
// dhcp and protected are stored as integers, and any nonzero value reads as true.
CardState RecordStore::stateFrom(const QSqlQuery &query, int first) {
    CardState state;
    state.key = query.value(first).toString();
    state.serial = query.value(first + 1).toString();
    state.ip = query.value(first + 2).toString();
    state.mask = query.value(first + 3).toString();
    state.gateway = query.value(first + 4).toString();
    state.dhcp = query.value(first + 5).toInt() != 0;
    state.protection = query.value(first + 6).toInt() != 0;
    state.firmware = query.value(first + 7).toString();
    state.mac = query.value(first + 8).toString();
    state.interfaceName = query.value(first + 9).toString();
    return state;
}

// The four statements are prepared once per search and rebound for each card. The assignment
// replaces any queries already in `statements`.
bool RecordStore::prepare(CardStatements &statements, QString *problem) const {
    const QSqlDatabase db = database();
    statements = {QSqlQuery(db), QSqlQuery(db), QSqlQuery(db), QSqlQuery(db)};
    // On a conflicting key the upsert only moves last_seen_ms, and RETURNING still gives the
    // existing card's id, so new and known keys are handled alike.
    const std::pair<QSqlQuery *, const char *> texts[] = {
        {&statements.insertCard,
         "INSERT INTO cards (site_id, card_key, mac, serial, first_seen_ms, last_seen_ms) "
         "VALUES (?, ?, ?, ?, ?, ?) ON CONFLICT (site_id, card_key) DO UPDATE SET "
         "last_seen_ms = excluded.last_seen_ms RETURNING id"},
        {&statements.touchCard, "UPDATE cards SET last_seen_ms = ?, serial = ? WHERE id = ?"},
        {&statements.insertState,
         "INSERT INTO card_states (card_id, first_search_id, last_search_id, first_ms, last_ms, "
         "ip, mask, gateway, dhcp, protected, firmware, mac, interface) "
         "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"},
        {&statements.extendState,
         "UPDATE card_states SET last_search_id = ?, last_ms = ? WHERE id = ?"},
    };
    for (const auto &text : texts)
        if (!text.first->prepare(QString::fromLatin1(text.second))) {
            *problem = failure(*text.first);
            return false;
        }
    return true;
}

bool RecordStore::insertState(QSqlQuery &query, qint64 cardId, qint64 searchId, qint64 atMs,
                              const CardState &card, QString *problem) {
    // The search id and the time are each bound twice: a new state's span starts and ends at this
    // one search.
    bind(query, {QVariant(cardId), QVariant(searchId), QVariant(searchId), QVariant(atMs),
                 QVariant(atMs), QVariant(card.ip), QVariant(card.mask), QVariant(card.gateway),
                 QVariant(int(card.dhcp)), QVariant(int(card.protection)), QVariant(card.firmware),
                 QVariant(card.mac), QVariant(card.interfaceName)});
    return exec(query, problem);
}

// Decides among three writes by comparing the card with its newest stored state in `latest`. For
// example, with previousSearch 41 and this search 42: a state last seen in 41 and unchanged is
// extended to 42. A state last seen in 40, or one that changed, gets a new row spanning 42 only.
// An unknown key gets a card row and a first state.
bool RecordStore::writeCard(CardStatements &statements, const CardState &card, qint64 siteId,
                            qint64 searchId, qint64 previousSearch, qint64 atMs,
                            const QHash<QString, Latest> &latest, QString *problem) {
    const auto known = latest.constFind(card.key);
    if (known == latest.constEnd()) {
        QSqlQuery &query = statements.insertCard;
        bind(query, {QVariant(siteId), QVariant(card.key), QVariant(card.mac),
                     QVariant(card.serial), QVariant(atMs), QVariant(atMs)});
        if (!exec(query, problem) || !query.next())
            return false;
        const qint64 cardId = query.value(0).toLongLong();
        // The RETURNING result is released before insertState runs another statement on the same
        // connection.
        query.finish();
        return insertState(statements.insertState, cardId, searchId, atMs, card, problem);
    }
    // A known card still gets its last sighting and serial refreshed, whichever state row follows.
    bind(statements.touchCard, {QVariant(atMs), QVariant(card.serial), QVariant(known->cardId)});
    if (!exec(statements.touchCard, problem))
        return false;
    // The same state, seen in the site's search before this one: its span grows. A change,
    // or a card back after a search without it: a new state.
    if (!known->state.sameState(card) || known->lastSearchId != previousSearch)
        return insertState(statements.insertState, known->cardId, searchId, atMs, card, problem);
    bind(statements.extendState, {QVariant(searchId), QVariant(atMs), QVariant(known->stateId)});
    return exec(statements.extendState, problem);
}

RecordResult<qint64> RecordStore::writeSearch(const SearchVisit &visit) {
    using Result = RecordResult<qint64>;
    QString problem;
    // A store that is not open gets the "not open" sentence. A failed BEGIN gives the driver's
    // problem instead.
    if (!m_open || !begin(&problem))
        return Result::failed(m_open ? problem : unusable(tr("it is not open")));
    // The lambda rolls back, then falls back to a general sentence when no step set `problem`,
    // such as a query that returned no row.
    const auto fail = [&]() {
        rollback();
        return Result::failed(problem.isEmpty() ? unusable(tr("a write failed")) : problem);
    };
    const qint64 site = siteId(visit.site, true, &problem);
    // Zero is treated as a failure as well, since a site was just inserted or found.
    if (site <= 0)
        return fail();
    QSqlQuery query(database());
    query.prepare(QStringLiteral("SELECT MAX(id) FROM searches WHERE site_id = ?"));
    query.addBindValue(site);
    if (!exec(query, &problem) || !query.next())
        return fail();
    // MAX over no rows is NULL, which reads as 0 when the site has no search yet. This search's id
    // is not yet in the table when this is read.
    const qint64 previous = query.value(0).toLongLong();
    query.prepare(QStringLiteral("INSERT INTO searches (site_id, at_ms, host, os_user, "
                                 "interfaces, cards_answered, failures) "
                                 "VALUES (?, ?, ?, ?, ?, ?, ?) RETURNING id"));
    // cards_answered counts every card in the visit, including repeated keys that the loop below
    // skips.
    bind(query, {QVariant(site), QVariant(visit.atMs), QVariant(visit.host), QVariant(visit.user),
                 QVariant(visit.interfaces.join(QLatin1Char(' '))),
                 QVariant(int(visit.cards.size())), QVariant(failuresText(visit.failures))});
    if (!exec(query, &problem) || !query.next())
        return fail();
    const qint64 search = query.value(0).toLongLong();
    query.finish(); // SQLite commits only when no statement is left running
    QHash<QString, Latest> latest;
    if (!latestStates(site, &latest, &problem))
        return fail();
    QSet<QString> written;
    {
        CardStatements statements;
        if (!prepare(statements, &problem))
            return fail();
        for (const CardState &card : visit.cards) {
            // A key that appears twice in one visit is written once, from its first occurrence.
            if (written.contains(card.key))
                continue;
            written.insert(card.key);
            if (!writeCard(statements, card, site, search, previous, visit.atMs, latest, &problem))
                return fail();
        }
    } // no statement left running at the commit
    if (!commit(&problem))
        return Result::failed(problem);
    return {search, QString()};
}

// Stores the fields that RecordedAction::kept returns, numbered from 0 in that order. readFields
// reads them back ordered by this position.
bool RecordStore::writeFields(qint64 actionId, const QVector<FieldChange> &fields,
                              QString *problem) {
    QSqlQuery query(database());
    query.prepare(QStringLiteral("INSERT INTO action_fields (action_id, position, field, "
                                 "before_value, after_value) VALUES (?, ?, ?, ?, ?)"));
    int position = 0;
    for (const FieldChange &change : RecordedAction::kept(fields)) {
        bind(query, {QVariant(actionId), QVariant(position++), QVariant(change.field),
                     QVariant(change.before), QVariant(change.after)});
        if (!exec(query, problem))
            return false;
    }
    return true;
}

RecordResult<qint64> RecordStore::writeAction(const RecordedAction &action) {
    using Result = RecordResult<qint64>;
    QString problem;
    if (!m_open || !begin(&problem))
        return Result::failed(m_open ? problem : unusable(tr("it is not open")));
    const auto fail = [&]() {
        rollback();
        return Result::failed(problem.isEmpty() ? unusable(tr("a write failed")) : problem);
    };
    // An action with no site name gets 0 here and is stored with a NULL site_id.
    const qint64 site = action.site.isEmpty() ? 0 : siteId(action.site, true, &problem);
    if (site < 0)
        return fail();
    QSqlQuery query(database());
    query.prepare(QStringLiteral(
        "INSERT INTO actions (at_ms, os_user, host, site_id, mac, serial, interface, kind, "
        "outcome, reason, new_mac) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) RETURNING id"));
    bind(query, {QVariant(action.atMs), QVariant(action.user), QVariant(action.host),
                 site > 0 ? QVariant(site) : QVariant(QVariant::LongLong), QVariant(action.mac),
                 QVariant(action.serial), QVariant(action.interfaceName),
                 QVariant(RecordedAction::kindName(action.kind)),
                 QVariant(RecordedAction::outcomeName(action.outcome)), QVariant(action.reason),
                 QVariant(action.newMac)});
    if (!exec(query, &problem) || !query.next())
        return fail();
    const qint64 id = query.value(0).toLongLong();
    query.finish();
    if (!writeFields(id, action.fields, &problem))
        return fail();
    if (!commit(&problem))
        return Result::failed(problem);
    return {id, QString()};
}

// Finds the site's newest search (by id) with at_ms at or before atMs, then every state whose span
// covers that search. For example, spans 3..5 and 6..6 with search 5 give the first one only. When
// there is no such search, or no such site, the result is ok with found false and no cards.
RecordResult<SiteSnapshot> RecordStore::snapshot(const QString &site, qint64 atMs) {
    using Result = RecordResult<SiteSnapshot>;
    QString problem;
    if (!m_open)
        return Result::failed(unusable(tr("it is not open")));
    SiteSnapshot snapshot;
    const qint64 id = siteId(site, false, &problem);
    if (id < 0)
        return Result::failed(problem);
    QSqlQuery query(database());
    query.prepare(QStringLiteral("SELECT id, at_ms FROM searches WHERE site_id = ? AND at_ms <= ? "
                                 "ORDER BY id DESC LIMIT 1"));
    query.addBindValue(id);
    query.addBindValue(atMs);
    if (!exec(query, &problem))
        return Result::failed(problem);
    if (!query.next())
        return {snapshot, QString()};
    const qint64 search = query.value(0).toLongLong();
    snapshot.found = true;
    snapshot.atMs = query.value(1).toLongLong();
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT %1 FROM card_states s JOIN cards c ON c.id = s.card_id "
                                 "WHERE c.site_id = ? AND s.last_search_id >= ? "
                                 "AND s.first_search_id <= ?")
                      .arg(QLatin1String(STATE_COLUMNS)));
    // The site id once, then the search id twice, one for each end of the span test.
    for (const qint64 value : {id, search, search})
        query.addBindValue(value);
    if (!exec(query, &problem))
        return Result::failed(problem);
    while (query.next()) {
        const CardState state = stateFrom(query, 0);
        snapshot.cards.insert(state.key, state);
    }
    return {snapshot, QString()};
}

// The caller supplies the WHERE text and its values in the same order. Rows come ordered by card,
// then state, so each row can be compared with the previous row of the same card.
bool RecordStore::readStates(const QString &where, const QVariantList &values, qint64 sinceMs,
                             QVector<HistoryEntry> *entries, QString *problem) {
    QSqlQuery query(database());
    query.setForwardOnly(true);
    query.prepare(
        QStringLiteral("SELECT c.id, s.first_ms, t.name, %1 FROM card_states s "
                       "JOIN cards c ON c.id = s.card_id JOIN sites t ON t.id = c.site_id "
                       "WHERE %2 ORDER BY c.id, s.id")
            .arg(QLatin1String(STATE_COLUMNS), where));
    for (const QVariant &value : values)
        query.addBindValue(value);
    if (!exec(query, problem))
        return false;
    // -1 matches no card id, so a card's first state has an empty change list.
    qint64 card = -1;
    CardState before;
    while (query.next()) {
        HistoryEntry entry;
        entry.kind = HistoryEntry::Kind::State;
        entry.atMs = query.value(1).toLongLong();
        entry.site = query.value(2).toString();
        entry.state = stateFrom(query, 3);
        const qint64 id = query.value(0).toLongLong();
        // A card back after an absence in the same state has a state of its own, with
        // nothing changed.
        if (id == card)
            entry.changes = CardState::changes(before, entry.state);
        card = id;
        before = entry.state;
        // States older than sinceMs are still read, so that the first state shown has its changes
        // against the state before it. For example, states at 100 and 200 with sinceMs 150 give
        // only the 200 entry, with changes against the 100 state.
        if (entry.atMs >= sinceMs)
            entries->push_back(entry);
    }
    return true;
}

bool RecordStore::readActions(const QString &where, const QVariantList &values, qint64 sinceMs,
                              QVector<HistoryEntry> *entries, QString *problem) {
    QSqlQuery query(database());
    query.setForwardOnly(true);
    // Unlike readStates, the time filter is in SQL. The LEFT JOIN keeps actions without a site,
    // whose site name reads as empty.
    query.prepare(QStringLiteral("SELECT a.id, a.at_ms, t.name, a.os_user, a.host, a.mac, "
                                 "a.serial, a.interface, a.kind, a.outcome, a.reason, a.new_mac "
                                 "FROM actions a LEFT JOIN sites t ON t.id = a.site_id "
                                 "WHERE a.at_ms >= ? AND (%1) ORDER BY a.id")
                      .arg(where));
    query.addBindValue(sinceMs);
    for (const QVariant &value : values)
        query.addBindValue(value);
    if (!exec(query, problem))
        return false;
    // `ids` runs parallel to the entries added here: ids[i] is the action of the entry at index
    // first + i.
    QVector<qint64> ids;
    const int first = entries->size();
    while (query.next()) {
        HistoryEntry entry;
        entry.kind = HistoryEntry::Kind::Action;
        ids.push_back(query.value(0).toLongLong());
        entry.atMs = entry.action.atMs = query.value(1).toLongLong();
        entry.site = entry.action.site = query.value(2).toString();
        RecordedAction &action = entry.action;
        action.user = query.value(3).toString();
        action.host = query.value(4).toString();
        action.mac = query.value(5).toString();
        action.serial = query.value(6).toString();
        action.interfaceName = query.value(7).toString();
        RecordedAction::kindFromName(query.value(8).toString(), &action.kind);
        RecordedAction::outcomeFromName(query.value(9).toString(), &action.outcome);
        action.reason = query.value(10).toString();
        action.newMac = query.value(11).toString();
        entries->push_back(entry);
    }
    // The new entries are copied out so readFields can index them from 0, then copied back over
    // the same positions.
    QVector<HistoryEntry> added(entries->begin() + first, entries->end());
    if (!readFields(&added, ids, problem))
        return false;
    std::copy(added.begin(), added.end(), entries->begin() + first);
    return true;
}

// Runs the query once per action id and appends each row's field, before and after values to the
// entry at the same index.
bool RecordStore::readFields(QVector<HistoryEntry> *entries, const QVector<qint64> &ids,
                             QString *problem) {
    QSqlQuery query(database());
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT field, before_value, after_value FROM action_fields "
                                 "WHERE action_id = ? ORDER BY position"));
    for (int i = 0; i < ids.size(); ++i) {
        query.addBindValue(ids[i]);
        if (!exec(query, problem))
            return false;
        while (query.next())
            (*entries)[i].action.fields.push_back(
                {query.value(0).toString(), query.value(1).toString(), query.value(2).toString()});
    }
    return true;
}

// Sorts by time, newest first. The sort is stable, so entries with equal times keep the order they
// were read in: all states before all actions, and each group by card or action id.
RecordResult<QVector<HistoryEntry>> RecordStore::newestFirst(QVector<HistoryEntry> entries) {
    std::stable_sort(entries.begin(), entries.end(),
                     [](const HistoryEntry &a, const HistoryEntry &b) { return a.atMs > b.atMs; });
    return {entries, QString()};
}

// Gathers every MAC that the text could stand for. It starts with the text as given and in upper
// case, adds the MACs of cards whose serial equals it, then follows verified MAC writes. It
// returns an empty list with `problem` set when a query fails.
QStringList RecordStore::linkedMacs(const QString &macOrSerial, QString *problem) {
    QStringList macs{macOrSerial, macOrSerial.toUpper()};
    QSqlQuery query(database());
    query.prepare(QStringLiteral("SELECT DISTINCT mac FROM cards WHERE serial = ?"));
    query.addBindValue(macOrSerial);
    if (!exec(query, problem))
        return {};
    while (query.next())
        macs << query.value(0).toString();
    // A factory MAC write joins the old and the new MAC, both ways, as far as they go.
    query.prepare(QStringLiteral("SELECT mac, new_mac FROM actions WHERE kind = ? AND "
                                 "outcome = ? AND new_mac <> ''"));
    query.addBindValue(RecordedAction::kindName(RecordedAction::Kind::MacWrite));
    query.addBindValue(RecordedAction::outcomeName(RecordedAction::Outcome::Verified));
    if (!exec(query, problem))
        return {};
    QVector<QPair<QString, QString>> writes;
    while (query.next())
        writes.push_back({query.value(0).toString(), query.value(1).toString()});
    // The loop repeats until a pass adds nothing. For example, with writes A→B and B→C and input
    // A, the first pass adds B and then C, and the second pass adds nothing and stops. Each pass
    // either adds an entry or ends the loop, so it ends.
    for (bool grew = true; grew;) {
        grew = false;
        for (const auto &write : writes)
            if (macs.contains(write.first) != macs.contains(write.second)) {
                macs << (macs.contains(write.first) ? write.second : write.first);
                grew = true;
            }
    }
    macs.removeDuplicates();
    return macs;
}

RecordResult<QVector<HistoryEntry>> RecordStore::cardHistory(const QString &macOrSerial,
                                                             const QString &site, qint64 sinceMs) {
    using Result = RecordResult<QVector<HistoryEntry>>;
    QString problem;
    if (!m_open)
        return Result::failed(unusable(tr("it is not open")));
    const QStringList macs = linkedMacs(macOrSerial, &problem);
    if (!problem.isEmpty())
        return Result::failed(problem);
    QStringList marks;
    QVariantList values;
    for (const QString &mac : macs) {
        marks << QStringLiteral("?");
        values << mac;
    }
    // One mark per MAC, e.g. three MACs give "c.mac IN (?,?,?)". The list always has at least the
    // two starting entries.
    const QString in = marks.join(QLatin1Char(','));
    QString cardWhere = QStringLiteral("c.mac IN (%1)").arg(in);
    QString actionWhere =
        QStringLiteral("a.mac IN (%1) OR a.new_mac IN (%1) OR (a.serial = ? AND a.serial <> '')")
            .arg(in);
    // Both uses of %1 in actionWhere take the same marks, so the MAC values are bound twice, once
    // for mac and once for new_mac. The original text follows, for the serial test.
    QVariantList actionValues = values + values;
    actionValues << macOrSerial;
    if (!site.isEmpty()) {
        cardWhere += QStringLiteral(" AND t.name = ?");
        actionWhere = QStringLiteral("(%1) AND t.name = ?").arg(actionWhere);
        // The site's value goes after the MAC values, matching where its mark sits in each WHERE
        // text.
        values << site;
        actionValues << site;
    }
    QVector<HistoryEntry> entries;
    if (!readStates(cardWhere, values, sinceMs, &entries, &problem) ||
        !readActions(actionWhere, actionValues, sinceMs, &entries, &problem))
        return Result::failed(problem);
    // readActions appends after the states that readStates added, and newestFirst then merges the
    // two by time.
    return newestFirst(entries);
}

RecordResult<QVector<HistoryEntry>> RecordStore::siteHistory(const QString &site, qint64 sinceMs) {
    using Result = RecordResult<QVector<HistoryEntry>>;
    QString problem;
    if (!m_open)
        return Result::failed(unusable(tr("it is not open")));
    QVector<HistoryEntry> entries;
    // Both filters require a site name, so actions stored without a site never show here.
    if (!readStates(QStringLiteral("t.name = ?"), {site}, sinceMs, &entries, &problem) ||
        !readActions(QStringLiteral("t.name = ?"), {site}, sinceMs, &entries, &problem))
        return Result::failed(problem);
    return newestFirst(entries);
}

// Returns the list of faults found, and an empty list when the record holds together. A failed
// query is returned as a problem instead.
RecordResult<QStringList> RecordStore::check() {
    using Result = RecordResult<QStringList>;
    if (!m_open)
        return Result::failed(unusable(tr("it is not open")));
    QStringList faults;
    QSqlQuery query(database());
    query.setForwardOnly(true);
    if (m_engine == RecordSchema::Engine::Sqlite) {
        // integrity_check answers with one row "ok" when sound. Otherwise every row is a message,
        // and each message becomes a fault.
        if (!query.exec(QStringLiteral("PRAGMA integrity_check")))
            return Result::failed(failure(query));
        while (query.next())
            if (query.value(0).toString() != QLatin1String("ok"))
                faults << query.value(0).toString();
    }
    // The references, asked the same way of both engines.
    const char *const orphans[][2] = {
        {"searches", "SELECT COUNT(*) FROM searches WHERE site_id NOT IN (SELECT id FROM sites)"},
        {"cards", "SELECT COUNT(*) FROM cards WHERE site_id NOT IN (SELECT id FROM sites)"},
        {"card_states",
         "SELECT COUNT(*) FROM card_states WHERE card_id NOT IN (SELECT id FROM cards) "
         "OR first_search_id > last_search_id OR first_ms > last_ms"},
        {"actions", "SELECT COUNT(*) FROM actions WHERE site_id IS NOT NULL "
                    "AND site_id NOT IN (SELECT id FROM sites)"},
        {"action_fields",
         "SELECT COUNT(*) FROM action_fields WHERE action_id NOT IN (SELECT id FROM actions)"},
    };
    for (const auto &orphan : orphans) {
        if (!query.exec(QString::fromLatin1(orphan[1])) || !query.next())
            return Result::failed(failure(query));
        // Each table with a nonzero count adds one fault that names the table and the number of
        // rows.
        if (const qint64 count = query.value(0).toLongLong())
            faults << tr("%1: %n row(s) whose references do not hold", nullptr, int(count))
                          .arg(QLatin1String(orphan[0]));
    }
    return {faults, QString()};
}

// Deletes everything older than beforeMs in one transaction and reports counts per table. A state
// is removed only when its span ended before beforeMs, so a span that crosses beforeMs stays
// whole.
RecordResult<RecordStore::Pruned> RecordStore::prune(qint64 beforeMs, bool actions) {
    using Result = RecordResult<Pruned>;
    QString problem;
    if (!m_open || !begin(&problem))
        return Result::failed(m_open ? problem : unusable(tr("it is not open")));
    Pruned pruned;
    // The order matters: states go first, then cards left with no state, then searches, and action
    // fields before their actions. Deleted action fields are not counted.
    const std::pair<const char *, int *> steps[] = {
        {"DELETE FROM card_states WHERE last_ms < ?", &pruned.states},
        {"DELETE FROM cards WHERE last_seen_ms < ? AND id NOT IN "
         "(SELECT card_id FROM card_states)",
         &pruned.cards},
        {"DELETE FROM searches WHERE at_ms < ?", &pruned.searches},
        {"DELETE FROM action_fields WHERE action_id IN (SELECT id FROM actions WHERE at_ms < ?)",
         nullptr},
        {"DELETE FROM actions WHERE at_ms < ?", &pruned.actions},
    };
    QSqlQuery query(database());
    for (const auto &step : steps) {
        // With `actions` false, only the two steps whose text contains "action" are skipped. No
        // other step's text contains it.
        if (!actions && QByteArray(step.first).contains("action"))
            continue;
        query.prepare(QString::fromLatin1(step.first));
        query.addBindValue(beforeMs);
        if (!exec(query, &problem)) {
            rollback();
            return Result::failed(problem);
        }
        if (step.second)
            *step.second = query.numRowsAffected();
    }
    if (!commit(&problem))
        return Result::failed(problem);
    return {pruned, QString()};
}

// Names come back sorted. A store that is not open is refused like every other read.
RecordResult<QStringList> RecordStore::siteNames() {
    using Result = RecordResult<QStringList>;
    QString problem;
    if (!m_open)
        return Result::failed(unusable(tr("it is not open")));
    QSqlQuery query(database());
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT name FROM sites ORDER BY name"));
    if (!exec(query, &problem))
        return Result::failed(problem);
    QStringList names;
    while (query.next())
        names << query.value(0).toString();
    return {names, QString()};
}

// Times come in chronological order, and equal times follow search id.
RecordResult<QVector<qint64>> RecordStore::searchTimes(const QString &site) {
    using Result = RecordResult<QVector<qint64>>;
    QString problem;
    if (!m_open)
        return Result::failed(unusable(tr("it is not open")));
    QSqlQuery query(database());
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT s.at_ms FROM searches s JOIN sites t ON t.id = s.site_id "
                                 "WHERE t.name = ? ORDER BY s.at_ms, s.id"));
    query.addBindValue(site);
    if (!exec(query, &problem))
        return Result::failed(problem);
    QVector<qint64> times;
    while (query.next())
        times.push_back(query.value(0).toLongLong());
    return {times, QString()};
}

// Each card of the site with its newest state and its first and last sighting, in card id order. A
// card with no state row is left out by the inner join.
RecordResult<QVector<RecordStore::SeenCard>> RecordStore::seenCards(const QString &site) {
    using Result = RecordResult<QVector<SeenCard>>;
    QString problem;
    if (!m_open)
        return Result::failed(unusable(tr("it is not open")));
    QSqlQuery query(database());
    query.setForwardOnly(true);
    query.prepare(
        QStringLiteral("SELECT c.first_seen_ms, c.last_seen_ms, %1 FROM cards c "
                       "JOIN sites t ON t.id = c.site_id JOIN card_states s ON s.card_id = c.id "
                       "WHERE t.name = ? AND s.id = "
                       "(SELECT MAX(id) FROM card_states WHERE card_id = c.id) ORDER BY c.id")
            .arg(QLatin1String(STATE_COLUMNS)));
    query.addBindValue(site);
    if (!exec(query, &problem))
        return Result::failed(problem);
    QVector<SeenCard> cards;
    while (query.next())
        cards.push_back(
            {stateFrom(query, 2), query.value(0).toLongLong(), query.value(1).toLongLong()});
    return {cards, QString()};
}
