// The site record against the real engines: SQLite files, and a PostgreSQL 15 server the
// suite starts and stops itself. Each behaviour runs on both with the same rows.

#include "postgresserver.h"
#include "recordstore.h"
#include "recordwriter.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const QByteArray CARD_PASSWORD = "CardPw-73q";  // in the cards' replies
const QByteArray TYPED_PASSWORD = "Typed-9xKe"; // given in an action
// One day in milliseconds, the step diff and prune use between visits; the LL suffix makes the
// product a 64-bit value.
constexpr qint64 DAY = 24 * 3600 * 1000LL;
// Base time in milliseconds that every search and action time in these tests is an offset from.
constexpr qint64 T0 = 1767225600000LL; // 2026-01-01T00:00:00Z

// A card as the tests describe it: every field has a default but the MAC, so a test copies one
// card and changes a single field to make a new state.
struct Card {
    QString mac;
    // Fields after mac are in the order aggregate initialisation fills them: Card{mac, ip} sets
    // only the first two and leaves the rest at their defaults.
    QString ip = QStringLiteral("10.0.0.10");
    QString serial = QStringLiteral("S1");
    QString firmware = QStringLiteral("2.1.0");
    bool dhcpDisabled = true;
    bool protection = false;
    QString mask = QStringLiteral("255.255.255.0");
    QString gateway = QStringLiteral("10.0.0.1");
    QString interfaceName = QStringLiteral("eth0");
};

// Builds the CardState the store receives by filling a CardRecord from a Card, then wrapping it
// with the card's interface name.
CardState stateOf(const Card &card) {
    auto record = std::make_shared<CardRecord>();
    MacAddress mac{};
    // For "02:5A:C3:90:00:0A" the six parts parse in base 16 to 0x02, 0x5A, and so on; a part
    // missing from a shorter string reads as empty and gives 0.
    const QStringList bytes = card.mac.split(QLatin1Char(':'));
    for (int i = 0; i < 6; ++i)
        mac[i] = std::uint8_t(bytes.value(i).toUInt(nullptr, 16));
    record->setMac(mac);
    // The dereference needs the text to parse as IPv4; every ip, mask and gateway in these tests
    // is a dotted quad.
    record->setIp(*CardRecord::parseIpv4(card.ip));
    record->setMask(*CardRecord::parseIpv4(card.mask));
    record->setGateway(*CardRecord::parseIpv4(card.gateway));
    record->setSerialNumber(card.serial.toUtf8());
    record->setDhcpDisabled(card.dhcpDisabled);
    record->setPasswordProtected(card.protection);
    // The same user and CARD_PASSWORD go into every card, protected or not.
    record->setUser("admin");
    record->setPassword(CARD_PASSWORD);
    // The firmware text's bytes are copied straight into the raw record at the firmware field's
    // offset, with no setter in between.
    std::copy_n(card.firmware.toLatin1().constData(), card.firmware.size(),
                record->record().begin() + recordfield::FIRMWARE_VERSION);
    // The interface name travels with the card; the snapshots here are keyed by the MAC, '%' and
    // this name, as in "02:5A:C3:90:00:0A%eth0".
    return CardState::of(FoundCard{record, card.interfaceName});
}

// One search at a site at atMs: fixed host and user, two interfaces searched, and the given cards
// as found on them.
SearchVisit visitOf(const QString &site, qint64 atMs, const QVector<Card> &cards) {
    SearchVisit visit;
    visit.atMs = atMs;
    visit.site = site;
    visit.host = QStringLiteral("bench-host");
    visit.user = QStringLiteral("installer");
    visit.interfaces = QStringList{QStringLiteral("eth0"), QStringLiteral("eth1")};
    // Every visit carries this one interface failure alongside its cards.
    visit.failures = {{QStringLiteral("eth1"), QStringLiteral("the interface went away")}};
    for (const Card &card : cards)
        visit.cards.push_back(stateOf(card));
    return visit;
}

// Counts only State entries, so histories that also hold actions can still be checked for how many
// states were written.
int stateCount(const QVector<HistoryEntry> &entries) {
    return int(std::count_if(entries.begin(), entries.end(), [](const HistoryEntry &entry) {
        return entry.kind == HistoryEntry::Kind::State;
    }));
}

// Gives an empty array when the file cannot be opened, so a missing file and an empty one compare
// equal; tests use it to show a refused open left the file byte for byte.
QByteArray fileBytes(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The suite's own connection to a record, to make old records and look inside.
class RawRecord {
public:
    // The connection name comes from the object's address in hex, so two RawRecords alive at once
    // register distinct names; PostgreSQL connections get host, user and database but no password.
    explicit RawRecord(const RecordLocation &location)
        : m_name(QStringLiteral("raw-%1").arg(quintptr(this), 0, 16)) {
        QSqlDatabase db = QSqlDatabase::addDatabase(
            location.engine() == RecordLocation::Engine::Sqlite ? QStringLiteral("QSQLITE")
                                                                : QStringLiteral("QPSQL"),
            m_name);
        if (location.engine() == RecordLocation::Engine::Sqlite) {
            db.setDatabaseName(location.path());
        } else {
            db.setHostName(location.host());
            db.setUserName(location.user());
            db.setDatabaseName(location.database());
        }
        // A failed open shows later, as run returning false or number returning -1.
        db.open();
    }
    // database(m_name, false) only looks the connection up without opening it; the handle is a
    // temporary, so no copy is alive when removeDatabase runs.
    ~RawRecord() {
        QSqlDatabase::database(m_name, false).close();
        QSqlDatabase::removeDatabase(m_name);
    }
    // Runs one statement, logs it with the driver's error when it fails, and returns whether the
    // query ended without an error.
    bool run(const QString &statement) {
        QSqlQuery query(QSqlDatabase::database(m_name, false));
        if (!query.exec(statement))
            qWarning("%s: %s", qPrintable(statement), qPrintable(query.lastError().text()));
        return !query.lastError().isValid();
    }
    // First column of the first row as a 64-bit number, or -1 when the statement fails or yields
    // no row; the tests compare against counts of 0 or more, so a failure never passes as a count.
    qint64 number(const QString &statement) {
        QSqlQuery query(QSqlDatabase::database(m_name, false));
        return query.exec(statement) && query.next() ? query.value(0).toLongLong() : -1;
    }

private:
    // Name of this connection in Qt's process-wide connection list.
    QString m_name;
};

} // namespace

// Runs each behaviour on SQLite files and on databases of one PostgreSQL server started in
// initTestCase and stopped in cleanupTestCase; newRecord gives each test row a fresh, empty
// record.
class TestRecord : public QObject {
    Q_OBJECT

private:
    // Shared data function for tests that need only the engine column: one row "sqlite", one
    // "postgresql".
    void engines();
    // A new, empty record of the row's engine.
    RecordLocation newRecord();
    // Empty when the server started; otherwise what went wrong, shown by the PostgreSQL rows that
    // then get an off location.
    QString m_pgProblem;
    PostgresServer m_postgres;
    // Holds the SQLite records and the XDG data folder; removed with the test object.
    QTemporaryDir m_files;
    // Counter that names each new record record1, record2 and so on, so no two rows share one.
    int m_made = 0;

private slots:
    void initTestCase();
    void cleanupTestCase();
    void location_data();
    void location();
    void newFileIsPrivate();
    void statesOnlyOnChange_data();
    void statesOnlyOnChange();
    void absenceIsASpan_data() { engines(); }
    void absenceIsASpan();
    void actionsWithOutcomes_data();
    void actionsWithOutcomes();
    void sitesKeptApart_data() { engines(); }
    void sitesKeptApart();
    void diff_data() { engines(); }
    void diff();
    void history_data() { engines(); }
    void history();
    void migration_data();
    void migration();
    void newerRecordRefused_data() { engines(); }
    void newerRecordRefused();
    void unusableFile_data();
    void unusableFile();
    void fileSizeLimit();
    void killedMidWrite();
    void writersAtOnce_data() { engines(); }
    void writersAtOnce();
    void prune_data();
    void prune();
    void noSecrets_data() { engines(); }
    void noSecrets();
    // Last: the server stays stopped.
    void serverStoppedDuringRun();
};

