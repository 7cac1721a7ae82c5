// idevuva-cli firmware across cards on a simulated segment: each card serves its own
// firmware service at its own address and restarts after an image as its card line
// says. The results come from --json; what was sent is seen at the simulator (its
// frame log and the connections each card accepted).

#include "clirunner.h"
#include "firmwarecard.h"
#include "firmwaretestimage.h"
#include "joiningthread.h"
#include "simulatedcards.h"

#include <QtTest>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <QProcess>
#include <QThread>

#include <signal.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdio>

namespace {

// A card of the segment's network that serves its own firmware service.
QString card(const QString &serial, int host, const QString &behaviour = QString()) {
    // Builds the card line the simulator reads. The host number appears twice: zero-padded to two
    // decimal digits as the MAC's last byte, and unpadded as the address's last octet. Host 11
    // gives a MAC ending ":11" (decimal text, not hex) and an address ending ".11". Host 5 would
    // give ":05" and ".5". The behaviour text follows a space, so an empty one leaves a trailing
    // blank.
    return QStringLiteral("serial=%1 mac=02:00:00:00:0A:%2 ip=10.203.0.%3 firmware-serve=on %4")
        .arg(serial)
        .arg(host, 2, 10, QLatin1Char('0'))
        .arg(host)
        .arg(behaviour);
}

// Uses the same last octet as card(), so address(n) is where the card built with host n listens.
// The fleet rows give hosts so that connections can be counted per address.
QString address(int host) {
    return QStringLiteral("10.203.0.%1").arg(host);
}

// "A1=verified A2=unchanged" from the JSON's cards, in their order.
QString resultsOf(const QJsonArray &cards) {
    // Each JSON entry becomes name=result, joined by single spaces in the array's order, which is
    // why the rows' results strings are written in that order.
    QStringList parts;
    for (const QJsonValue &value : cards) {
        const QJsonObject object = value.toObject();
        // Falls back to the "target" field when there is no string serial. The "a name no card
        // answers to" row expects that field to carry the name typed, giving "NOPE=not-found".
        const QString name = object.value(QStringLiteral("serial")).isString()
                                 ? object.value(QStringLiteral("serial")).toString()
                                 : object.value(QStringLiteral("target")).toString();
        // A missing result reads as an empty string, so a malformed entry shows as "A1=" and fails
        // the comparison visibly.
        parts << name + QLatin1Char('=') + object.value(QStringLiteral("result")).toString();
    }
    return parts.join(QLatin1Char(' '));
}

} // namespace

// Each slot runs the CLI against a FirmwareCard simulator and checks two things: what the program
// printed, and what reached the simulator. Data-driven slots are paired with their _data functions
// by QtTest's naming, so renaming one of a pair detaches its rows.
class tst_cli_firmware : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void fleet_data();
    void fleet();
    void badImageSendsNothing_data();
    void badImageSendsNothing();
    void badUsageSendsNothing_data();
    void badUsageSendsNothing();
    void addressTargetAsBefore();
    void imageReadOnce();
    void stopSignal_data();
    void stopSignal();
    void tableAndRecap();
    void progressOnATerminal();

private:
    // Lives as long as the test object, so the image written in initTestCase stays on disk for
    // every slot. badImageSendsNothing creates its bad files here too.
    QTemporaryDir m_dir;
    // Path of the valid image shared by every row that expects a successful upload.
    QString m_image;
};

void tst_cli_firmware::initTestCase() {
    // Every slot needs the simulated segment. Failing here stops the whole run with the hint on
    // how to start it, instead of every row failing on its own.
    QVERIFY2(SimulatedCards::segmentAvailable(), "run through tools/segment.sh");
    m_image = m_dir.filePath(QStringLiteral("card-2.1.0.bin"));
    // 200 * 1024 = 204800 bytes. imageReadOnce counts bytes the same way, and progressOnATerminal
    // expects this size to show as "0.2 MiB".
    QVERIFY(FirmwareTestImage::write(m_image, FirmwareTestImage::valid(200 * 1024)));
}

