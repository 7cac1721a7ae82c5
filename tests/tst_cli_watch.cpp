// idevuva-cli watch on a simulated segment, run as a service runs it: its usage errors,
// the JSON lines as they come (every card appears on the first search, a card changed by
// another idevuva-cli process, a card taken off the segment is gone, a search that went
// out nowhere, and one that failed while a card was known), and SIGTERM or SIGINT ending it with
// status 0 once the search in progress is written.

#include "clirunner.h"
#include "simulatedcards.h"
#include "support/testtime.h"

#include <QtTest>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <functional>
#include <memory>
#include <optional>

#include <signal.h>

namespace {

const QString MAC_A = QStringLiteral("02:5A:C3:E2:00:01");
const QString MAC_B = QStringLiteral("02:5A:C3:E2:00:02");
const QString MAC_C = QStringLiteral("02:5A:C3:E2:00:03");
const QString CARD_A = QStringLiteral("serial=UPS-A mac=02:5A:C3:E2:00:01 ip=192.168.0.21");
const QString CARD_B = QStringLiteral("serial=UPS-B mac=02:5A:C3:E2:00:02 ip=192.168.0.22");
const QString CARD_C = QStringLiteral("serial=UPS-C mac=02:5A:C3:E2:00:03 ip=10.203.0.23 "
                                      "mask=255.255.255.0 gateway=10.203.0.1");

// The shortest interval the command takes (a search itself lasts 2.5 s).
const QString INTERVAL = QStringLiteral("3");
// Long enough for a few searches.
constexpr int EVENT_WAIT_MS = 20000;

// idevuva-cli watch running in the background; its lines read as they come.
class Watch {
public:
    // `lang`: the locale it runs in ("pt_BR.UTF-8"); empty: the test's own.
    explicit Watch(const QStringList &options, const QString &lang = QString()) {
        if (!lang.isEmpty()) {
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            for (const char *name : {"LC_ALL", "LC_MESSAGES", "LANG", "LANGUAGE"})
                environment.remove(QString::fromLatin1(name));
            environment.insert(QStringLiteral("LANG"), lang);
            m_process.setProcessEnvironment(environment);
        }
        m_process.start(CliRunner::program(), QStringList{QStringLiteral("watch")} + options);
        m_process.closeWriteChannel();
    }
    ~Watch() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(3000);
        }
    }

    bool started() { return m_process.waitForStarted(10000); }

    // The next line, parsed; an empty object when none came in `ms` (or it was no
    // JSON object, which `errors` then tells).
    QJsonObject next(int ms = EVENT_WAIT_MS) {
        const std::optional<QByteArray> line = nextLine(ms);
        if (!line)
            return {};
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(*line, &error);
        if (!document.isObject())
            m_errors << QStringLiteral("not a JSON object: %1").arg(QString::fromUtf8(*line));
        return document.object();
    }
    // The next line as it is; nothing when none came in `ms`.
    std::optional<QByteArray> nextLine(int ms = EVENT_WAIT_MS) {
        QElapsedTimer timer;
        timer.start();
        while (!m_buffer.contains('\n') && timer.elapsed() < ms) {
            if (!m_process.waitForReadyRead(int(qMax<qint64>(1, ms - timer.elapsed()))) &&
                m_process.state() == QProcess::NotRunning)
                break;
            m_buffer += m_process.readAllStandardOutput();
        }
        const int end = m_buffer.indexOf('\n');
        if (end < 0)
            return std::nullopt;
        const QByteArray line = m_buffer.left(end);
        m_buffer.remove(0, end + 1);
        m_lines << QString::fromUtf8(line);
        return line;
    }
    // Lines until one about `mac` of the kind `event` (returned); the ones read on the
    // way are kept in `before`.
    QJsonObject nextAbout(const QString &event, const QString &mac, QVector<QJsonObject> &before,
                          int ms = EVENT_WAIT_MS) {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < ms) {
            const QJsonObject line = next(int(ms - timer.elapsed()));
            if (line.isEmpty())
                break;
            if (line.value("event").toString() == event &&
                line.value("card").toObject().value("mac").toString() == mac)
                return line;
            before << line;
        }
        return {};
    }

    void signal(int number) { ::kill(pid_t(m_process.processId()), number); }
    // True when it ended by itself within `ms`, with nothing more written after what was
    // read, and the status it ended with in `exitCode`.
    bool ended(int ms, int &exitCode) {
        if (!m_process.waitForFinished(ms) || m_process.exitStatus() != QProcess::NormalExit)
            return false;
        exitCode = m_process.exitCode();
        m_buffer += m_process.readAllStandardOutput();
        return true;
    }
    QByteArray unread() const { return m_buffer; }
    QString err() { return QString::fromUtf8(m_process.readAllStandardError()); }
    QString transcript() const { return m_lines.join(QLatin1Char('\n')); }
    QStringList errors() const { return m_errors; }