// XDG_DATA_HOME is set before any default location is parsed, so the default record file lands in
// the temporary folder, as location and newFileIsPrivate expect. A server that fails to start is
// kept as m_pgProblem, not a failure, so the SQLite rows still run.
void TestRecord::initTestCase() {
    QVERIFY(m_files.isValid());
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_files.path() + QStringLiteral("/xdg")));
    m_pgProblem = m_postgres.start();
}

// serverStoppedDuringRun may already have stopped the server before this runs.
void TestRecord::cleanupTestCase() {
    m_postgres.stop();
}

// Tags are the engine names, so each test's output names the engine it ran on.
void TestRecord::engines() {
    QTest::addColumn<QString>("engine");
    QTest::newRow("sqlite") << QStringLiteral("sqlite");
    QTest::newRow("postgresql") << QStringLiteral("postgresql");
}

// Reads the "engine" column through QFETCH, so it may only be called from a test whose data has
// that column.
RecordLocation TestRecord::newRecord() {
    QFETCH(QString, engine);
    const QString name = QStringLiteral("record%1").arg(++m_made);
    // Each SQLite record is a new file in the temporary folder, such as record3.sqlite.
    if (engine == QLatin1String("sqlite"))
        return RecordLocation::file(m_files.path() + QLatin1Char('/') + name +
                                    QStringLiteral(".sqlite"));
    // An off location makes OPEN_STORE and the other callers fail with m_pgProblem instead of
    // running against nothing.
    if (!m_pgProblem.isEmpty())
        return RecordLocation::off();
    QString problem;
    const QString url = m_postgres.newDatabase(name, &problem);
    // A new database on the suite's server, reached through the URL the server gives for it; a
    // failed creation also gives an off location.
    return problem.isEmpty() ? RecordLocation::parse(url).value : RecordLocation::off();
}

// A macro because QVERIFY returns from the calling test: it fails with the server's problem on an
// off location, declares the store in the caller's scope and opens it; the inner block keeps the
// name "opened" free for the caller.
#define OPEN_STORE(store, location)                                                                \
    QVERIFY2(!(location).isOff(), qPrintable(m_pgProblem));                                        \
    RecordStore store(location);                                                                   \
    {                                                                                              \
        const RecordResult<int> opened = store.open();                                             \
        QVERIFY2(opened.ok(), qPrintable(opened.problem));                                         \
    }

// Each row gives the text to parse, what shows of it, and whether parsing succeeds; "shown" is the
// end of displayName() on success and the start of the problem on failure.
void TestRecord::location_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown"); // displayName(), or the problem's start
    QTest::addColumn<bool>("ok");
    // Empty text means the default file; only the end is compared, as the start is the temporary
    // folder's path.
    QTest::newRow("default file") << QString() << QStringLiteral("/xdg/idevuva/record.sqlite")
                                  << true;
    QTest::newRow("off") << QStringLiteral("off") << QStringLiteral("off") << true;
    QTest::newRow("OFF") << QStringLiteral("OFF") << QStringLiteral("off") << true;
    QTest::newRow("url") << QStringLiteral("postgresql://ana@db.example:6543/site?sslmode=require")
                         << QStringLiteral("postgresql://ana@db.example:6543/site") << true;
    // The postgres scheme is shown as postgresql and the missing port as 5432.
    QTest::newRow("default port") << QStringLiteral("postgres://ana@db.example/site")
                                  << QStringLiteral("postgresql://ana@db.example:5432/site")
                                  << true;
    // A host of "%2Frun%2Fpg" is percent-encoded and is shown decoded, as the socket folder
    // /run/pg.
    QTest::newRow("socket folder") << QStringLiteral("postgresql://ana@%2Frun%2Fpg/site")
                                   << QStringLiteral("postgresql://ana@/run/pg:5432/site") << true;
    // Both password rows must fail, and location() also checks the problem never repeats the
    // password text.
    QTest::newRow("password in url")
        << QStringLiteral("postgresql://ana:Leak-1@db/site")
        << QStringLiteral("A record's address carries no password") << false;
    QTest::newRow("password parameter")
        << QStringLiteral("postgresql://ana@db/site?password=Leak-1")
        << QStringLiteral("a record's address takes sslmode only") << false;
    QTest::newRow("bad sslmode") << QStringLiteral("postgresql://ana@db/site?sslmode=maybe")
                                 << QStringLiteral("sslmode is one of") << false;
    QTest::newRow("no database") << QStringLiteral("postgresql://ana@db")
                                 << QStringLiteral("postgresql://ana@db is not") << false;
    QTest::newRow("bad port") << QStringLiteral("postgresql://ana@db:99999/site")
                              << QStringLiteral("postgresql://ana@db:99999/site: the port")
                              << false;
    QTest::newRow("other scheme") << QStringLiteral("mysql://ana@db/site")
                                  << QStringLiteral("mysql://ana@db/site is neither") << false;
}

// Success and failure are checked differently; either way, "Leak-1" must not appear in the
// problem.
void TestRecord::location() {
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QFETCH(bool, ok);
    const RecordResult<RecordLocation> parsed = RecordLocation::parse(text);
    QCOMPARE(parsed.ok(), ok);
    if (ok)
        QVERIFY2(parsed.value.displayName().endsWith(shown),
                 qPrintable(parsed.value.displayName()));
    else
        QVERIFY2(parsed.problem.startsWith(shown), qPrintable(parsed.problem));
    QVERIFY(!parsed.problem.contains(QLatin1String("Leak-1")));
}

// Uses the default location under the XDG folder from initTestCase; the write makes the file and
// its write-ahead log exist before their modes are read.
void TestRecord::newFileIsPrivate() {
    const RecordLocation location = RecordLocation::parse(QString()).value;
    QCOMPARE(location.path(), m_files.path() + QStringLiteral("/xdg/idevuva/record.sqlite"));
    RecordStore store(location);
    QVERIFY(store.open().ok());
    QVERIFY(store.writeSearch(visitOf(QStringLiteral("plant"), T0, {})).ok());
    // Keeps only the permission bits (07777 covers setuid, setgid, sticky and rwx); -1 when stat
    // fails, which fails any of the comparisons.
    const auto mode = [](const QString &path) {
        struct stat status {};
        return ::stat(QFile::encodeName(path).constData(), &status) == 0
                   ? int(status.st_mode & 07777)
                   : -1;
    };
    QCOMPARE(mode(QFileInfo(location.path()).path()), 0700);
    QCOMPARE(mode(location.path()), 0600);
    QCOMPARE(mode(location.path() + QStringLiteral("-wal")), 0600);
    // A connection of its own, named "mode"; the inner block destroys the query before the close.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("mode"));
    {
        db.setDatabaseName(location.path());
        QVERIFY(db.open());
        QSqlQuery query(db);
        QVERIFY(query.exec(QStringLiteral("PRAGMA journal_mode")) && query.next());
        QCOMPARE(query.value(0).toString(), QStringLiteral("wal"));
    }
    // db is reset to an empty handle before removeDatabase, so no handle to the connection is
    // still alive when it is removed.
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("mode"));
}