// One row per fleet scenario. hosts and connections are parallel lists: the i-th count is what the
// i-th host's address must have accepted.
void tst_cli_firmware::fleet_data() {
    QTest::addColumn<QStringList>("cards");
    QTest::addColumn<QList<int>>("hosts");      // the cards' addresses on the segment
    QTest::addColumn<QStringList>("arguments"); // the image is added last
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("results");        // in the JSON's order
    QTest::addColumn<QList<int>>("connections"); // accepted by each of `hosts`
    QTest::addColumn<QString>("detail");         // in some card's reason
    QTest::addColumn<int>("mostAtOnce");         // connections open at once; -1: any

    // Appended to most rows' arguments, so those rows judge the card against 2.1.0 rather than
    // against a version change.
    const QStringList expect{QStringLiteral("--expect-version"), QStringLiteral("2.1.0")};
    // Behaviour for a card expected to end verified: it reports 2.1.0 after the upload and comes
    // back after a restart.
    const QString upgrades = QStringLiteral("firmware-after=2.1.0 firmware-reboot=1200");

    // With the right version after the restart: exit 0, one connection, and no problem line (one
    // '=' minus one "=verified" gives 0).
    QTest::newRow("verified after its restart")
        << QStringList{card("A1", 11, upgrades)} << QList<int>{11}
        << QStringList{"A1", "--wait", "10"} + expect << 0 << "A1=verified" << QList<int>{1}
        << QString() << -1;
    // Without a version to expect: verified only when the version changed; a card that
    // comes back with the one it had has only answered.
    QTest::newRow("by MAC without a version, the same version: answered")
        << QStringList{card("A1", 11, "firmware-reboot=500")} << QList<int>{11}
        << QStringList{"02:00:00:00:0a:11", "--wait", "10"} << 0 << "A1=answered" << QList<int>{1}
        << "reports the version it had before" << -1;
    QTest::newRow("without a version, another version after: verified")
        << QStringList{card("A1", 11, upgrades)} << QList<int>{11}
        << QStringList{"A1", "--wait", "10"} << 0 << "A1=verified" << QList<int>{1} << QString()
        << -1;
    // The card already reports the expected version, so the connections column is 0: nothing is
    // uploaded at all.
    QTest::newRow("unchanged: nothing sent")
        << QStringList{card("A1", 11, "firmware=2.1.0")} << QList<int>{11}
        << QStringList{"A1"} + expect << 0 << "A1=unchanged" << QList<int>{0} << QString() << -1;
    // --wait 3 keeps the row short. The card comes back, but with the wrong version, so the exit
    // status is 1 and the reason names both versions.
    QTest::newRow("another version after")
        << QStringList{card("A1", 11, "firmware-after=2.0.9")} << QList<int>{11}
        << QStringList{"A1", "--wait", "3"} + expect << 1 << "A1=not-verified" << QList<int>{1}
        << "reports 2.0.9, not 2.1.0" << -1;
    // A card with no behaviour keeps its version. The detail expects it to report 1.0.0, the same
    // BEFORE value tableAndRecap expects.
    QTest::newRow("image rejected: the same version after")
        << QStringList{card("A1", 11)} << QList<int>{11}
        << QStringList{"A1", "--wait", "3"} + expect << 1 << "A1=not-verified" << QList<int>{1}
        << "reports 1.0.0, not 2.1.0" << -1;
    // After the upload another sender answers for A1's address with the version
    // expected, beside A1, which kept its own: no search A1 answered once, with one
    // record, says 2.1.0.
    QTest::newRow("a second sender's version is not the card's")
        << QStringList{card("A1", 11),
                       QStringLiteral("serial=A1 mac=02:00:00:00:0A:11 ip=10.203.0.11 "
                                      "firmware=2.1.0 discovery=late")}
        << QList<int>{11} << QStringList{"A1", "--wait", "3"} + expect << 1 << "A1=not-verified"
        << QList<int>{1} << QString() << -1;
    // The card never restarts, so the result depends only on the --wait limit, and the reason
    // quotes that 3.
    QTest::newRow("never back") << QStringList{card("A1", 11, "firmware-reboot=never")}
                                << QList<int>{11} << QStringList{"A1", "--wait", "3"} + expect << 1
                                << "A1=not-verified" << QList<int>{1} << "did not answer within 3 s"
                                << -1;
    // The card's service closes partway through the image. The row expects result failed and one
    // connection, not a retry.
    QTest::newRow("closed mid-upload")
        << QStringList{card("A1", 11, "firmware-close-after=3")} << QList<int>{11}
        << QStringList{"A1"} + expect << 1 << "A1=failed" << QList<int>{1}
        << "the connection was lost during the upload" << -1;
    // The address is outside the segment's 10.203.0 network. hosts is empty, so the connection
    // loop in fleet() checks nothing; the JSON result and the reason carry the row.
    QTest::newRow("outside this computer's network: not sent")
        << QStringList{QStringLiteral("serial=A1 mac=02:00:00:00:0A:11 ip=10.9.0.11 "
                                      "firmware-serve=on")}
        << QList<int>{} << QStringList{"A1"} + expect << 1 << "A1=not-sent" << QList<int>{}
        << "outside-network" << -1;
    // The card reports no address, so there is nowhere to connect. As above, only the result and
    // the reason are checked.
    QTest::newRow("no address yet: not sent")
        << QStringList{QStringLiteral("serial=A1 mac=02:00:00:00:0A:11 ip=0.0.0.0 "
                                      "firmware-serve=on")}
        << QList<int>{} << QStringList{"A1"} + expect << 1 << "A1=not-sent" << QList<int>{}
        << "no-address" << -1;
    // Which card has the address is not known: neither gets the image, not even the one
    // that listens there.
    QTest::newRow("an address two cards claim: neither is sent")
        << QStringList{card("A1", 11, upgrades),
                       QStringLiteral("serial=A2 mac=02:00:00:00:0A:12 ip=10.203.0.11")}
        << QList<int>{11} << QStringList{"--all"} + expect << 1 << "A1=not-sent A2=not-sent"
        << QList<int>{0} << "address-conflict" << -1;
    // No --max-failures is given. The expected reason says one failure was allowed, and A2 and A3
    // get no connection and report not-started, adding two more problem lines.
    QTest::newRow("--max-failures 1 stops the rest")
        << QStringList{card("A1", 11, "firmware-close-after=1"), card("A2", 12, upgrades),
                       card("A3", 13, upgrades)}
        << QList<int>{11, 12, 13} << QStringList{"A1", "A2", "A3"} + expect << 1
        << "A1=failed A2=not-started A3=not-started" << QList<int>{1, 0, 0}
        << "not started: 1 failure allowed, reached" << -1;
    // With two failures allowed, A2 still goes after A1 fails. The exit status stays 1 because
    // A1's failure counts.
    QTest::newRow("--max-failures 2 goes on after one")
        << QStringList{card("A1", 11, "firmware-close-after=1"), card("A2", 12, upgrades)}
        << QList<int>{11, 12}
        << QStringList{"A1", "A2", "--max-failures", "2", "--wait", "10"} + expect << 1
        << "A1=failed A2=verified" << QList<int>{1, 1} << QString() << -1;
    // Four uploads with --parallel 2: the simulator must never see more than two connections open
    // at once.
    QTest::newRow("--parallel 2 of 4")
        << QStringList{card("A1", 11, upgrades), card("A2", 12, upgrades), card("A3", 13, upgrades),
                       card("A4", 14, upgrades)}
        << QList<int>{11, 12, 13, 14}
        << QStringList{"A1", "A2", "A3", "A4", "--parallel", "2", "--wait", "10"} + expect << 0
        << "A1=verified A2=verified A3=verified A4=verified" << QList<int>{1, 1, 1, 1} << QString()
        << 2;
    // --parallel 3 allows three, yet mostAtOnce is 2: A2 is unchanged and gets no connection, so
    // only A1 and A3 upload.
    QTest::newRow("--all, one already up to date")
        << QStringList{card("A1", 11, upgrades), card("A2", 12, "firmware=2.1.0"),
                       card("A3", 13, upgrades)}
        << QList<int>{11, 12, 13}
        << QStringList{"--all", "--parallel", "3", "--wait", "10"} + expect << 0
        << "A1=verified A2=unchanged A3=verified" << QList<int>{1, 0, 1} << QString() << 2;
    // An unknown name does not stop the others. A1 is unchanged and NOPE gives the only problem
    // line: 2 '=' minus 1 "=unchanged" is 1.
    QTest::newRow("a name no card answers to")
        << QStringList{card("A1", 11, "firmware=2.1.0")} << QList<int>{11}
        << QStringList{"A1", "NOPE"} + expect << 1 << "A1=unchanged NOPE=not-found" << QList<int>{0}
        << "NOPE" << -1;
}