private:
    QProcess m_process;
    QByteArray m_buffer;
    QStringList m_lines;
    QStringList m_errors;
};

// The cards as `list --json` gives them, by MAC.
QHash<QString, QJsonObject> listed(const QString &interface) {
    const CliRun run = CliRunner::run({"list", "--json", "--interface", interface});
    QHash<QString, QJsonObject> cards;
    for (const QJsonValue &value : QJsonDocument::fromJson(run.out.toUtf8()).array())
        cards.insert(value.toObject().value("mac").toString(), value.toObject());
    return cards;
}

// A line's time: ISO 8601 in UTC, with milliseconds.
QDateTime timeOf(const QJsonObject &line) {
    return QDateTime::fromString(line.value("time").toString(), Qt::ISODateWithMs);
}

} // namespace

class tst_cli_watch : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void usage_data();
    void usage();
    void appearedThenChangedByAnotherProcess();
    void textLines_data();
    void textLines();
    void goneOffTheSegment();
    void searchFailed();
    void aKnownCardOutlivesAFailedSearch();
    void hostileSerialStaysInItsString();
    void stopEndsAfterTheSearchInProgress_data();
    void stopEndsAfterTheSearchInProgress();
};

void tst_cli_watch::initTestCase() {
    QVERIFY2(SimulatedCards::segmentAvailable(), "run through tools/segment.sh");
    QVERIFY2(QFileInfo(CliRunner::program()).isExecutable(), qPrintable(CliRunner::program()));
}

void tst_cli_watch::usage_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("said"); // the start of its output, or a part of its problem

    QTest::newRow("help")
        << QStringList{"watch", "--help"} << 0
        << "Usage: idevuva-cli watch [--format json|text] [--interval SECONDS] [--interface IF]";
    QTest::newRow("in the program's help")
        << QStringList{"--help"} << 0
        << "  watch [--format json|text] [--interval SECONDS] [--interface IF]";
    const QString needs = QStringLiteral("--interval needs a number of seconds from 3 to 86400");
    for (const char *interval : {"2", "2.9", "0", "-5", "soon", "", "3s", "inf", "86401"})
        QTest::newRow(qPrintable(QStringLiteral("interval \"%1\"").arg(QLatin1String(interval))))
            << QStringList{"watch", "--interval", QString::fromLatin1(interval)} << 2 << needs;
    QTest::newRow("interval without a value")
        << QStringList{"watch", "--interval"} << 2 << "--interval needs a value";
    for (const char *format : {"yaml", "JSON", ""})
        QTest::newRow(qPrintable(QStringLiteral("format \"%1\"").arg(QLatin1String(format))))
            << QStringList{"watch", "--format", QString::fromLatin1(format)} << 2
            << QStringLiteral("--format takes json or text, not \"%1\"").arg(QLatin1String(format));
    QTest::newRow("a card given") << QStringList{"watch", "UPS-A"} << 2
                                  << "Usage: idevuva-cli watch";
    QTest::newRow("unknown option")
        << QStringList{"watch", "--json"} << 2 << "Unknown option --json";
}