// Seven rows per engine: the first changes nothing (tagged "nothing"), each other names one field
// with its value before and after as the history should report it; the before values match Card's
// defaults.
void TestRecord::statesOnlyOnChange_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("field"); // the field the third search changes
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    const QVector<QStringList> changes{
        {QString(), QString(), QString()},
        {QStringLiteral("ip"), QStringLiteral("10.0.0.10"), QStringLiteral("10.0.0.77")},
        {QStringLiteral("mask"), QStringLiteral("255.255.255.0"), QStringLiteral("255.255.0.0")},
        {QStringLiteral("gateway"), QStringLiteral("10.0.0.1"), QStringLiteral("10.0.0.254")},
        {QStringLiteral("dhcp"), QStringLiteral("off"), QStringLiteral("on")},
        {QStringLiteral("protection"), QStringLiteral("off"), QStringLiteral("on")},
        {QStringLiteral("firmware"), QStringLiteral("2.1.0"), QStringLiteral("2.2.0")},
    };
    for (const QString &engine : {QStringLiteral("sqlite"), QStringLiteral("postgresql")})
        for (const QStringList &change : changes)
            QTest::newRow(qPrintable(engine + QLatin1Char('/') +
                                     (change[0].isEmpty() ? QStringLiteral("nothing") : change[0])))
                << engine << change[0] << change[1] << change[2];
}

// Sixty searches 30 s apart find the card as a, then as changed from search 30 on.
void TestRecord::statesOnlyOnChange() {
    QFETCH(QString, field);
    QFETCH(QString, before);
    QFETCH(QString, after);
    const RecordLocation location = newRecord();
    OPEN_STORE(store, location)
    const Card a{QStringLiteral("02:5A:C3:90:00:0A")};
    // For dhcp and protection the bool is flipped rather than set from "after"; the on/off text is
    // only what the history should say.
    Card changed = a;
    if (field == QLatin1String("ip"))
        changed.ip = after;
    else if (field == QLatin1String("mask"))
        changed.mask = after;
    else if (field == QLatin1String("gateway"))
        changed.gateway = after;
    else if (field == QLatin1String("dhcp"))
        changed.dhcpDisabled = false;
    else if (field == QLatin1String("protection"))
        changed.protection = true;
    else if (field == QLatin1String("firmware"))
        changed.firmware = after;
    // Thirty searches that find the card as it was, then thirty as it is.
    for (int i = 0; i < 60; ++i) {
        // Search i is at T0 + i × 30 000 ms: search 30 at T0 + 900 000, search 59 at T0 + 1 770
        // 000.
        const RecordResult<qint64> written = store.writeSearch(
            visitOf(QStringLiteral("plant"), T0 + i * 30000, {i < 30 ? a : changed}));
        QVERIFY2(written.ok(), qPrintable(written.problem));
    }
    const RecordResult<QVector<HistoryEntry>> history = store.cardHistory(a.mac);
    QVERIFY2(history.ok(), qPrintable(history.problem));
    // A state is written only when something differs from the last one, so sixty identical
    // searches leave one.
    QCOMPARE(stateCount(history.value), field.isEmpty() ? 1 : 2);
    // The history lists newest first, so this is the state written at the change, or the only one.
    const HistoryEntry &newest = history.value.first();
    if (field.isEmpty()) {
        QVERIFY(newest.changes.isEmpty());
        // With nothing changed, the one state is dated by the first search that found it.
        QCOMPARE(newest.atMs, T0);
    } else {
        QCOMPARE(newest.changes, (QVector<FieldChange>{{field, before, after}}));
        QCOMPARE(newest.atMs, T0 + 30 * 30000);
    }
    // The latest snapshot is dated by the last search, even though the state began at search 30.
    const RecordResult<SiteSnapshot> last = store.snapshot(QStringLiteral("plant"));
    QVERIFY(last.ok() && last.value.found);
    QCOMPARE(last.value.atMs, T0 + 59 * 30000);
    QVERIFY(
        last.value.cards.value(changed.mac + QStringLiteral("%eth0")).sameState(stateOf(changed)));
}

// Searches one second apart; b is missing only from the search at T0 + 2000.
void TestRecord::absenceIsASpan() {
    const RecordLocation location = newRecord();
    OPEN_STORE(store, location)
    const Card a{QStringLiteral("02:5A:C3:90:00:0A")};
    // Card{mac, ip}: b differs from a only in MAC and address.
    const Card b{QStringLiteral("02:5A:C3:90:00:0B"), QStringLiteral("10.0.0.11")};
    // b answers, misses one search, and answers again unchanged.
    const QVector<QVector<Card>> searches{{a, b}, {a, b}, {a}, {a, b}, {a, b}};
    for (int i = 0; i < searches.size(); ++i)
        QVERIFY(
            store.writeSearch(visitOf(QStringLiteral("plant"), T0 + i * 1000, searches[i])).ok());
    // a was in every search, so it has a single state.
    QCOMPARE(stateCount(store.cardHistory(a.mac).value), 1);
    // b came back unchanged yet has a second state: a missed search ends a state instead of being
    // skipped.
    QCOMPARE(stateCount(store.cardHistory(b.mac).value), 2);
    const QString bKey = b.mac + QStringLiteral("%eth0");
    // The snapshot at T0 + 2000 is the search b missed, so b is not in it; the searches before and
    // after include it.
    QVERIFY(!store.snapshot(QStringLiteral("plant"), T0 + 2000).value.cards.contains(bKey));
    QVERIFY(store.snapshot(QStringLiteral("plant"), T0 + 1000).value.cards.contains(bKey));
    QVERIFY(store.snapshot(QStringLiteral("plant"), T0 + 4000).value.cards.contains(bKey));
}

// Kind and outcome go in as int, so the columns need no metatype of their own; each engine gets
// all five rows, one per kind.
void TestRecord::actionsWithOutcomes_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QString>("reason");
    using A = RecordedAction;
    // Each tuple: tag, kind, outcome and the reason text, empty for the verified row.
    const QVector<std::tuple<const char *, A::Kind, A::Outcome, const char *>> rows{
        {"settings verified", A::Kind::Settings, A::Outcome::Verified, ""},
        {"plan not verified", A::Kind::PlanRow, A::Outcome::NotVerified,
         "the card answered with 10.0.0.9"},
        {"reboot refused", A::Kind::Reboot, A::Outcome::Refused, "the card refused the login"},
        {"reset no answer", A::Kind::FactoryReset, A::Outcome::NoAnswer, "no answer within 3 s"},
        {"firmware failed", A::Kind::FirmwareUpload, A::Outcome::Failed, "connection lost"},
    };
    for (const QString &engine : {QStringLiteral("sqlite"), QStringLiteral("postgresql")})
        for (const auto &row : rows)
            QTest::newRow(qPrintable(engine + QLatin1Char('/') + QLatin1String(std::get<0>(row))))
                << engine << int(std::get<1>(row)) << int(std::get<2>(row))
                << QString::fromUtf8(std::get<3>(row));
}