void tst_cli_firmware::fleet() {
    QFETCH(QStringList, cards);
    QFETCH(QList<int>, hosts);
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, results);
    QFETCH(QList<int>, connections);
    QFETCH(QString, detail);
    QFETCH(int, mostAtOnce);

    // Only the listed addresses are served, so a row with no hosts starts a simulator with no
    // firmware service.
    QStringList addresses;
    for (int host : hosts)
        addresses << address(host);
    FirmwareCard sim(cards, addresses);
    // isReady/error come from the simulator's start-up. A row that cannot start its cards fails
    // here, before the CLI runs.
    QVERIFY2(sim.isReady(), qPrintable(sim.error()));

    // --json is forced so the JSON can be parsed, and the image goes last, as the arguments column
    // promises.
    const CliRun run = CliRunner::run(
        QStringList{"firmware", "--json"} + arguments + QStringList{m_image}, QByteArray(), 90000);
    // A run that did not finish in time fails here, before its exit code or output are trusted.
    QVERIFY2(run.finished, qPrintable(run.failText()));
    QVERIFY2(run.exitCode == exitCode, qPrintable(run.failText()));
    // fromJson yields an empty object on bad input, so the parse error is checked before
    // cardResults is read.
    QJsonParseError error{};
    const QJsonObject document = QJsonDocument::fromJson(run.out.toUtf8(), &error).object();
    QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(run.out));
    const QJsonArray cardResults = document.value(QStringLiteral("cards")).toArray();
    QCOMPARE(resultsOf(cardResults), results);
    // Matched anywhere in the JSON text, which is how reason strings and bare codes such as
    // "outside-network" are both found.
    if (!detail.isEmpty())
        QVERIFY2(run.out.contains(detail), qPrintable(run.out));
    // Indexes connections by the position in hosts, so each row must list the same number of both.
    for (int i = 0; i < hosts.size(); ++i)
        QVERIFY2(sim.connectionsTo(address(hosts.at(i))) == connections.at(i),
                 qPrintable(QStringLiteral("%1: %2 connections")
                                .arg(address(hosts.at(i)))
                                .arg(sim.connectionsTo(address(hosts.at(i))))));
    // -1 rows skip this check; the two parallel rows pin the peak.
    if (mostAtOnce >= 0)
        QCOMPARE(sim.mostOpenAtOnce(), mostAtOnce);
    // One problem line for each card that did not end verified, answered or unchanged.
    const int notWell =
        results.count(QLatin1Char('=')) - results.count(QLatin1String("=verified")) -
        results.count(QLatin1String("=answered")) - results.count(QLatin1String("=unchanged"));
    // Worked example for "A1=failed A2=not-started A3=not-started": 3 '=' minus 0 good results
    // gives 3 lines. For "A1=verified A2=unchanged A3=verified": 3 - 2 - 1 gives 0.
    QCOMPARE(run.errLines().size(), notWell);
}

