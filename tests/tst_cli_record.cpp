// idevuva-cli with the site record on a simulated segment: since_last_visit in list
// --json, diff's answers and exit statuses, history of searches and actions, record
// check and prune, a record that cannot be used (said once, or bad usage before
// anything is sent when named), and no password in the record.

#include "clirunner.h"
#include "firmwarecard.h"
#include "firmwaretestimage.h"
#include "postgresserver.h"
#include "simulatedcards.h"

#include <QtTest>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

namespace {

// MAC_A, MAC_B and MAC_P repeat the mac= fields of cardA(), cardB() and cardP(). The tests compare
// list, watch and history output against these constants, so changing a card line's mac without
// its constant makes the marks() comparisons and history lookups fail.
const QString MAC_A = QStringLiteral("02:5A:C3:E7:00:01");
const QString MAC_B = QStringLiteral("02:5A:C3:E7:00:02");
const QString MAC_P = QStringLiteral("02:5A:C3:E7:00:03");
// CARD_PASSWORD is built into cardP() as the protected card's password and is also fed to set on
// standard input; NEW_PASSWORD is the other line of that input. noPasswordInTheRecord searches the
// record files and the history output for both byte strings.
const QByteArray CARD_PASSWORD = "s3nha-P9";
const QByteArray NEW_PASSWORD = "NovaSenha-77";

// Each card helper returns a one-element list, so segments are built by concatenation, such as
// cardA() + cardB(); a test that needs a changed card writes its own line instead.
QStringList cardA() {
    return {QStringLiteral("serial=UPS-A mac=02:5A:C3:E7:00:01 ip=192.168.0.21")};
}
QStringList cardB() {
    return {QStringLiteral("serial=UPS-B mac=02:5A:C3:E7:00:02 ip=192.168.0.22")};
}
// The protected card adds protected=1 with a user and a password, and the password is appended
// from CARD_PASSWORD, so the card and the test that searches the record use exactly the same
// bytes.
QStringList cardP() {
    return {QStringLiteral("serial=UPS-P mac=02:5A:C3:E7:00:03 ip=192.168.0.23 protected=1 "
                           "user=tecnico password=") +
            QString::fromLatin1(CARD_PASSWORD)};
}

// since_last_visit of each card of list --json, by MAC.
QMap<QString, QString> marks(const CliRun &run) {
    // If run.out is not a JSON array, array() is empty and the map stays empty, so a bad output
    // fails on comparison rather than crashing. A card without since_last_visit maps to an empty
    // string, and two cards with one MAC keep only the later value.
    QMap<QString, QString> found;
    for (const QJsonValue &card : QJsonDocument::fromJson(run.out.toUtf8()).array())
        found.insert(card[QStringLiteral("mac")].toString(),
                     card[QStringLiteral("since_last_visit")].toString());
    return found;
}

// Yields an empty array when the file cannot be opened, so a missing write-ahead or shared-memory
// file adds nothing when noPasswordInTheRecord concatenates the three.
QByteArray fileBytes(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Every record file lives in one temporary directory kept for the whole run; most tests choose
// their own file name in it, while visits() reuses m_record after deleting it.
class tst_cli_record : public QObject {
    Q_OBJECT

private:
    // Appends the shared record and the site "north" to a command line. arguments is taken by
    // value, so a braced list can be passed directly and the caller's list is not changed.
    QStringList withRecord(QStringList arguments) const {
        return arguments << QStringLiteral("--record") << m_record << QStringLiteral("--site")
                         << QStringLiteral("north");
    }
    // m_dir and everything in it go away with the test object; it must be valid before
    // initTestCase builds m_record from its path.
    QTemporaryDir m_dir;
    QString m_record;

private slots:
    void initTestCase();
    void visits();
    void badUsage_data();
    void badUsage();
    void namedRecordUnusableSendsNothing();
    void unusableRecordIsSaidOnce();
    void defaultSite();
    void noPasswordInTheRecord();
    void checkAndPrune();
    void planRowsRecorded();
    void watchMarksSinceLastVisit();
    void sharedThroughPostgres();
    void firmwareRecorded();
    void commandsAtOnce();
};

void tst_cli_record::initTestCase() {
    // Every test runs the command line against simulated cards on a segment that the helper script
    // prepares; failing here stops the class before any test sends anything.
    QVERIFY2(SimulatedCards::segmentAvailable(), "run through tools/segment.sh");
    QVERIFY(m_dir.isValid());
    m_record = m_dir.path() + QStringLiteral("/site.sqlite");
}

void tst_cli_record::visits() {
    // Removing the record first makes the first list see both cards as "new"; a record left from
    // an earlier run would mark them "same" instead.
    QFile::remove(m_record);
    {
        // The inner scope destroys this segment before the second one is built, so the later runs
        // no longer find B.
        SimulatedCards sim(cardA() + cardB());
        QVERIFY2(sim.isReady(), qPrintable(sim.error()));
        CliRun run = CliRunner::run(withRecord({QStringLiteral("list"), QStringLiteral("--json")}));
        QVERIFY2(run.finished && run.exitCode == 0, qPrintable(run.failText()));
        QCOMPARE(marks(run), (QMap<QString, QString>{{MAC_A, "new"}, {MAC_B, "new"}}));
        // diff right after the first list compares against the visit just recorded, so it exits 0
        // with "nothing changed".
        run = CliRunner::run(withRecord({QStringLiteral("diff")}));
        QVERIFY2(run.finished && run.exitCode == 0, qPrintable(run.failText()));
        QCOMPARE(run.out, QStringLiteral("nothing changed\n"));
        // set gives A a new address; its verifying search records the new state, which is what the
        // following diff reports.
        run = CliRunner::run(withRecord(
            {QStringLiteral("set"), MAC_A, QStringLiteral("--ip"), QStringLiteral("192.168.0.99"),
             QStringLiteral("--mask"), QStringLiteral("255.255.255.0"), QStringLiteral("--gateway"),
             QStringLiteral("192.168.0.1")}));
        QVERIFY2(run.finished && run.exitCode == 0, qPrintable(run.failText()));
        run = CliRunner::run(withRecord({QStringLiteral("diff"), QStringLiteral("--json")}));
        // diff exits 1 when something changed. Its JSON splits results into new, gone and changed,
        // and A's changes list only the ip field, so the mask and gateway given to set are not
        // reported as changes here.
        QVERIFY2(run.finished && run.exitCode == 1, qPrintable(run.failText()));
        const QJsonObject diff = QJsonDocument::fromJson(run.out.toUtf8()).object();
        QCOMPARE(diff[QStringLiteral("new")].toArray().size(), 0);
        QCOMPARE(diff[QStringLiteral("gone")].toArray().size(), 0);
        const QJsonArray changed = diff[QStringLiteral("changed")].toArray();
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed[0][QStringLiteral("mac")].toString(), MAC_A);
        QCOMPARE(changed[0][QStringLiteral("changes")].toArray(),
                 (QJsonArray{QJsonObject{
                     {"field", "ip"}, {"before", "192.168.0.21"}, {"after", "192.168.0.99"}}}));
        // The reboot of B is stored as an action; it becomes the first line of B's history checked
        // below.
        run = CliRunner::run(withRecord({QStringLiteral("reboot"), MAC_B}));
        QVERIFY2(run.finished && run.exitCode == 0, qPrintable(run.failText()));
    }
    // B is gone; A stays as it was at the last visit.
    SimulatedCards sim(
        QStringList{QStringLiteral("serial=UPS-A mac=02:5A:C3:E7:00:01 ip=192.168.0.99")});
    QVERIFY2(sim.isReady(), qPrintable(sim.error()));
    CliRun run = CliRunner::run(withRecord({QStringLiteral("diff")}));
    // Against the last visit, B is gone: diff exits 1 and its text output begins with "gone: "
    // followed by B's MAC.
    QVERIFY2(run.finished && run.exitCode == 1, qPrintable(run.failText()));
    QVERIFY2(run.out.startsWith(QStringLiteral("gone: ") + MAC_B), qPrintable(run.out));
    run = CliRunner::run(withRecord({QStringLiteral("list"), QStringLiteral("--json")}));
    // A answers as it was last recorded, so list marks it "same"; B appears nowhere because list
    // reports only cards that answered.
    QCOMPARE(marks(run), (QMap<QString, QString>{{MAC_A, "same"}}));

    // A's history, newest first: its new address, the settings that gave it, first seen.
    run = CliRunner::run(withRecord({QStringLiteral("history"), MAC_A, QStringLiteral("--json")}));
    QVERIFY2(run.finished && run.exitCode == 0, qPrintable(run.failText()));
    const QJsonArray history = QJsonDocument::fromJson(run.out.toUtf8()).array();
    QCOMPARE(history.size(), 3);
    QCOMPARE(history[0][QStringLiteral("kind")].toString(), QStringLiteral("state"));
    QCOMPARE(history[0][QStringLiteral("ip")].toString(), QStringLiteral("192.168.0.99"));
    QCOMPARE(history[1][QStringLiteral("action")].toString(), QStringLiteral("settings"));
    QCOMPARE(history[1][QStringLiteral("outcome")].toString(), QStringLiteral("verified"));
    QCOMPARE(
        history[1][QStringLiteral("changes")].toArray().first()[QStringLiteral("after")].toString(),
        QStringLiteral("192.168.0.99"));
    QCOMPARE(history[2][QStringLiteral("changes")].toArray().size(), 0);
    // history accepts a serial as well as a MAC; B's first non-empty line is the reboot, and the
    // output also carries its verified outcome.
    run = CliRunner::run(withRecord({QStringLiteral("history"), QStringLiteral("UPS-B")}));
    QVERIFY2(run.out.split('\n', Qt::SkipEmptyParts).first().contains(QStringLiteral("reboot")),
             qPrintable(run.out));
    QVERIFY(run.out.contains(QStringLiteral("verified")));
    // The site's history: every card.
    run = CliRunner::run(withRecord({QStringLiteral("history")}));
    // With a site and no card, history covers every card of the site; this record comes to five
    // lines.
    QCOMPARE(run.out.count('\n'), 5);
}

// Each row is a command line that must fail as bad usage with the given text in its one error
// line.
void tst_cli_record::badUsage_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("problem");
    QTest::newRow("record and no record")
        << QStringList{"list", "--record", "x.sqlite", "--no-record"} << "exclude each other";
    // The address carries a user and password; badUsage also checks that ":pw@" is never echoed
    // back in the error.
    QTest::newRow("password in the address")
        << QStringList{"list", "--record", "postgresql://ana:pw@db/site"} << "carries no password";
    QTest::newRow("empty site") << QStringList{"list", "--site", " "} << "--site needs a name";
    QTest::newRow("history of nothing")
        << QStringList{"history"} << "history needs a CARD or --site";
    // Neither "yesterday" nor a day-first date is accepted for --since; checkAndPrune shows the
    // year-first forms that are.
    QTest::newRow("history since what")
        << QStringList{"history", "UPS-A", "--since", "yesterday"} << "--since needs";
    QTest::newRow("diff since what")
        << QStringList{"diff", "--since", "13/12/2026"} << "--since needs";
    QTest::newRow("history, record off")
        << QStringList{"history", "UPS-A", "--no-record"} << "The record is off";
    QTest::newRow("record what") << QStringList{"record", "vacuum"}
                                 << "record takes check or prune";
    QTest::newRow("prune before when") << QStringList{"record", "prune"} << "needs --before";
    QTest::newRow("prune before what")
        << QStringList{"record", "prune", "--before", "soon"} << "--before needs";
    // --actions belongs to prune, so giving it to check is rejected rather than ignored.
    QTest::newRow("check with prune's")
        << QStringList{"record", "check", "--actions"} << "are prune's";
}