// Writes one action with the row's kind, outcome and reason, and reads it back through the card's
// history, where it must be the only entry.
void TestRecord::actionsWithOutcomes() {
    QFETCH(int, kind);
    QFETCH(int, outcome);
    QFETCH(QString, reason);
    const RecordLocation location = newRecord();
    OPEN_STORE(store, location)
    RecordedAction action;
    action.atMs = T0 + 5000;
    action.user = QStringLiteral("ana");
    action.host = QStringLiteral("laptop-7");
    action.site = QStringLiteral("plant");
    action.mac = QStringLiteral("02:5A:C3:90:00:0A");
    action.serial = QStringLiteral("S1");
    action.interfaceName = QStringLiteral("eth0");
    action.kind = RecordedAction::Kind(kind);
    action.outcome = RecordedAction::Outcome(outcome);
    action.reason = reason;
    // Two fields: an address change kept as written, and a password that must not be kept.
    action.fields = {
        {QStringLiteral("ip"), QStringLiteral("10.0.0.10"), QStringLiteral("10.0.0.20")},
        {QStringLiteral("password"), QString(), QString::fromLatin1(TYPED_PASSWORD)}};
    const RecordResult<qint64> written = store.writeAction(action);
    QVERIFY2(written.ok(), qPrintable(written.problem));
    const RecordResult<QVector<HistoryEntry>> history = store.cardHistory(action.mac);
    QVERIFY2(history.ok(), qPrintable(history.problem));
    QCOMPARE(history.value.size(), 1);
    const RecordedAction &read = history.value.first().action;
    QCOMPARE(int(read.kind), kind);
    QCOMPARE(int(read.outcome), outcome);
    QCOMPARE(read.reason, reason);
    QCOMPARE(read.user, action.user);
    QCOMPARE(read.host, action.host);
    QCOMPARE(read.site, action.site);
    // The ip field reads back as written; the password field's new value reads back as the
    // RecordedAction::SET marker, not the typed password.
    QCOMPARE(read.fields,
             (QVector<FieldChange>{action.fields[0],
                                   {QStringLiteral("password"), QString(), RecordedAction::SET}}));
}

// The same card, by MAC and interface, at two sites with different addresses.
void TestRecord::sitesKeptApart() {
    const RecordLocation location = newRecord();
    OPEN_STORE(store, location)
    const Card a{QStringLiteral("02:5A:C3:90:00:0A")};
    Card elsewhere = a;
    elsewhere.ip = QStringLiteral("192.168.5.5");
    QVERIFY(store.writeSearch(visitOf(QStringLiteral("north"), T0, {a})).ok());
    // A site name with a slash and a space is used as any other name.
    QVERIFY(store.writeSearch(visitOf(QStringLiteral("10.203.0.0/24 eth0"), T0 + 1000, {elsewhere}))
                .ok());
    QVERIFY(store.writeSearch(visitOf(QStringLiteral("north"), T0 + 2000, {a})).ok());
    const QString key = a.mac + QStringLiteral("%eth0");
    QCOMPARE(store.snapshot(QStringLiteral("north")).value.cards.value(key).ip, a.ip);
    QCOMPARE(store.snapshot(QStringLiteral("10.203.0.0/24 eth0")).value.cards.value(key).ip,
             elsewhere.ip);
    QVERIFY(!store.snapshot(QStringLiteral("nowhere")).value.found);
    // Each site has one state of the card: a visit to the other site changed nothing here.
    QCOMPARE(stateCount(store.siteHistory(QStringLiteral("north")).value), 1);
    // With a site given, only that site's state of the card counts; without one, each site's state
    // is counted, so two.
    QCOMPARE(stateCount(store.cardHistory(a.mac, QStringLiteral("10.203.0.0/24 eth0")).value), 1);
    QCOMPARE(stateCount(store.cardHistory(a.mac).value), 2);
}

// a alone at T0, a and b at T0 + DAY; the current states are bMoved and c.
void TestRecord::diff() {
    const RecordLocation location = newRecord();
    OPEN_STORE(store, location)
    const Card a{QStringLiteral("02:5A:C3:90:00:0A")};
    const Card b{QStringLiteral("02:5A:C3:90:00:0B"), QStringLiteral("10.0.0.11")};
    const Card c{QStringLiteral("02:5A:C3:90:00:0C"), QStringLiteral("10.0.0.12")};
    Card bMoved = b;
    bMoved.ip = QStringLiteral("10.0.0.99");
    bMoved.firmware = QStringLiteral("3.0.0");
    QVERIFY(store.writeSearch(visitOf(QStringLiteral("plant"), T0, {a})).ok());
    QVERIFY(store.writeSearch(visitOf(QStringLiteral("plant"), T0 + DAY, {a, b})).ok());
    // Now: a gone, b changed, c new; against the last visit.
    const QVector<CardState> now{stateOf(bMoved), stateOf(c)};
    // With no time, snapshot gives the last visit, T0 + DAY.
    const RecordResult<SiteSnapshot> last = store.snapshot(QStringLiteral("plant"));
    QVERIFY(last.ok());
    const SiteDiff sinceLast = SiteDiff::compare(last.value, now);
    QCOMPARE(sinceLast.newCards().size(), 1);
    QCOMPARE(sinceLast.newCards().first().mac, c.mac);
    QCOMPARE(sinceLast.goneCards().size(), 1);
    QCOMPARE(sinceLast.goneCards().first().mac, a.mac);
    QCOMPARE(sinceLast.changedCards().size(), 1);
    // b's changes come as ip then firmware, each with its old and new value.
    QCOMPARE(sinceLast.changedCards().first().changes,
             (QVector<FieldChange>{{QStringLiteral("ip"), b.ip, bMoved.ip},
                                   {QStringLiteral("firmware"), b.firmware, bMoved.firmware}}));
    // markOf takes the card key, MAC then "%eth0".
    QCOMPARE(SiteDiff::markName(sinceLast.markOf(bMoved.mac + QStringLiteral("%eth0"))),
             QStringLiteral("changed"));
    // Against its state on the first day: b is new too, nothing changed.
    const SiteDiff sinceFirst =
        SiteDiff::compare(store.snapshot(QStringLiteral("plant"), T0 + DAY / 2).value, now);
    // At T0 + DAY / 2 only a was known: b and c are both new, a is gone and nothing counts as
    // changed.
    QCOMPARE(sinceFirst.newCards().size(), 2);
    QCOMPARE(sinceFirst.changedCards().size(), 0);
    QCOMPARE(sinceFirst.goneCards().size(), 1);
    // The same cards as at the last visit: nothing differs.
    QVERIFY(SiteDiff::compare(last.value, {stateOf(a), stateOf(b)}).isEmpty());
}