// Each kind is turned into a file of that kind in slot badImageSendsNothing; targets show the
// check applies to card, address and --all runs alike.
void tst_cli_firmware::badImageSendsNothing_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("targets");
    QTest::addColumn<QString>("message");

    const QStringList cardTarget{"A1"};
    const QStringList addressTarget{address(11)};
    QTest::newRow("wrong hash, to a card") << "hash" << cardTarget << "not a firmware image (hash)";
    QTest::newRow("wrong hash, to an address")
        << "hash" << addressTarget << "not a firmware image (hash)";
    QTest::newRow("a pipe") << "fifo" << cardTarget << "not a regular file";
    QTest::newRow("a folder, --all") << "folder" << QStringList{"--all"} << "not a regular file";
    // Paired with the "large" branch, which makes a file one byte past 64 MiB.
    QTest::newRow("over the bound") << "large" << cardTarget << "larger than 64 MiB";
}

void tst_cli_firmware::badImageSendsNothing() {
    QFETCH(QString, kind);
    QFETCH(QStringList, targets);
    QFETCH(QString, message);

    // One simulated card with its service, so any search or connection the CLI made would be
    // counted.
    FirmwareCard sim({card("A1", 11)}, {address(11)});
    QVERIFY2(sim.isReady(), qPrintable(sim.error()));
    // Named per kind inside m_dir, so rows sharing a kind reuse one path.
    QString path = m_dir.filePath(QStringLiteral("bad-") + kind);
    if (kind == QLatin1String("hash")) {
        // A valid 4096-byte image with one bit flipped at offset 100. The row expects the hash
        // check to reject it.
        QByteArray image = FirmwareTestImage::valid(4096);
        image[100] = char(image.at(100) ^ 1);
        QVERIFY(FirmwareTestImage::write(path, image));
    } else if (kind == QLatin1String("fifo")) {
        // A FIFO with no writer. The run must still finish (see the check after the run) with "not
        // a regular file".
        QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
    } else if (kind == QLatin1String("folder")) {
        // A directory at the image path, given with --all.
        QVERIFY(QDir().mkpath(path));
    } else {
        // The "large" kind: a 12-byte valid image extended to 64 * 1024 * 1024 + 1 = 67108865
        // bytes, one past the bound the message names. The qint64 cast keeps the product out of
        // int arithmetic.
        QVERIFY(FirmwareTestImage::write(path, FirmwareTestImage::valid(12)));
        QFile file(path);
        QVERIFY(file.resize(qint64(64) * 1024 * 1024 + 1)); // a hole: no disk used
    }

    const CliRun run =
        CliRunner::run(QStringList{"firmware"} + targets + QStringList{path}, QByteArray(), 20000);
    QVERIFY2(run.finished, qPrintable(run.failText())); // a pipe does not hold it
    // 2 is the status for input refused before any work, shared with badUsageSendsNothing.
    QCOMPARE(run.exitCode, 2);
    QCOMPARE(run.errLines().size(), 1);
    // The single line must name the file, say why, and end with "; nothing sent".
    QVERIFY2(run.errLines().first().contains(path) && run.errLines().first().contains(message) &&
                 run.errLines().first().endsWith(QLatin1String("; nothing sent")),
             qPrintable(run.failText()));
    QTest::qWait(300); // anything sent would have reached the simulator by now
    // Zero frames also means no search was made, not only no upload.
    QCOMPARE(sim.framesReceived(), 0);
    QCOMPARE(sim.connectionsTo(address(11)), 0);
}