void tst_cli_record::badUsage() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, problem);
    const CliRun run = CliRunner::run(arguments);
    // Exit status 2 marks bad usage, apart from 1, which diff uses for differences, and 0 for
    // success.
    QVERIFY2(run.finished && run.exitCode == 2, qPrintable(run.failText()));
    QCOMPARE(run.errLines().size(), 1);
    QVERIFY2(run.err.contains(problem), qPrintable(run.err));
    // Even when the address is refused, its password must not show up in the message.
    QVERIFY(!run.err.contains(QLatin1String(":pw@")));
}

void tst_cli_record::namedRecordUnusableSendsNothing() {
    SimulatedCards sim(cardA());
    QVERIFY2(sim.isReady(), qPrintable(sim.error()));
    // A file that exists but is not a database; its content is compared afterwards to prove the
    // refused open left it byte for byte as it was.
    const QString notARecord = m_dir.path() + QStringLiteral("/notes.txt");
    QFile file(notARecord);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray("not a database\n").repeated(300));
    file.close();
    const CliRun run =
        CliRunner::run({QStringLiteral("reboot"), MAC_A, QStringLiteral("--record"), notARecord});
    // A record named with --record that cannot be used is bad usage: exit 2 and one error line
    // naming the file.
    QVERIFY2(run.finished && run.exitCode == 2, qPrintable(run.failText()));
    QCOMPARE(run.errLines().size(), 1);
    QVERIFY2(run.err.contains(notARecord), qPrintable(run.err));
    QVERIFY(sim.received().isEmpty()); // not even a search
    QCOMPARE(fileBytes(notARecord), QByteArray("not a database\n").repeated(300));
}