void tst_cli_watch::usage() {
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, said);
    const CliRun run = CliRunner::run(arguments, QByteArray(), 20000);
    QVERIFY2(run.finished && run.exitCode == exitCode, qPrintable(run.failText()));
    if (exitCode == 0) {
        QVERIFY2(run.out.contains(said), qPrintable(run.out));
        QVERIFY(run.err.isEmpty());
    } else {
        QVERIFY2(run.out.isEmpty(), qPrintable(run.out));
        QCOMPARE(run.errLines().size(), 1);
        QVERIFY2(run.err.startsWith("idevuva-cli: ") && run.err.contains(said),
                 qPrintable(run.err));
    }
}

void tst_cli_watch::appearedThenChangedByAnotherProcess() {
    SimulatedCards sim({CARD_A, CARD_B});
    QVERIFY2(sim.isReady(), qPrintable(sim.error()));
    const QString interface = SimulatedCards::hostInterface();
    const QHash<QString, QJsonObject> expected = listed(interface);
    QCOMPARE(expected.size(), 2);

    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
    Watch watch({"--interval", INTERVAL, "--interface", interface});
    QVERIFY(watch.started());
    // The first search: each card appears, with the keys and values of list --json.
    QHash<QString, QJsonObject> appeared;
    for (int i = 0; i < 2; ++i) {
        const QJsonObject line = watch.next();
        QCOMPARE(line.value("event").toString(), QStringLiteral("appeared"));
        QVERIFY2(!line.contains("changes") && !line.contains("reason"),
                 qPrintable(watch.transcript()));
        const QDateTime time = timeOf(line);
        QVERIFY2(time.isValid() && time.timeSpec() == Qt::UTC && time >= before,
                 qPrintable(line.value("time").toString()));
        appeared.insert(line.value("card").toObject().value("mac").toString(),
                        line.value("card").toObject());
    }
    QCOMPARE(appeared, expected);

    // Another process changes one card; only that card and only its address change.
    const CliRun set = CliRunner::run({"set", "UPS-A", "--ip", "192.168.0.77"});
    QVERIFY2(set.finished && set.exitCode == 0, qPrintable(set.failText()));
    QVector<QJsonObject> between;
    const QJsonObject changed = watch.nextAbout("changed", MAC_A, between);
    QVERIFY2(!changed.isEmpty(), qPrintable(watch.transcript() + watch.err()));
    QVERIFY2(between.isEmpty(), qPrintable(watch.transcript()));
    QCOMPARE(changed.value("changes").toObject(),
             (QJsonObject{{"ip", QJsonArray{"192.168.0.21", "192.168.0.77"}}}));
    QJsonObject now = expected.value(MAC_A);
    now.insert("ip", "192.168.0.77");
    QCOMPARE(changed.value("card").toObject(), now);

    // Unchanged since: the next searches say nothing.
    QVERIFY2(watch.next(4000).isEmpty(), qPrintable(watch.transcript()));
    QVERIFY2(watch.errors().isEmpty(), qPrintable(watch.errors().join('\n')));
}

void tst_cli_watch::textLines_data() {
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QStringList>("appeared"); // after the time, in any order
    QTest::addColumn<QString>("changed");      // after the time

    const QString host = SimulatedCards::hostInterface();
    QTest::newRow("English")
        << "C.UTF-8"
        << QStringList{"appeared  02:5A:C3:E2:00:01  192.168.0.21     UPS-A  " + host +
                           "  (outside network)",
                       "appeared  02:5A:C3:E2:00:02  192.168.0.22     UPS-B  " + host +
                           "  (outside network)"}
        << "changed   02:5A:C3:E2:00:01  192.168.0.77     UPS-A  " + host +
               "  (outside network)  IP 192.168.0.21 -> 192.168.0.77";
    QTest::newRow("Portuguese")
        << "pt_BR.UTF-8"
        << QStringList{"apareceu  02:5A:C3:E2:00:01  192.168.0.21     UPS-A  " + host +
                           "  (fora da rede)",
                       "apareceu  02:5A:C3:E2:00:02  192.168.0.22     UPS-B  " + host +
                           "  (fora da rede)"}
        << "mudou     02:5A:C3:E2:00:01  192.168.0.77     UPS-A  " + host +
               "  (fora da rede)  IP 192.168.0.21 -> 192.168.0.77";
}