// Each row must be refused while options are read. The image path is still appended, so the image
// is never the cause.
void tst_cli_firmware::badUsageSendsNothing_data() {
    QTest::addColumn<QStringList>("arguments"); // the image is added last
    QTest::addColumn<QString>("problem");

    const QString usage = QStringLiteral("Usage: idevuva-cli firmware (TARGET... | --all) FILE");
    // With only the image after "firmware", there is no target, so the usage line is expected.
    QTest::newRow("no image") << QStringList{} << usage;
    QTest::newRow("--all and a card") << QStringList{"--all", "A1"} << usage;
    QTest::newRow("unknown option") << QStringList{"A1", "--force"} << "Unknown option --force";
    // The "--parallel=" form with an empty value is quoted back as "".
    QTest::newRow("--parallel empty")
        << QStringList{"A1", "--parallel="} << "--parallel needs a number from 1 to 64, not \"\"";
    // 0 and 65 sit one past each end of the 1 to 64 range.
    QTest::newRow("--parallel 0") << QStringList{"A1", "--parallel", "0"}
                                  << "--parallel needs a number from 1 to 64, not \"0\"";
    QTest::newRow("--parallel 65") << QStringList{"A1", "--parallel", "65"}
                                   << "--parallel needs a number from 1 to 64, not \"65\"";
    QTest::newRow("--max-failures not a number")
        << QStringList{"A1", "--max-failures", "two"}
        << "--max-failures needs a number from 1 to 100000, not \"two\"";
    // 86401 is one past the 86400 limit.
    QTest::newRow("--wait over a day") << QStringList{"--all", "--wait", "86401"}
                                       << "--wait needs a number from 1 to 86400, not \"86401\"";
    QTest::newRow("--expect-version empty")
        << QStringList{"A1", "--expect-version", ""} << "--expect-version needs a version";
    // The last octet 300 cannot fit a byte, so the text is refused as an address instead of being
    // searched for as a name.
    QTest::newRow("an address out of range")
        << QStringList{"10.203.0.300"} << "\"10.203.0.300\" is not an IPv4 address";
    // An address must be the only target, so mixing it with a card name is refused.
    QTest::newRow("an address and a card")
        << QStringList{"A1", address(11)}
        << QStringLiteral("An address (%1) is the only target of its upload").arg(address(11));
    // The address form has no JSON, interface or parallel mode: these three rows expect each
    // option to be refused with it.
    QTest::newRow("an address with --json")
        << QStringList{address(11), "--json"}
        << "--json goes with cards found by a search, not with an address";
    QTest::newRow("an address with --interface")
        << QStringList{"--interface", SimulatedCards::hostInterface(), address(11)}
        << "--interface goes with cards found by a search, not with an address";
    QTest::newRow("an address with --parallel")
        << QStringList{address(11), "--parallel", "2"}
        << "--parallel goes with cards found by a search, not with an address";
}