// A MAC write ties the card's old MAC to its new one, so one history covers both.
void TestRecord::history() {
    const RecordLocation location = newRecord();
    OPEN_STORE(store, location)
    Card a{QStringLiteral("02:5A:C3:90:00:0A")};
    // A serial to look the card up by, further down.
    a.serial = QStringLiteral("74565");
    QVERIFY(store.writeSearch(visitOf(QStringLiteral("plant"), T0, {a})).ok());
    RecordedAction write;
    write.atMs = T0 + 1000;
    write.site = QStringLiteral("plant");
    write.kind = RecordedAction::Kind::MacWrite;
    write.mac = a.mac;
    write.newMac = QStringLiteral("02:5A:C3:91:23:45");
    write.fields = {{QStringLiteral("mac"), a.mac, write.newMac}};
    QVERIFY(store.writeAction(write).ok());
    Card rewritten = a;
    rewritten.mac = write.newMac;
    QVERIFY(store.writeSearch(visitOf(QStringLiteral("plant"), T0 + 2000, {rewritten})).ok());
    rewritten.ip = QStringLiteral("10.0.0.50");
    QVERIFY(store.writeSearch(visitOf(QStringLiteral("plant"), T0 + 3000, {rewritten})).ok());
    // By the new MAC, the old MAC's state comes with it, joined by the write; newest first.
    const QVector<HistoryEntry> byNew = store.cardHistory(rewritten.mac).value;
    // Newest first: the ip change at T0 + 3000, the new MAC's first state at T0 + 2000, the write
    // at T0 + 1000, the old MAC's state at T0.
    QCOMPARE(byNew.size(), 4);
    QCOMPARE(byNew[0].atMs, T0 + 3000);
    QCOMPARE(byNew[0].changes.first().field, QStringLiteral("ip"));
    QCOMPARE(byNew[1].state.mac, rewritten.mac);
    QCOMPARE(byNew[2].kind, HistoryEntry::Kind::Action);
    QCOMPARE(byNew[2].action.newMac, rewritten.mac);
    QCOMPARE(byNew[3].state.mac, a.mac);
    // The old MAC, the serial and a lowercase MAC each find the same four entries.
    QCOMPARE(store.cardHistory(a.mac).value.size(), 4);
    QCOMPARE(store.cardHistory(a.serial).value.size(), 4);
    QCOMPARE(store.cardHistory(a.mac.toLower()).value.size(), 4);
    // The time given here is a lower bound: only the entries after T0 + 1500, at T0 + 2000 and T0
    // + 3000, are counted.
    QCOMPARE(store.cardHistory(rewritten.mac, QString(), T0 + 1500).value.size(), 2);
    // A MAC the record never saw gives an empty history.
    QCOMPARE(store.cardHistory(QStringLiteral("02:00:00:00:00:01")).value.size(), 0);
    QCOMPARE(store.siteHistory(QStringLiteral("plant")).value.size(), 4);
    // Three states and the write make the site's four entries; after T0 + 2500 only the T0 + 3000
    // state is left.
    QCOMPARE(store.siteHistory(QStringLiteral("plant"), T0 + 2500).value.size(), 1);
}

namespace {

// The key the old rows use, in the same MAC%interface form, so the migrated snapshot is looked up
// by it.
const QString OLD_KEY = QStringLiteral("02:5A:C3:90:00:0A%eth0");

// The rows an older program wrote, in the shape of its schema.
QStringList oldRows(int version) {
    // One site, one search at T0, one card and one state spanning that search; INSERT … SELECT
    // picks up the generated ids without the test knowing them.
    QStringList rows{
        QStringLiteral("INSERT INTO sites (name) VALUES ('old site')"),
        QStringLiteral("INSERT INTO searches (site_id, at_ms, host, os_user, interfaces, "
                       "cards_answered) SELECT id, %1, 'h', 'u', 'eth0', 1 FROM sites")
            .arg(T0),
        QStringLiteral(
            "INSERT INTO cards (site_id, card_key, mac, serial, first_seen_ms, "
            "last_seen_ms) SELECT id, '%1', '02:5A:C3:90:00:0A', 'S1', %2, %2 FROM sites")
            .arg(OLD_KEY)
            .arg(T0),
        QStringLiteral("INSERT INTO card_states (card_id, first_search_id, last_search_id, "
                       "first_ms, last_ms, ip, mask, gateway, dhcp, protected, firmware, mac, "
                       "interface) SELECT c.id, s.id, s.id, %1, %1, '10.0.0.10', '255.255.255.0', "
                       "'10.0.0.1', 0, 0, '2.1.0', '02:5A:C3:90:00:0A', 'eth0' "
                       "FROM cards c, searches s")
            .arg(T0),
    };
    // Version 2 and later also get an action on the card and one field of it.
    if (version >= 2)
        rows << QStringLiteral("INSERT INTO actions (at_ms, os_user, host, site_id, mac, serial, "
                               "interface, kind, outcome, reason, new_mac) SELECT %1, 'ana', "
                               "'h', id, '02:5A:C3:90:00:0A', 'S1', 'eth0', 'reboot', "
                               "'verified', '', '' FROM sites")
                    .arg(T0 + 10)
             << QStringLiteral(
                    "INSERT INTO action_fields (action_id, position, field, "
                    "before_value, after_value) SELECT id, 0, 'ip', 'a', 'b' FROM actions");
    return rows;
}

} // namespace

void TestRecord::migration_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<int>("from");
    // One row per engine for each version from 1 up to, but not including, RecordSchema::VERSION.
    for (const QString &engine : {QStringLiteral("sqlite"), QStringLiteral("postgresql")})
        for (int version = 1; version < RecordSchema::VERSION; ++version)
            QTest::newRow(qPrintable(QStringLiteral("%1/from %2").arg(engine).arg(version)))
                << engine << version;
}

void TestRecord::migration() {
    QFETCH(int, from);
    const RecordLocation location = newRecord();
    QVERIFY2(!location.isOff(), qPrintable(m_pgProblem));
    {
        // open(from) makes the schema at that version; its block closes the store before raw rows
        // go in.
        RecordStore old(location);
        QCOMPARE(old.open(from).value, from);
    }
    {
        // The raw connection is closed at the end of its block, before the current store opens.
        RawRecord raw(location);
        for (const QString &row : oldRows(from))
            QVERIFY(raw.run(row));
    }
    // Opening again migrates the record to RecordSchema::VERSION, which open returns.
    RecordStore store(location);
    const RecordResult<int> opened = store.open();
    QVERIFY2(opened.ok(), qPrintable(opened.problem));
    QCOMPARE(opened.value, RecordSchema::VERSION);
    // The old card is known, in its old state: the same card found again is no new state.
    const Card a{QStringLiteral("02:5A:C3:90:00:0A")};
    // The migrated snapshot still holds the card under its old key.
    QVERIFY(store.snapshot(QStringLiteral("old site")).value.cards.contains(OLD_KEY));
    QVERIFY(store.writeSearch(visitOf(QStringLiteral("old site"), T0 + DAY, {a})).ok());
    const QVector<HistoryEntry> history = store.cardHistory(a.mac).value;
    QCOMPARE(stateCount(history), 1);
    // From version 2 the old action is in the history too, beside the one state.
    QCOMPARE(history.size(), from >= 2 ? 2 : 1);
    QVERIFY(store.check().value.isEmpty());
    RecordedAction action;
    action.mac = a.mac;
    // An action with only a MAC must still write into the migrated schema.
    QVERIFY(store.writeAction(action).ok());
}