// Here the unusable record comes from the IDEVUVA_RECORD environment variable instead of the
// command line, which turns the failure into a single warning while the command goes on.
void tst_cli_record::unusableRecordIsSaidOnce() {
    SimulatedCards sim(cardA() + cardB());
    QVERIFY2(sim.isReady(), qPrintable(sim.error()));
    const QString notARecord = m_dir.path() + QStringLiteral("/other.txt");
    QFile file(notARecord);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray("site;mac\n").repeated(300));
    file.close();
    const CliRun run = CliRunner::runWith({{QStringLiteral("IDEVUVA_RECORD"), notARecord}},
                                          {QStringLiteral("list"), QStringLiteral("--json")});
    // list still succeeds, says once that it runs without recording, and prints both cards.
    QVERIFY2(run.finished && run.exitCode == 0, qPrintable(run.failText()));
    QCOMPARE(run.errLines().size(), 1);
    QVERIFY2(run.err.contains(notARecord) && run.err.contains(QLatin1String("without recording")),
             qPrintable(run.err));
    QCOMPARE(QJsonDocument::fromJson(run.out.toUtf8()).array().size(), 2);
    // With no usable record there is no earlier visit to compare with, so since_last_visit is left
    // out of every card.
    QVERIFY(!run.out.contains(QLatin1String("since_last_visit")));
    QCOMPARE(fileBytes(notARecord), QByteArray("site;mac\n").repeated(300));
}