void tst_cli_firmware::badUsageSendsNothing() {
    // Refused while the options are read: status 2, one problem line, and neither a
    // search nor a connection.
    QFETCH(QStringList, arguments);
    QFETCH(QString, problem);

    // Started so that a stray search or connection would be recorded and fail the row.
    FirmwareCard sim({card("A1", 11)}, {address(11)});
    QVERIFY2(sim.isReady(), qPrintable(sim.error()));
    const CliRun run = CliRunner::run(QStringList{"firmware"} + arguments + QStringList{m_image},
                                      QByteArray(), 20000);
    QVERIFY2(run.finished && run.exitCode == 2, qPrintable(run.failText()));
    QCOMPARE(run.errLines().size(), 1);
    QVERIFY2(run.errLines().first().contains(problem), qPrintable(run.failText()));
    // Nothing on standard output: a refused run prints no partial results.
    QVERIFY(run.out.isEmpty());
    QTest::qWait(300); // anything sent would have reached the simulator by now
    QCOMPARE(sim.framesReceived(), 0);
    QCOMPARE(sim.connectionsTo(address(11)), 0);
}

// An address target is uploaded to directly: plain text out, exit 0 without any version check.
void tst_cli_firmware::addressTargetAsBefore() {
    FirmwareCard sim({card("A1", 11, "firmware-after=2.1.0")}, {address(11)});
    QVERIFY2(sim.isReady(), qPrintable(sim.error()));
    // No --json, so the plain one-line report is compared exactly.
    const CliRun run = CliRunner::run({QStringLiteral("firmware"), address(11), m_image});
    QVERIFY2(run.finished && run.exitCode == 0, qPrintable(run.failText()));
    QCOMPARE(run.out, QStringLiteral("Card at %1: firmware sent\n").arg(address(11)));
    QCOMPARE(sim.connectionsTo(address(11)), 1);
    // No frames at all: the address path makes no search and no check afterwards; only the one
    // connection.
    QCOMPARE(sim.framesReceived(), 0); // no search, no verification
}