void TestRecord::newerRecordRefused() {
    QFETCH(QString, engine);
    const RecordLocation location = newRecord();
    {
        OPEN_STORE(store, location)
        QVERIFY(store.writeSearch(visitOf(QStringLiteral("plant"), T0, {})).ok());
    }
    // A version past what this program knows, written by hand.
    const int newer = RecordSchema::VERSION + 1;
    {
        RawRecord raw(location);
        QVERIFY(raw.run(QStringLiteral("UPDATE record_version SET version = %1").arg(newer)));
    }
    // Only SQLite has a file to compare byte for byte; PostgreSQL is checked through the raw
    // queries below.
    const QByteArray before =
        engine == QLatin1String("sqlite") ? fileBytes(location.path()) : QByteArray();
    RecordStore store(location);
    const RecordResult<int> opened = store.open();
    // The problem must name both versions and the record's display name.
    QVERIFY(!opened.ok());
    QVERIFY2(opened.problem.contains(QStringLiteral("version %1").arg(newer)) &&
                 opened.problem.contains(QStringLiteral("version %1").arg(RecordSchema::VERSION)),
             qPrintable(opened.problem));
    QVERIFY(opened.problem.contains(location.displayName()));
    // A store whose open failed does not write either.
    QVERIFY(!store.writeSearch(visitOf(QStringLiteral("plant"), T0 + 1, {})).ok());
    if (engine == QLatin1String("sqlite"))
        QCOMPARE(fileBytes(location.path()), before);
    RawRecord raw(location);
    // The refused open changed neither the version nor the one search.
    QCOMPARE(raw.number(QStringLiteral("SELECT version FROM record_version")), qint64(newer));
    QCOMPARE(raw.number(QStringLiteral("SELECT COUNT(*) FROM searches")), qint64(1));
}

// Each kind of unusable file and a part of the problem it must give; an empty reason is contained
// in any text, so only the path is checked for those rows.
void TestRecord::unusableFile_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason"); // a part of the problem said
    QTest::newRow("not a database") << QStringLiteral("text") << QStringLiteral("not a database");
    QTest::newRow("corrupt") << QStringLiteral("corrupt") << QStringLiteral("malformed");
    QTest::newRow("another program's database")
        << QStringLiteral("foreign") << QStringLiteral("not a record of this program");
    // A folder where the record file should be.
    QTest::newRow("a folder") << QStringLiteral("folder") << QString();
    QTest::newRow("read-only folder")
        << QStringLiteral("readonly folder") << QStringLiteral("Permission denied");
    QTest::newRow("read-only file") << QStringLiteral("readonly file") << QString();
}

void TestRecord::unusableFile() {
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // The folder is the owner's to write; others may enter and read but not write, which is what
    // the read-only rows rely on.
    QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                             QFile::ReadOther | QFile::ExeOther);
    const QString path = folder.path() + QStringLiteral("/record.sqlite");
    if (kind == QLatin1String("text")) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // 500 lines of semicolon-separated text, not a database file.
        file.write(QByteArray("site;mac;ip\n").repeated(500));
    } else if (kind == QLatin1String("corrupt") || kind == QLatin1String("readonly file")) {
        {
            RecordStore store(RecordLocation::file(path));
            QVERIFY(store.open().ok());
            QVERIFY(store
                        .writeSearch(visitOf(QStringLiteral("plant"), T0,
                                             {Card{QStringLiteral("02:00:00:00:00:01")}}))
                        .ok());
        }
        QFile file(path);
        if (kind == QLatin1String("corrupt")) {
            QVERIFY(file.open(QIODevice::ReadWrite));
            file.seek(100); // past the header: the schema's page is garbage
            file.write(QByteArray(3000, '\xA5'));
        } else {
            // The record stays readable by others but writable only by its owner.
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
        }
    } else if (kind == QLatin1String("foreign")) {
        RawRecord raw(RecordLocation::file(path));
        QVERIFY(raw.run(QStringLiteral("CREATE TABLE invoices (id INTEGER, total TEXT)")));
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkdir(path));
    }
    // For the folder and the read-only folder, fileBytes gives empty before and after.
    const QByteArray before = fileBytes(path);
    QString problem;
    if (kind.startsWith(QLatin1String("readonly"))) {
        // Permissions hold for a user, not for root: opened by an unprivileged one.
        QProcess child;
        // The same test binary opens the record as an unprivileged user, so the permissions apply;
        // openAsChild prints the problem to standard output.
        child.start(QStringLiteral("runuser"),
                    {QStringLiteral("-u"), QStringLiteral("nobody"), QStringLiteral("--"),
                     QCoreApplication::applicationFilePath(), QStringLiteral("--child-open"),
                     path});
        QVERIFY(child.waitForFinished(30000));
        // Only a non-zero status is required, not exactly 1.
        QVERIFY(child.exitCode() != 0); // refused (a sanitizer build may add its own status)
        problem = QString::fromUtf8(child.readAllStandardOutput());
    } else {
        RecordStore store(RecordLocation::file(path));
        const RecordResult<int> opened = store.open();
        QVERIFY(!opened.ok());
        problem = opened.problem;
    }
    // Every problem names the record's path; the later checks show the open left it as it was.
    QVERIFY2(problem.contains(path) && problem.contains(reason), qPrintable(problem));
    QCOMPARE(fileBytes(path), before);
    // The path stays a file, except for the folder row and the read-only folder, where no file was
    // ever made.
    QVERIFY(kind == QLatin1String("folder") || QFileInfo(path).isFile() ||
            kind == QLatin1String("readonly folder"));
}

// A full disk simulated with RLIMIT_FSIZE: writes that would grow a file past the limit fail, and
// the writer must report that once and keep what it had.
void TestRecord::fileSizeLimit() {
    const QString path = m_files.path() + QStringLiteral("/limited.sqlite");
    RecordWriter writer(RecordLocation::file(path));
    QSignalSpy unusable(&writer, &RecordWriter::unusable);
    QVERIFY(writer.waitOpened().isEmpty());
    QVector<Card> cards;
    // 3000 cards: card 300 gets MAC 02:00:00:00:01:2c and address 10.1.1.44.
    for (int i = 0; i < 3000; ++i)
        cards.push_back(Card{QStringLiteral("02:00:00:00:%1:%2")
                                 .arg(i / 256, 2, 16, QLatin1Char('0'))
                                 .arg(i % 256, 2, 16, QLatin1Char('0')),
                             QStringLiteral("10.1.%1.%2").arg(i / 256).arg(i % 256)});
    // The first ten cards are written before any limit applies.
    writer.record(visitOf(QStringLiteral("plant"), T0, cards.mid(0, 10)));
    QVERIFY(writer.flush().isEmpty());
    // The disk is full: no file of this process may grow past its size now.
    const qint64 size =
        std::max(QFileInfo(path).size(), QFileInfo(path + QStringLiteral("-wal")).size());
    // The old limit is saved to be restored after the failing writes.
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    // Ignoring SIGXFSZ makes an over-limit write fail with an error instead of ending the process.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    // 4096 bytes past the largest of the file and its log, too little for two visits of 3000
    // cards.
    limited.rlim_cur = rlim_t(size + 4096);
    QVERIFY(setrlimit(RLIMIT_FSIZE, &limited) == 0);
    writer.record(visitOf(QStringLiteral("plant"), T0 + 1000, cards));
    writer.record(visitOf(QStringLiteral("plant"), T0 + 2000, cards));
    const QString problem = writer.flush();
    // Limit and handler are restored before any check, so a failing check cannot leave them in
    // place.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    QVERIFY2(problem.contains(path), qPrintable(problem));
    // unusable fires once, at the first failure.
    QCOMPARE(unusable.count(), 1);
    // A later visit gets the same problem and no second signal.
    writer.record(visitOf(QStringLiteral("plant"), T0 + 3000, cards));
    QCOMPARE(writer.flush(), problem);
    QCOMPARE(unusable.count(), 1);
    // A new store on the file finds it whole, with only the ten-card visit at T0: the failed
    // visits left nothing behind.
    RecordStore store(RecordLocation::file(path));
    QVERIFY(store.open().ok());
    QCOMPARE(store.check().value, QStringList());
    const SiteSnapshot last = store.snapshot(QStringLiteral("plant")).value;
    QCOMPARE(last.atMs, T0);
    QCOMPARE(last.cards.size(), 10);
}