void tst_cli_record::defaultSite() {
    SimulatedCards sim(cardA());
    QVERIFY2(sim.isReady(), qPrintable(sim.error()));
    const QString record = m_dir.path() + QStringLiteral("/default-site.sqlite");
    CliRun run = CliRunner::run({QStringLiteral("list"), QStringLiteral("--record"), record});
    QVERIFY2(run.finished && run.exitCode == 0, qPrintable(run.failText()));
    // The network of the port the cards answered on.
    const QString site = QStringLiteral("10.203.0.0/24 ") + SimulatedCards::hostInterface(1);
    // history must find A under the derived site name, which proves list recorded its visit under
    // that name when --site was not given.
    run = CliRunner::run({QStringLiteral("history"), QStringLiteral("--record"), record,
                          QStringLiteral("--site"), site});
    QVERIFY2(run.finished && run.exitCode == 0, qPrintable(run.failText()));
    QVERIFY2(run.out.contains(MAC_A), qPrintable(run.out));
}

void tst_cli_record::noPasswordInTheRecord() {
    SimulatedCards sim(cardP());
    QVERIFY2(sim.isReady(), qPrintable(sim.error()));
    const QString record = m_dir.path() + QStringLiteral("/secrets.sqlite");
    // set changes the user and password of the protected card while logging in as tecnico. Both
    // password options read "-", standard input, and the input gives CARD_PASSWORD then
    // NEW_PASSWORD, one per line, in that order.
    const CliRun run = CliRunner::run(
        {QStringLiteral("set"), MAC_P, QStringLiteral("--user"), QStringLiteral("admin"),
         QStringLiteral("--password-file"), QStringLiteral("-"), QStringLiteral("--login"),
         QStringLiteral("tecnico"), QStringLiteral("--login-password-file"), QStringLiteral("-"),
         QStringLiteral("--record"), record},
        CARD_PASSWORD + '\n' + NEW_PASSWORD + '\n');
    QVERIFY2(run.finished && run.exitCode == 0, qPrintable(run.failText()));
    const CliRun history =
        CliRunner::run({QStringLiteral("history"), MAC_P, QStringLiteral("--json"),
                        QStringLiteral("--record"), record});
    QByteArray stored;
    // SQLite's write-ahead log and shared-memory files can hold data not yet in the main file, so
    // all three are searched together.
    for (const char *suffix : {"", "-wal", "-shm"})
        stored += fileBytes(record + QLatin1String(suffix));
    // Finding the MAC proves the searched bytes hold the record, so the two password checks are
    // not passing on empty data.
    QVERIFY(stored.contains(MAC_P.toLatin1()));
    QVERIFY(!stored.contains(CARD_PASSWORD));
    QVERIFY(!stored.contains(NEW_PASSWORD));
    QVERIFY(!history.out.toUtf8().contains(CARD_PASSWORD) &&
            !history.out.toUtf8().contains(NEW_PASSWORD));
    // Only that a password was set.
    QVERIFY2(history.out.contains(QLatin1String("\"field\": \"password\"")),
             qPrintable(history.out));
}