// The image is read and checked once: a file replaced while the first card is upgraded
// does not reach the next one.
void tst_cli_firmware::imageReadOnce() {
    // A file later replaced under the same path while the CLI runs.
    const QString path = m_dir.filePath(QStringLiteral("replaced.bin"));
    // The first content is 204800 bytes; the replacement is 102400 bytes and built with different
    // arguments, so the two are told apart by byte count.
    const QByteArray first = FirmwareTestImage::valid(200 * 1024);
    QVERIFY(FirmwareTestImage::write(path, first));
    const QString upgrades = QStringLiteral("firmware-after=2.1.0 firmware-reboot=1200");
    FirmwareCard sim({card("A1", 11, upgrades), card("A2", 12, upgrades)},
                     {address(11), address(12)});
    QVERIFY2(sim.isReady(), qPrintable(sim.error()));
    // Written on the replacer thread and read on the test thread after join, hence atomic.
    std::atomic<bool> replaced{false};
    // Waits until A1's address has accepted a connection (polling every 10 ms, giving up after
    // 30000 ms of QElapsedTimer time), then swaps the file.
    JoiningThread replacer([&] {
        QElapsedTimer clock;
        clock.start();
        while (sim.connectionsTo(address(11)) == 0 && clock.elapsed() < 30000)
            QThread::msleep(10);
        // Written under another name, then renamed over the path, so the path switches in one step
        // and is never seen half written.
        const QString next = path + QStringLiteral(".new");
        if (FirmwareTestImage::write(next, FirmwareTestImage::valid(100 * 1024, 0, 9)) &&
            ::rename(QFile::encodeName(next).constData(), QFile::encodeName(path).constData()) == 0)
            replaced = true;
    });
    const CliRun run =
        CliRunner::run({QStringLiteral("firmware"), QStringLiteral("A1"), QStringLiteral("A2"),
                        QStringLiteral("--expect-version"), QStringLiteral("2.1.0"),
                        QStringLiteral("--wait"), QStringLiteral("10"), path},
                       QByteArray(), 90000);
    // Joined before replaced is read, so the flag is final.
    replacer.join();
    // Without the swap, the row would prove nothing about reading once.
    QVERIFY(replaced);
    QVERIFY2(run.finished && run.exitCode == 0, qPrintable(run.failText()));
    // Each card's log must hold exactly one "image valid after 204800 bytes" event. A2 getting the
    // 102400-byte file, or any card validating twice, fails.
    for (int host : {11, 12}) {
        const QStringList events = sim.eventsOf(address(host));
        QVERIFY2(
            events.filter(QStringLiteral("image valid after %1 bytes").arg(first.size())).size() ==
                1,
            qPrintable(events.join(QLatin1Char('\n'))));
    }
}

// SIGINT and SIGTERM stop the uploads under way (their connections closed) and write
// the results so far, with exit status 1.
void tst_cli_firmware::stopSignal_data() {
    QTest::addColumn<bool>("toAddress"); // a plain upload; else a card waited for
    QTest::addColumn<int>("signal");
    QTest::addColumn<QString>("said"); // in standard error
    // The address form, signalled while pieces are answered 300 ms late.
    QTest::newRow("an upload to an address, SIGTERM mid-image")
        << true << int(SIGTERM) << "the upload was stopped";
    // The card form, signalled while the CLI waits for a card that never comes back. The expected
    // line is the result written on stopping.
    QTest::newRow("a card waited for, SIGINT: its result written")
        << false << int(SIGINT)
        << "A1, MAC 02:00:00:00:0A:11: not-verified (stopped before it answered)";
}

void tst_cli_firmware::stopSignal() {
    QFETCH(bool, toAddress);
    QFETCH(int, signal);
    QFETCH(QString, said);
    // Held by pointer because the two branches build the simulator with different constructors.
    std::unique_ptr<FirmwareCard> sim;
    QStringList arguments{QStringLiteral("firmware")};
    QString awaited; // the event that says the moment to stop has come
    if (toAddress) {
        // Each piece answered 300 ms late: far from the end when the signal comes.
        sim = std::make_unique<FirmwareCard>(
            QStringList{QStringLiteral("--firmware-delay-ms"), QStringLiteral("300")});
        // The address form uses the simulator's own address, not one from card().
        arguments << FirmwareCard::address();
        // The trailing space keeps "piece 2 " from matching piece 20 to 29, so the wait ends at
        // the second piece.
        awaited = QStringLiteral("connection 1 piece 2 ");
    } else {
        // The card never restarts, and --wait 60 is far longer than the test waits, so the CLI is
        // still waiting when signalled.
        sim = std::make_unique<FirmwareCard>(
            QStringList{card("A1", 11, QStringLiteral("firmware-reboot=never"))},
            QStringList{address(11)});
        arguments << QStringLiteral("A1") << QStringLiteral("--wait") << QStringLiteral("60");
        // Logged once the card has checked the whole image, so the signal falls after the upload,
        // during the wait.
        awaited = QStringLiteral("image valid");
    }
    QVERIFY2(sim->isReady(), qPrintable(sim->error()));
    // A QProcess rather than CliRunner::run, because the test must signal the running program by
    // its pid.
    QProcess cli;
    // arguments << m_image appends the image to the list and passes that list.
    cli.start(CliRunner::program(), arguments << m_image);
    QVERIFY(cli.waitForStarted(10000));
    // Waits up to 20000 ms for the awaited event. The address simulator logs through events(), the
    // card one per address.
    QVERIFY(QTest::qWaitFor(
        [&] {
            const QStringList events = toAddress ? sim->events() : sim->eventsOf(address(11));
            return !events.filter(awaited).isEmpty();
        },
        20000));
    QTest::qWait(300); // the program is in its upload, or waiting for the card
    ::kill(pid_t(cli.processId()), signal);
    QVERIFY(cli.waitForFinished(10000));
    // NormalExit with status 1 shows the program handled the signal and exited itself, instead of
    // being killed by it.
    QCOMPARE(cli.exitStatus(), QProcess::NormalExit);
    QCOMPARE(cli.exitCode(), 1);
    const QString err = QString::fromUtf8(cli.readAllStandardError());
    QVERIFY2(err.contains(said), qPrintable(err));
    if (toAddress)
        QVERIFY(sim->received().size() < 200 * 1024); // the image was not through
}