namespace {

// Cards per child search; every search in the killed record must show this many.
constexpr int CHILD_CARDS = 400;

// The child of killedMidWrite: searches of many cards, each one changing every card's
// address, written one after another until it is killed.
int writeUntilKilled(const QString &path) {
    // Runs in a child process started by killedMidWrite with --child-write.
    RecordStore store(RecordLocation::file(path));
    const RecordResult<int> opened = store.open();
    if (!opened.ok())
        return 1;
    // Never ends on its own: only a kill or a failed write (returning 1) stops it.
    for (int round = 0;; ++round) {
        QVector<Card> cards;
        // round % 200 moves each card's second octet every round, so each search gives every card
        // a new state: round 5, card 300 is 10.5.1.44.
        for (int i = 0; i < CHILD_CARDS; ++i)
            cards.push_back(
                Card{QStringLiteral("02:00:00:00:%1:%2")
                         .arg(i / 256, 2, 16, QLatin1Char('0'))
                         .arg(i % 256, 2, 16, QLatin1Char('0')),
                     QStringLiteral("10.%1.%2.%3").arg(round % 200).arg(i / 256).arg(i % 256)});
        const qint64 at = QDateTime::currentMSecsSinceEpoch();
        if (!store.writeSearch(visitOf(QStringLiteral("plant"), at, cards)).ok())
            return 1;
        // Printed after each whole search; the parent waits for the first before it kills.
        std::printf("written\n");
        std::fflush(stdout);
    }
}

// Runs in a child started with --child-open: prints the problem with no newline and exits 0 on
// success, 1 on failure.
int openAsChild(const QString &path) {
    RecordStore store(RecordLocation::file(path));
    const RecordResult<int> opened = store.open();
    std::printf("%s", qPrintable(opened.problem));
    return opened.ok() ? 0 : 1;
}

} // namespace

// Six children write the same file and each is killed with SIGKILL partway through; afterwards
// every search in the record must be whole.
void TestRecord::killedMidWrite() {
    const QString path = m_files.path() + QStringLiteral("/killed.sqlite");
    // Every child waits for at least one search to be written, so six kills leave at least six
    // searches.
    for (int kill = 0; kill < 6; ++kill) {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--child-write"), path});
        QVERIFY(child.waitForStarted());
        // Killed at a different point of a write each time.
        while (child.readAllStandardOutput().count("written") < 1)
            QVERIFY(child.waitForReadyRead(30000));
        // 37, 60, 83, 106, 129 and 152 ms after the first "written", so each kill lands at a
        // different point of a write.
        QThread::msleep(37 + kill * 23);
        ::kill(pid_t(child.processId()), SIGKILL);
        QVERIFY(child.waitForFinished(30000));
        // CrashExit shows the child was killed, not stopped by a failed write.
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
    }
    // The record must open and pass its own check after six kills.
    RecordStore store(RecordLocation::file(path));
    const RecordResult<int> opened = store.open();
    QVERIFY2(opened.ok(), qPrintable(opened.problem));
    QCOMPARE(store.check().value, QStringList());
    // Every search in the record is whole: its cards are all there.
    RawRecord raw(RecordLocation::file(path));
    QVERIFY(raw.number(QStringLiteral("SELECT COUNT(*) FROM searches")) >= 6);
    // A search with fewer answering cards would be one cut short.
    QCOMPARE(raw.number(QStringLiteral("SELECT COUNT(*) FROM searches WHERE cards_answered <> %1")
                            .arg(CHILD_CARDS)),
             qint64(0));
    // A state covers a search when its first search id is at most the search's id and its last
    // search id at least that; each search must be covered by exactly CHILD_CARDS states.
    QCOMPARE(
        raw.number(QStringLiteral(
                       "SELECT COUNT(*) FROM searches s WHERE (SELECT COUNT(*) FROM card_states c "
                       "WHERE c.first_search_id <= s.id AND c.last_search_id >= s.id) <> %1")
                       .arg(CHILD_CARDS)),
        qint64(0));
}

// Five writers on one record at once, each writing twenty searches and twenty actions,
// interleaved.
void TestRecord::writersAtOnce() {
    const RecordLocation location = newRecord();
    QVERIFY2(!location.isOff(), qPrintable(m_pgProblem));
    constexpr int WRITERS = 5;
    constexpr int SEARCHES = 20;
    {
        std::vector<std::unique_ptr<RecordWriter>> writers;
        // Each writer is built on the same location.
        for (int w = 0; w < WRITERS; ++w)
            writers.push_back(std::make_unique<RecordWriter>(location));
        // Each writer is a program of its own on one site: the same cards, and its own.
        for (int i = 0; i < SEARCHES; ++i)
            for (int w = 0; w < WRITERS; ++w) {
                // The card every writer finds; the row counts below show it is stored once.
                const Card shared{QStringLiteral("02:5A:C3:90:00:0A")};
                // Writer w's own card ends in w as two hex digits, 02:00:00:00:01:00 to
                // 02:00:00:00:01:04.
                const Card own{QStringLiteral("02:00:00:00:01:%1").arg(w, 2, 16, QLatin1Char('0'))};
                // Times are offset by w, so no two visits share a time.
                writers[w]->record(
                    visitOf(QStringLiteral("plant"), T0 + i * 1000 + w, {shared, own}));
                RecordedAction action;
                action.atMs = T0 + i * 1000 + w;
                action.site = QStringLiteral("plant");
                action.mac = own.mac;
                writers[w]->record(action);
            }
        for (const auto &writer : writers)
            QCOMPARE(writer->flush(), QString());
    }
    // The writers were flushed and destroyed in the block above, so every write is in the record
    // by now.
    RawRecord raw(location);
    QCOMPARE(raw.number(QStringLiteral("SELECT COUNT(*) FROM searches")),
             qint64(WRITERS * SEARCHES));
    QCOMPARE(raw.number(QStringLiteral("SELECT COUNT(*) FROM actions")),
             qint64(WRITERS * SEARCHES));
    QCOMPARE(raw.number(QStringLiteral("SELECT COUNT(*) FROM sites")), qint64(1));
    // Five own cards and the shared one: six, with no duplicate of the shared card or of the site.
    QCOMPARE(raw.number(QStringLiteral("SELECT COUNT(*) FROM cards")), qint64(WRITERS + 1));
}