void tst_cli_record::checkAndPrune() {
    SimulatedCards sim(cardA());
    QVERIFY2(sim.isReady(), qPrintable(sim.error()));
    const QString record = m_dir.path() + QStringLiteral("/prune.sqlite");
    // One reboot leaves a search, a card state, the card and the reboot action in a fresh record,
    // which the prune counts below confirm.
    CliRun run =
        CliRunner::run({QStringLiteral("reboot"), MAC_A, QStringLiteral("--record"), record});
    QVERIFY2(run.finished && run.exitCode == 0, qPrintable(run.failText()));
    run = CliRunner::run(
        {QStringLiteral("record"), QStringLiteral("check"), QStringLiteral("--record"), record});
    QVERIFY2(run.finished && run.exitCode == 0, qPrintable(run.failText()));
    QVERIFY(run.out.contains(QLatin1String("passes")));
    // A cutoff far ahead removes all searches, card states and cards dated before it, but prune
    // keeps actions unless --actions is given; the output counts each kind removed.
    run = CliRunner::run({QStringLiteral("record"), QStringLiteral("prune"),
                          QStringLiteral("--before"), QStringLiteral("2999-01-01"),
                          QStringLiteral("--record"), record});
    QVERIFY2(run.finished && run.exitCode == 0, qPrintable(run.failText()));
    QCOMPARE(run.out, QStringLiteral("removed 1 searches, 1 card states, 1 cards and 0 actions\n"));
    run = CliRunner::run({QStringLiteral("history"), MAC_A, QStringLiteral("--record"), record});
    QCOMPARE(run.out.count('\n'), 1); // the reboot is kept
    // A date with time and zone is accepted too; with --actions only the kept reboot is left to
    // remove.
    run = CliRunner::run({QStringLiteral("record"), QStringLiteral("prune"),
                          QStringLiteral("--before"), QStringLiteral("2999-01-01T00:00:00Z"),
                          QStringLiteral("--actions"), QStringLiteral("--record"), record});
    QCOMPARE(run.out, QStringLiteral("removed 0 searches, 0 card states, 0 cards and 1 actions\n"));
}