// Without --json the CLI prints a table and a recap line; the versions fix each column's content.
void tst_cli_firmware::tableAndRecap() {
    FirmwareCard sim({card("A1", 11, "firmware-after=2.1.0"), card("A2", 12, "firmware=2.1.0")},
                     {address(11), address(12)});
    QVERIFY2(sim.isReady(), qPrintable(sim.error()));
    const CliRun run = CliRunner::run({QStringLiteral("firmware"), QStringLiteral("--all"),
                                       QStringLiteral("--expect-version"), QStringLiteral("2.1.0"),
                                       QStringLiteral("--wait"), QStringLiteral("10"), m_image});
    QVERIFY2(run.finished && run.exitCode == 0, qPrintable(run.failText()));
    // SkipEmptyParts drops the empty piece after the final newline, so four lines means header,
    // two cards and recap.
    const QStringList lines = run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 4);
    // simplified() folds the column padding to single spaces, so only the order and content are
    // checked, not the widths.
    QVERIFY2(lines.at(0).simplified() == QLatin1String("SERIAL MAC IP BEFORE AFTER RESULT DETAIL"),
             qPrintable(lines.at(0)));
    QCOMPARE(lines.at(1).simplified(),
             QStringLiteral("A1 02:00:00:00:0A:11 10.203.0.11 1.0.0 2.1.0 verified"));
    // A2 has no AFTER value, so after folding its BEFORE version is followed directly by the
    // result.
    QCOMPARE(lines.at(2).simplified(),
             QStringLiteral("A2 02:00:00:00:0A:12 10.203.0.12 2.1.0 unchanged"));
    QCOMPARE(lines.at(3), QStringLiteral("2 cards: 1 unchanged, 1 verified"));
    // A pipe gets no carriage-return progress line; progressOnATerminal checks the opposite.
    QVERIFY(!run.out.contains(QLatin1Char('\r'))); // no progress line in a pipe
}

void tst_cli_firmware::progressOnATerminal() {
    FirmwareCard sim({card("A1", 11, "firmware-after=2.1.0")}, {address(11)});
    QVERIFY2(sim.isReady(), qPrintable(sim.error()));
    // Run on a terminal so the CLI draws its progress line.
    const CliRun run = CliRunner::runOnTerminal(
        {QStringLiteral("firmware"), QStringLiteral("A1"), QStringLiteral("--expect-version"),
         QStringLiteral("2.1.0"), QStringLiteral("--wait"), QStringLiteral("10"), m_image},
        QByteArray());
    QVERIFY2(run.finished && run.exitCode == 0, qPrintable(run.failText()));
    // The image is 200 KiB: its bytes, then the card done, on one line redrawn in place.
    QVERIFY2(run.out.contains(QLatin1String("\r0.2 MiB sent, 0 of 1 card done")),
             qPrintable(run.out));
    // The same line is redrawn with \r: first with the bytes sent and 0 cards done, then with 1
    // card done.
    QVERIFY2(run.out.contains(QLatin1String("\r0.2 MiB sent, 1 of 1 card done")),
             qPrintable(run.out));
}

QTEST_GUILESS_MAIN(tst_cli_firmware)
#include "tst_cli_firmware.moc"