void tst_cli_watch::textLines() {
    // --format text: one line to read per event, this computer's time first.
    QFETCH(QString, lang);
    QFETCH(QStringList, appeared);
    QFETCH(QString, changed);
    SimulatedCards sim({CARD_A, CARD_B});
    QVERIFY2(sim.isReady(), qPrintable(sim.error()));
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    Watch watch({"--format", "text", "--interval", INTERVAL, "--interface",
                 SimulatedCards::hostInterface()},
                lang);
    QVERIFY(watch.started());
    // "2026-12-13 09:53:15  " and the rest of the line.
    static const QRegularExpression timed(
        QStringLiteral("^(\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d)  (.*)$"));
    const auto rest = [&](const std::optional<QByteArray> &line) {
        const QRegularExpressionMatch match = timed.match(QString::fromUtf8(line.value_or("")));
        if (!match.hasMatch())
            return QStringLiteral("(no timed line: %1)").arg(QString::fromUtf8(line.value_or("")));
        const QDateTime time =
            QDateTime::fromString(match.captured(1), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        if (time < before.addSecs(-1) || time > QDateTime::currentDateTime().addSecs(1))
            return QStringLiteral("(not this computer's time now: %1)").arg(match.captured(1));
        return match.captured(2);
    };
    QStringList first{rest(watch.nextLine()), rest(watch.nextLine())};
    first.sort();
    QCOMPARE(first, appeared);

    const CliRun set = CliRunner::run({"set", "UPS-A", "--ip", "192.168.0.77"});
    QVERIFY2(set.finished && set.exitCode == 0, qPrintable(set.failText()));
    QCOMPARE(rest(watch.nextLine()), changed);
}

void tst_cli_watch::goneOffTheSegment() {
    SimulatedCards stays({CARD_A});
    QVERIFY2(stays.isReady(), qPrintable(stays.error()));
    // A second simulator on the same interface: stopping it takes its card away.
    SimulatedCards leaves({CARD_C});
    QVERIFY2(leaves.isReady(), qPrintable(leaves.error()));

    Watch watch({"--interval", INTERVAL, "--interface", SimulatedCards::hostInterface()});
    QVERIFY(watch.started());
    QHash<QString, QJsonObject> appeared;
    for (int i = 0; i < 2; ++i) {
        const QJsonObject line = watch.next();
        QVERIFY2(line.value("event").toString() == QLatin1String("appeared"),
                 qPrintable(watch.transcript()));
        appeared.insert(line.value("card").toObject().value("mac").toString(),
                        line.value("card").toObject());
    }
    QCOMPARE(appeared.keys().size(), 2);
    QVERIFY(appeared.contains(MAC_C));

    leaves.stop();
    QVector<QJsonObject> between;
    const QJsonObject gone = watch.nextAbout("gone", MAC_C, between);
    QVERIFY2(!gone.isEmpty(), qPrintable(watch.transcript() + watch.err()));
    QVERIFY2(between.isEmpty(), qPrintable(watch.transcript()));
    // Told as it was last found, without changes.
    QCOMPARE(gone.value("card").toObject(), appeared.value(MAC_C));
    QVERIFY(!gone.contains("changes"));

    // Back on the segment: it appears again.
    SimulatedCards back({CARD_C});
    QVERIFY2(back.isReady(), qPrintable(back.error()));
    const QJsonObject again = watch.nextAbout("appeared", MAC_C, between);
    QVERIFY2(!again.isEmpty(), qPrintable(watch.transcript() + watch.err()));
    QVERIFY2(between.isEmpty(), qPrintable(watch.transcript()));
    QVERIFY2(watch.errors().isEmpty(), qPrintable(watch.errors().join('\n')));
}

void tst_cli_watch::searchFailed() {
    SimulatedCards sim({CARD_A});
    QVERIFY2(sim.isReady(), qPrintable(sim.error()));
    // The segment's only interface down before watch starts, on every interface: no
    // search can go out. (An interface named that cannot be used is refused at the start.)
    const QString interface = SimulatedCards::hostInterface();
    const auto setLink = [&interface](const char *state) {
        return QProcess::execute(QStringLiteral("ip"),
                                 {"link", "set", interface, QLatin1String(state)}) == 0;
    };
    const std::unique_ptr<const QString, std::function<void(const QString *)>> upAgain(
        &interface, [&setLink](const QString *) { setLink("up"); });
    QVERIFY(setLink("down"));
    Watch watch({"--interval", INTERVAL});
    QVERIFY(watch.started());
    // Each search fails and says why; it carries no card, and watching goes on.
    for (int i = 0; i < 2; ++i) {
        const QJsonObject line = watch.next();
        QVERIFY2(line.value("event").toString() == QLatin1String("search-failed"),
                 qPrintable(watch.transcript() + watch.err()));
        QVERIFY2(line.value("reason").toString() ==
                     QLatin1String("no network interface can carry card frames"),
                 qPrintable(watch.transcript()));
        QVERIFY(!line.contains("card") && !line.contains("changes"));
        QVERIFY(timeOf(line).isValid());
    }
    // Stopped between searches: it ends at once (well before the 3 s interval is over),
    // with status 0.
    watch.signal(SIGTERM);
    int exitCode = -1;
    QVERIFY2(watch.ended(int(testtime::ms(1500)), exitCode), qPrintable(watch.transcript()));
    QCOMPARE(exitCode, 0);
    QVERIFY2(watch.unread().isEmpty(), watch.unread().constData());
}

void tst_cli_watch::aKnownCardOutlivesAFailedSearch() {
    // A card found, then searches that fail (the interface taken down): they say so, and
    // the card is not gone. Once the interface is up again it is still known, unchanged.
    SimulatedCards sim({CARD_A});
    QVERIFY2(sim.isReady(), qPrintable(sim.error()));
    const QString interface = SimulatedCards::hostInterface();
    const auto setLink = [&interface](const char *state) {
        return QProcess::execute(QStringLiteral("ip"),
                                 {"link", "set", interface, QLatin1String(state)}) == 0;
    };
    // Up again whatever happens below: the suite's other tests need the interface.
    const std::unique_ptr<const QString, std::function<void(const QString *)>> upAgain(
        &interface, [&setLink](const QString *) { setLink("up"); });

    Watch watch({"--interval", INTERVAL, "--interface", interface});
    QVERIFY(watch.started());
    const QJsonObject appeared = watch.next();
    QVERIFY2(appeared.value("event").toString() == QLatin1String("appeared"),
             qPrintable(watch.transcript() + watch.err()));

    QVERIFY(setLink("down"));
    QVector<QJsonObject> failures;
    for (int i = 0; i < 2; ++i) {
        const QJsonObject line = watch.next();
        QVERIFY2(!line.isEmpty(), qPrintable(watch.transcript() + watch.err()));
        QVERIFY2(line.value("event").toString() == QLatin1String("search-failed"),
                 qPrintable(watch.transcript()));
        failures << line;
    }
    const auto discoveries = [&sim] {
        int count = 0;
        for (const ReceivedFrame &frame : sim.received())
            count += frame.code == 0 ? 1 : 0;
        return count;
    };
    const int before = discoveries();
    QVERIFY(setLink("up"));
    // Back: the watch searches again (two discoveries reach the card: the first search
    // has ended), the card answers, and as it was known all along nothing is said.
    QTRY_VERIFY2_WITH_TIMEOUT(
        discoveries() >= before + 2,
        qPrintable(
            QStringLiteral("%1 discoveries after the link came back").arg(discoveries() - before)),
        20000);
    QVERIFY2(watch.next(200).isEmpty(), qPrintable(watch.transcript()));
    QVERIFY2(watch.errors().isEmpty(), qPrintable(watch.errors().join('\n')));
    watch.signal(SIGTERM);
    int exitCode = -1;
    QVERIFY2(watch.ended(5000, exitCode), qPrintable(watch.transcript()));
    QCOMPARE(exitCode, 0);
}

void tst_cli_watch::hostileSerialStaysInItsString() {
    // A serial with a window title, a bell, a screen clear and the C1 control sequence
    // introducer: each line holds it escaped, and reads back as the card's text.
    SimulatedCards sim({QStringLiteral("serial=\"\\x1b]0;x\\x07\\x1b[2J\\xc2\\x9b\" "
                                       "mac=02:5A:C3:E2:00:09 ip=192.168.0.29")});
    QVERIFY2(sim.isReady(), qPrintable(sim.error()));
    Watch watch({"--interval", INTERVAL, "--interface", SimulatedCards::hostInterface()});
    QVERIFY(watch.started());
    const QJsonObject line = watch.next();
    QCOMPARE(line.value("event").toString(), QStringLiteral("appeared"));
    QCOMPARE(line.value("card").toObject().value("serial").toString(),
             QStringLiteral("\x1b]0;x\x07\x1b[2J") + QChar(0x9B));
    const QString written = watch.transcript();
    QVERIFY2(written.contains(QStringLiteral("\\u001b]0;x\\u0007\\u001b[2J\\u009b")),
             qPrintable(written));
    for (const QChar c : {QChar(0x1B), QChar(0x07), QChar(0x9B)})
        QVERIFY(!written.contains(c));
}

void tst_cli_watch::stopEndsAfterTheSearchInProgress_data() {
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
}

void tst_cli_watch::stopEndsAfterTheSearchInProgress() {
    QFETCH(int, signalNumber);
    SimulatedCards sim({CARD_A});
    QVERIFY2(sim.isReady(), qPrintable(sim.error()));
    Watch watch({"--interval", INTERVAL, "--interface", SimulatedCards::hostInterface()});
    QVERIFY(watch.started());
    QVector<QJsonObject> between;
    QVERIFY2(!watch.nextAbout("appeared", MAC_A, between).isEmpty(), qPrintable(watch.err()));

    // A card that only the searches from now on can find: the next search to reach the
    // segment is the first to see it. The stop comes while that search collects replies.
    SimulatedCards late({CARD_C});
    QVERIFY2(late.isReady(), qPrintable(late.error()));
    const int discoveries = sim.received().size();
    QVERIFY(sim.waitReceived(discoveries + 1, EVENT_WAIT_MS));
    const QDateTime stopped = QDateTime::currentDateTimeUtc();
    watch.signal(signalNumber);

    // That search's result is written, then the program ends with status 0.
    const QJsonObject appeared = watch.nextAbout("appeared", MAC_C, between);
    QVERIFY2(!appeared.isEmpty(), qPrintable(watch.transcript() + watch.err()));
    QVERIFY2(timeOf(appeared) >= stopped, qPrintable(appeared.value("time").toString() + " < " +
                                                     stopped.toString(Qt::ISODateWithMs)));
    int exitCode = -1;
    QVERIFY2(watch.ended(10000, exitCode), qPrintable(watch.transcript()));
    QCOMPARE(exitCode, 0);
    QVERIFY2(watch.unread().isEmpty(), watch.unread().constData());
    QVERIFY2(between.isEmpty(), qPrintable(watch.transcript()));
    // No further search went out after the one in progress.
    QCOMPARE(sim.received().size(), discoveries + 1);
}

QTEST_MAIN(tst_cli_watch)
#include "tst_cli_watch.moc"