void tst_cli_record::planRowsRecorded() {
    SimulatedCards sim(cardA() + cardB());
    QVERIFY2(sim.isReady(), qPrintable(sim.error()));
    const QString record = m_dir.path() + QStringLiteral("/plan.sqlite");
    // A gets a new address; B's row asks for what it has (nothing sent, no action).
    const QByteArray sheet = "mac;ip;mask;gateway;dhcp\n"
                             "02:5A:C3:E7:00:01;192.168.0.31;255.255.255.0;192.168.0.1;no\n"
                             "02:5A:C3:E7:00:02;192.168.0.22;255.255.255.0;192.168.0.1;no\n";
    // apply reads the sheet from standard input through "-". A's row changes only its ip, while
    // B's row matches what B already has.
    CliRun run = CliRunner::run(
        {QStringLiteral("apply"), QStringLiteral("-"), QStringLiteral("--record"), record}, sheet);
    QVERIFY2(run.finished && run.exitCode == 0, qPrintable(run.failText()));
    run = CliRunner::run({QStringLiteral("history"), MAC_A, QStringLiteral("--json"),
                          QStringLiteral("--record"), record});
    const QJsonArray a = QJsonDocument::fromJson(run.out.toUtf8()).array();
    // Two entries for A, the newest being the verified plan action with the ip before and after.
    QCOMPARE(a.size(), 2);
    QCOMPARE(a[0][QStringLiteral("action")].toString(), QStringLiteral("plan"));
    QCOMPARE(a[0][QStringLiteral("outcome")].toString(), QStringLiteral("verified"));
    QCOMPARE(a[0][QStringLiteral("changes")].toArray(),
             (QJsonArray{QJsonObject{
                 {"field", "ip"}, {"before", "192.168.0.21"}, {"after", "192.168.0.31"}}}));
    run = CliRunner::run({QStringLiteral("history"), MAC_B, QStringLiteral("--json"),
                          QStringLiteral("--record"), record});
    QCOMPARE(QJsonDocument::fromJson(run.out.toUtf8()).array().size(), 1); // seen only
}

void tst_cli_record::watchMarksSinceLastVisit() {
    const QString record = m_dir.path() + QStringLiteral("/watch.sqlite");
    // A site of its own, "south", keeps this test's visits apart from the other tests' sites.
    const QStringList where{QStringLiteral("--record"), record, QStringLiteral("--site"),
                            QStringLiteral("south")};
    {
        SimulatedCards sim(cardA());
        QVERIFY2(sim.isReady(), qPrintable(sim.error()));
        const CliRun run = CliRunner::run(QStringList{QStringLiteral("list")} + where);
        QVERIFY2(run.finished && run.exitCode == 0, qPrintable(run.failText()));
    }
    // The first visit saw only A, so in the watch below A must be "same" and B "new".
    SimulatedCards sim(cardA() + cardB());
    QVERIFY2(sim.isReady(), qPrintable(sim.error()));
    QProcess watch;
    watch.start(CliRunner::program(), QStringList{QStringLiteral("watch")} + where);
    QVERIFY(watch.waitForStarted());
    QByteArray out;
    // Reads until two lines arrive, or until 20 s pass without output; each line is expected to be
    // a JSON event with a card object.
    while (out.count('\n') < 2 && watch.waitForReadyRead(20000))
        out += watch.readAllStandardOutput();
    watch.terminate();
    QVERIFY(watch.waitForFinished(20000));
    // watch must end with status 0 when asked to stop.
    QCOMPARE(watch.exitCode(), 0);
    QMap<QString, QString> marks;
    for (const QByteArray &line : out.split('\n')) {
        const QJsonObject event = QJsonDocument::fromJson(line).object();
        // Lines that do not parse give an empty object and are skipped, such as the empty piece
        // after the last newline.
        if (!event.isEmpty())
            marks.insert(
                event[QStringLiteral("card")][QStringLiteral("mac")].toString(),
                event[QStringLiteral("card")][QStringLiteral("since_last_visit")].toString());
    }
    QCOMPARE(marks, (QMap<QString, QString>{{MAC_A, "same"}, {MAC_B, "new"}}));
    // watch's searches are visits too.
    const CliRun history = CliRunner::run(QStringList{QStringLiteral("history"), MAC_B} + where);
    // B was first seen during the watch, so its history shows a sighting recorded by watch's own
    // search.
    QVERIFY2(history.out.contains(QLatin1String("seen")), qPrintable(history.failText()));
}