// Each engine with and without actions in the prune.
void TestRecord::prune_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<bool>("actions");
    for (const QString &engine : {QStringLiteral("sqlite"), QStringLiteral("postgresql")})
        for (const bool actions : {false, true})
            QTest::newRow(qPrintable(engine + (actions ? QStringLiteral("/with actions")
                                                       : QStringLiteral("/searches only"))))
                << engine << actions;
}

// Prunes at T0 + 5 × DAY a record with searches at T0, T0 + DAY and T0 + 10 × DAY and one action
// at T0 + DAY + 1.
void TestRecord::prune() {
    QFETCH(bool, actions);
    const RecordLocation location = newRecord();
    OPEN_STORE(store, location)
    const Card a{QStringLiteral("02:5A:C3:90:00:0A")};
    Card moved = a;
    moved.ip = QStringLiteral("10.0.0.60");
    const Card gone{QStringLiteral("02:5A:C3:90:00:0B"), QStringLiteral("10.0.0.11")};
    // The card "gone" is found only in this first search.
    QVERIFY(store.writeSearch(visitOf(QStringLiteral("plant"), T0, {a, gone})).ok());
    QVERIFY(store.writeSearch(visitOf(QStringLiteral("plant"), T0 + DAY, {a})).ok());
    RecordedAction action;
    action.atMs = T0 + DAY + 1;
    action.mac = a.mac;
    action.fields = {{QStringLiteral("ip"), a.ip, moved.ip}};
    QVERIFY(store.writeAction(action).ok());
    QVERIFY(store.writeSearch(visitOf(QStringLiteral("plant"), T0 + 10 * DAY, {moved})).ok());
    // The second argument says whether actions older than the cut go too.
    const RecordResult<RecordStore::Pruned> pruned = store.prune(T0 + 5 * DAY, actions);
    QVERIFY2(pruned.ok(), qPrintable(pruned.problem));
    QCOMPARE(pruned.value.searches, 2);
    QCOMPARE(pruned.value.states, 2); // a's old address, and the card gone since
    // The one card removed is "gone", which has no state left.
    QCOMPARE(pruned.value.cards, 1);
    QCOMPARE(pruned.value.actions, actions ? 1 : 0);
    const QVector<HistoryEntry> history = store.cardHistory(a.mac).value;
    // a keeps its current state, plus the action when actions were kept.
    QCOMPARE(history.size(), actions ? 1 : 2);
    QCOMPARE(history.first().state.ip, moved.ip);
    QVERIFY(store.cardHistory(gone.mac).value.isEmpty());
    QCOMPARE(store.check().value, QStringList());
    // The site's latest snapshot still holds a alone.
    QCOMPARE(store.snapshot(QStringLiteral("plant")).value.cards.size(), 1);
}

// Writes through RecordWriter two visits and an action carrying both passwords, then looks for
// them in everything the engine stored.
void TestRecord::noSecrets() {
    QFETCH(QString, engine);
    const RecordLocation location = newRecord();
    QVERIFY2(!location.isOff(), qPrintable(m_pgProblem));
    {
        RecordWriter writer(location);
        QVERIFY(writer.waitOpened().isEmpty());
        Card a{QStringLiteral("02:5A:C3:90:00:0A")};
        writer.record(visitOf(QStringLiteral("plant"), T0, {a}));
        a.protection = true;
        writer.record(visitOf(QStringLiteral("plant"), T0 + 1000, {a}));
        RecordedAction action;
        action.atMs = T0 + 500;
        action.mac = a.mac;
        action.fields = {
            {QStringLiteral("protection"), QStringLiteral("off"), QStringLiteral("on")},
            {QStringLiteral("password"), QString(), QString::fromLatin1(TYPED_PASSWORD)},
            {QStringLiteral("login password"), QString::fromLatin1(CARD_PASSWORD), QString()}};
        action.reason = QStringLiteral("refused");
        writer.record(action);
        QVERIFY(writer.flush().isEmpty());
    }
    // For SQLite, the bytes of the database file with its -wal and -shm files; for PostgreSQL, a
    // dump of the database.
    QByteArray stored;
    if (engine == QLatin1String("sqlite")) {
        // The empty suffix is the database file itself; a missing -wal or -shm adds nothing.
        for (const char *suffix : {"", "-wal", "-shm"})
            stored += fileBytes(location.path() + QLatin1String(suffix));
        QVERIFY(stored.size() > 0);
    } else {
        QString problem;
        stored = m_postgres.dump(location.database(), &problem);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        // The MAC being in the dump shows the dump holds the record's rows.
        QVERIFY(stored.contains("02:5A:C3:90:00:0A"));
        QVERIFY(!stored.contains(PostgresServer::PASSWORD));
    }
    QVERIFY(!stored.contains(CARD_PASSWORD));
    QVERIFY(!stored.contains(TYPED_PASSWORD));
    // Nor anything made from them.
    for (const QByteArray &secret : {CARD_PASSWORD, TYPED_PASSWORD})
        for (const auto algorithm :
             {QCryptographicHash::Md5, QCryptographicHash::Sha1, QCryptographicHash::Sha256}) {
            // Each password hashed three ways and looked for as raw bytes, hex and base64.
            const QByteArray hash = QCryptographicHash::hash(secret, algorithm);
            QVERIFY(!stored.contains(hash) && !stored.contains(hash.toHex()) &&
                    !stored.contains(hash.toBase64()));
        }
}

// Needs the suite's server; stopping it here is why this test runs last.
void TestRecord::serverStoppedDuringRun() {
    QVERIFY2(m_pgProblem.isEmpty(), qPrintable(m_pgProblem));
    QString problem;
    const RecordLocation location =
        RecordLocation::parse(m_postgres.newDatabase(QStringLiteral("stopped"), &problem)).value;
    QVERIFY(problem.isEmpty());
    RecordWriter writer(location);
    QSignalSpy unusable(&writer, &RecordWriter::unusable);
    QVERIFY(writer.waitOpened().isEmpty());
    writer.record(
        visitOf(QStringLiteral("plant"), T0, {Card{QStringLiteral("02:00:00:00:00:01")}}));
    QVERIFY(writer.flush().isEmpty());
    // The server stops after one visit has been written.
    m_postgres.stop();
    // Three visits that can no longer be written.
    for (int i = 1; i <= 3; ++i)
        writer.record(visitOf(QStringLiteral("plant"), T0 + i, {}));
    const QString said = writer.flush();
    QVERIFY2(said.contains(location.displayName()), qPrintable(said));
    // Three failed visits give a single unusable signal.
    QCOMPARE(unusable.count(), 1);
    // A server that refuses from the start is said the same way, by its address.
    RecordStore store(location);
    // A new store on the stopped server fails to open, and its problem names the same address.
    const RecordResult<int> opened = store.open();
    QVERIFY(!opened.ok());
    QVERIFY2(opened.problem.contains(location.displayName()), qPrintable(opened.problem));
}

// The same binary serves as the child of killedMidWrite and of unusableFile when given exactly one
// of those flags and a path; otherwise it runs the tests.
int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    // Checked before QTest sees the arguments, so the child flags never reach it.
    if (arguments.size() == 3 && arguments[1] == QLatin1String("--child-write"))
        return writeUntilKilled(arguments[2]);
    if (arguments.size() == 3 && arguments[1] == QLatin1String("--child-open"))
        return openAsChild(arguments[2]);
    TestRecord test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_record.moc"