void tst_cli_record::sharedThroughPostgres() {
    PostgresServer server;
    const QString started = server.start();
    // start() returns an empty string on success and the problem otherwise; newDatabase reports
    // through problem and returns the address used as --record.
    QVERIFY2(started.isEmpty(), qPrintable(started));
    QString problem;
    const QString url = server.newDatabase(QStringLiteral("team"), &problem);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    const QStringList where{QStringLiteral("--record"), url, QStringLiteral("--site"),
                            QStringLiteral("shared")};
    SimulatedCards sim(cardA() + cardB());
    QVERIFY2(sim.isReady(), qPrintable(sim.error()));
    // Two colleagues, one after the other: the second sees the first one's visit.
    CliRun run =
        CliRunner::run(QStringList{QStringLiteral("list"), QStringLiteral("--json")} + where);
    QVERIFY2(run.finished && run.exitCode == 0, qPrintable(run.failText()));
    QCOMPARE(marks(run), (QMap<QString, QString>{{MAC_A, "new"}, {MAC_B, "new"}}));
    // The reboot is recorded in the shared database; the next list then marks both cards "same", B
    // included, because its state was stored during that run.
    run = CliRunner::run(QStringList{QStringLiteral("reboot"), MAC_B} + where);
    QVERIFY2(run.finished && run.exitCode == 0, qPrintable(run.failText()));
    run = CliRunner::run(QStringList{QStringLiteral("list"), QStringLiteral("--json")} + where);
    QCOMPARE(marks(run), (QMap<QString, QString>{{MAC_A, "same"}, {MAC_B, "same"}}));
    run = CliRunner::run(QStringList{QStringLiteral("history"), MAC_B, QStringLiteral("--json")} +
                         where);
    QVERIFY2(run.finished && run.exitCode == 0, qPrintable(run.failText()));
    QCOMPARE(QJsonDocument::fromJson(run.out.toUtf8())
                 .array()
                 .first()[QStringLiteral("action")]
                 .toString(),
             QStringLiteral("reboot"));
    const QByteArray dump = server.dump(QStringLiteral("team"), &problem);
    QVERIFY(dump.contains(MAC_B.toLatin1()));
    // The database holds B's MAC but never the server's password, so only the address without it
    // was used.
    QVERIFY(!dump.contains(PostgresServer::PASSWORD));
    // The server gone: a record named on the command line is bad usage, nothing is sent.
    server.stop();
    // The count before the run excludes frames from earlier commands, so an unchanged size means
    // this reboot sent nothing.
    const int before = sim.received().size();
    run = CliRunner::run(QStringList{QStringLiteral("reboot"), MAC_A} + where);
    QVERIFY2(run.finished && run.exitCode == 2, qPrintable(run.failText()));
    QCOMPARE(run.errLines().size(), 1);
    // The error names the address with its user, showing the record was refused before any card
    // was addressed.
    QVERIFY2(run.err.contains(QLatin1String("postgresql://idevuva@")), qPrintable(run.err));
    QCOMPARE(sim.received().size(), before);
}

void tst_cli_record::firmwareRecorded() {
    // The card line asks the simulated card to serve firmware and to report 2.1.0 afterwards,
    // which matches --expect-version below.
    FirmwareCard sim({QStringLiteral("serial=F1 mac=02:00:00:00:0A:11 ip=10.203.0.11 "
                                     "firmware-serve=on firmware-after=2.1.0")},
                     {QStringLiteral("10.203.0.11")});
    QVERIFY2(sim.isReady(), qPrintable(sim.error()));
    const QString image = m_dir.path() + QStringLiteral("/card-2.1.bin");
    // A 64 KiB image that FirmwareTestImage builds as valid; firmware must accept it for the run
    // to exit 0.
    QVERIFY(FirmwareTestImage::write(image, FirmwareTestImage::valid(64 * 1024)));
    const QString record = m_dir.path() + QStringLiteral("/firmware.sqlite");
    CliRun run = CliRunner::run({QStringLiteral("firmware"), QStringLiteral("F1"), image,
                                 QStringLiteral("--expect-version"), QStringLiteral("2.1.0"),
                                 QStringLiteral("--wait"), QStringLiteral("10"),
                                 QStringLiteral("--record"), record});
    QVERIFY2(run.finished && run.exitCode == 0, qPrintable(run.failText()));
    run = CliRunner::run({QStringLiteral("history"), QStringLiteral("F1"), QStringLiteral("--json"),
                          QStringLiteral("--record"), record});
    const QJsonArray history = QJsonDocument::fromJson(run.out.toUtf8()).array();
    QVERIFY2(!history.isEmpty(), qPrintable(run.failText()));
    // The newest entry is the verified firmware action, from the card's earlier version 1.0.0 to
    // 2.1.0.
    QCOMPARE(history[0][QStringLiteral("action")].toString(), QStringLiteral("firmware"));
    QCOMPARE(history[0][QStringLiteral("outcome")].toString(), QStringLiteral("verified"));
    QCOMPARE(
        history[0][QStringLiteral("changes")].toArray(),
        (QJsonArray{QJsonObject{{"field", "firmware"}, {"before", "1.0.0"}, {"after", "2.1.0"}}}));
}

void tst_cli_record::commandsAtOnce() {
    SimulatedCards sim(cardA() + cardB());
    QVERIFY2(sim.isReady(), qPrintable(sim.error()));
    const QString record = m_dir.path() + QStringLiteral("/together.sqlite");
    const QStringList where{QStringLiteral("--record"), record, QStringLiteral("--site"),
                            QStringLiteral("busy")};
    // A watch and three commands on one record at once: none is told the record is busy.
    QProcess watch;
    // watch polls every 3 s while the three commands run against the same record.
    watch.start(
        CliRunner::program(),
        QStringList{QStringLiteral("watch"), QStringLiteral("--interval"), QStringLiteral("3")} +
            where);
    QVERIFY(watch.waitForStarted());
    // Each QProcess is held by unique_ptr because QProcess can be neither copied nor moved, and
    // the vector may reallocate as it grows.
    std::vector<std::unique_ptr<QProcess>> commands;
    const QList<QStringList> lines{{QStringLiteral("list"), QStringLiteral("--json")},
                                   {QStringLiteral("reboot"), MAC_A},
                                   {QStringLiteral("diff")}};
    for (const QStringList &line : lines) {
        commands.push_back(std::make_unique<QProcess>());
        commands.back()->start(CliRunner::program(), line + where);
    }
    for (const auto &command : commands) {
        QVERIFY(command->waitForFinished(60000));
        // Exit 1 is allowed because diff exits 1 when something changed, which the concurrent
        // reboot can cause; an empty error output proves no command was told the record was busy.
        QVERIFY2(command->exitCode() <= 1, command->readAllStandardError().constData());
        QCOMPARE(command->readAllStandardError(), QByteArray());
    }
    // Gives watch a short time after the commands end before it is stopped.
    QTest::qWait(500);
    watch.terminate();
    QVERIFY(watch.waitForFinished(20000));
    QCOMPARE(watch.readAllStandardError(), QByteArray());
    // Every search and the reboot are in the record.
    const CliRun history = CliRunner::run(
        QStringList{QStringLiteral("history"), MAC_A, QStringLiteral("--json")} + where);
    const QJsonArray entries = QJsonDocument::fromJson(history.out.toUtf8()).array();
    // The commands ran at once, so the reboot's position in A's history is not fixed; any entry
    // may hold it.
    QVERIFY2(std::any_of(entries.begin(), entries.end(),
                         [](const QJsonValue &entry) {
                             return entry[QStringLiteral("action")].toString() ==
                                    QLatin1String("reboot");
                         }),
             qPrintable(history.out));
    const CliRun check =
        CliRunner::run(QStringList{QStringLiteral("record"), QStringLiteral("check")} + where);
    // record check must still pass after the concurrent writers.
    QCOMPARE(check.exitCode, 0);
}

QTEST_GUILESS_MAIN(tst_cli_record)
#include "tst_cli_record.moc"
