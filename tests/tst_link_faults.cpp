// The link under hostile conditions on a segment of its own: a flood of noise around
// a search, and the interface vanishing in the middle of a search or a command.

#include "cardlink.h"
#include "simulatedcards.h"

#include <QtTest>

#include <algorithm>
#include <chrono>

namespace {

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

QString env(const char *name) {
    return QProcessEnvironment::systemEnvironment().value(QString::fromLatin1(name));
}

bool runIp(const QStringList &arguments) {
    return QProcess::execute(QStringLiteral("ip"), arguments) == 0;
}

// Frames received so far by an interface of this namespace; -1 when it is not listed.
qint64 receivedFrames(const QString &interface) {
    QFile file(QStringLiteral("/proc/net/dev"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    // "  name: rx-bytes rx-packets ..."
    for (const QByteArray &line : file.readAll().split('\n')) {
        const int colon = line.indexOf(':');
        if (colon < 0 || line.left(colon).trimmed() != interface.toUtf8())
            continue;
        const QList<QByteArray> fields = line.mid(colon + 1).simplified().split(' ');
        return fields.size() > 1 ? fields.at(1).toLongLong() : -1;
    }
    return -1;
}

} // namespace

class tst_link_faults : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void floodAroundSearch();
    void interfaceVanishes_data();
    void interfaceVanishes();
};

void tst_link_faults::initTestCase() {
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    QVERIFY2(SimulatedCards::segmentAvailable(), "run through tools/segment.sh");
}

// 100,000 frames of EtherType 0x4444 with random lengths, codes and bytes arrive while
// ten cards answer a search: all ten are listed and the search ends with its window.
void tst_link_faults::floodAroundSearch() {
    SimulatedCards cards(
        {QStringLiteral("serial=REAL mac=02:5A:C3:C0:00:00 ip=10.40.0.1 count=10")});
    QVERIFY2(cards.isReady(), qPrintable(cards.error()));
    const QString host = SimulatedCards::hostInterface();
    CardLink link(QString(), CardLink::SearchScope::only(host));
    link.usableInterfaces(); // starts the helper: its start is not timed below
    const QString hostMac = CardRecord::macToText(*CardLink::adapterMac(host));

    QProcess flood;
    flood.setProcessChannelMode(QProcess::MergedChannels);
    flood.start(QStringLiteral("ip"),
                {"netns", "exec", env("SEG_CARDS_NS"), env("SEG_SIM"), "--interface",
                 env("SEG_CARDS_IF"), "--flood", "100000", "--seed", "7", "--to", hostMac});
    const qint64 before = receivedFrames(host);
    QVERIFY(before >= 0);
    QVERIFY(flood.waitForStarted());
    // The flood is under way when the request goes out: its frames are coming in.
    QTRY_VERIFY_WITH_TIMEOUT(receivedFrames(host) - before >= 1000, 20000);
    QVERIFY2(flood.state() == QProcess::Running, "the flood ended before the search began");

    const auto start = std::chrono::steady_clock::now();
    const qint64 atRequest = receivedFrames(host);
    const SearchResult result = link.searchAll();
    const double seconds = secondsSince(start);
    const qint64 duringSearch = receivedFrames(host) - atRequest;
    QVERIFY(flood.waitForFinished(60000));
    QVERIFY2(flood.exitCode() == 0, flood.readAll().constData());

    QCOMPARE(result.reached, 1);
    QVERIFY2(result.error.kind == LinkError::None, qPrintable(result.error.text));
    QSet<QString> listed;
    for (const FoundCard &card : result.cards)
        listed << card.record->macText();
    for (int i = 0; i < 10; ++i) {
        const QString mac =
            QStringLiteral("02:5A:C3:C0:00:%1").arg(i, 2, 16, QLatin1Char('0')).toUpper();
        QVERIFY2(listed.contains(mac), qPrintable(mac + QStringLiteral(" missing")));
    }
    // Its window (2.5 s, from the call) ends it; the flood only makes it later, and by
    // little (the flood takes the cores: a wider margin than elsewhere).
    const double window = std::chrono::duration<double>(CardLink::SEARCH_WINDOW).count();
    QVERIFY2(seconds >= window - 0.1 && seconds <= window + 1.7,
             qPrintable(QString::number(seconds)));
    qInfo("flood: %d cards listed, the search ended %.2f s after the call, %lld frames came in "
          "during the search",
          int(result.cards.size()), seconds, duringSearch);
}

void tst_link_faults::interfaceVanishes_data() {
    QTest::addColumn<bool>("search"); // else a command
    QTest::addColumn<bool>("nonBlocking");
    QTest::addColumn<QString>("suffix"); // of the row's own pair's names
    QTest::newRow("during a blocking search") << true << false << "s";
    QTest::newRow("during a blocking command") << false << false << "c";
    QTest::newRow("during a non-blocking search") << true << true << "t";
    QTest::newRow("during a non-blocking command") << false << true << "d";
}

// The veth end is deleted while the link reads from it: the request ends soon after the
// deletion, long before its deadline, says the interface went away, and the same link
// then finds a card on another interface.
void tst_link_faults::interfaceVanishes() {
    QFETCH(bool, search);
    QFETCH(bool, nonBlocking);
    QFETCH(QString, suffix);
    // Each row makes its own pair, so that the segment's own stays for the next row.
    const QString host = QStringLiteral("vh%1%2").arg(env("SEG_ID"), suffix);
    const QString cardsEnd = QStringLiteral("vc%1%2").arg(env("SEG_ID"), suffix);
    QVERIFY(runIp({"link", "add", host, "type", "veth", "peer", "name", cardsEnd, "netns",
                   env("SEG_CARDS_NS")}));
    auto removePair = qScopeGuard([&] {
        if (QFileInfo::exists(QStringLiteral("/sys/class/net/") + host))
            runIp({"link", "del", host});
    });
    QVERIFY(runIp({"link", "set", host, "up"}));
    QVERIFY(QProcess::execute(QStringLiteral("ip"), {"netns", "exec", env("SEG_CARDS_NS"), "ip",
                                                     "link", "set", cardsEnd, "up"}) == 0);

    // A simulator without cards on the new pair's cards end: it only logs what arrives.
    SimulatedCards listener({}, cardsEnd);
    QVERIFY2(listener.isReady(), qPrintable(listener.error()));

    CardLink link(QString(), CardLink::SearchScope::only(host));
    // A deadline far off: ending near it would be ending by it.
    const std::chrono::milliseconds window{6000};
    LinkRequest request(link, nonBlocking);
    if (search)
        request.search(window);
    else
        request.command(host, {0x02, 0x5A, 0xC3, 0xC0, 0x00, 0x01}, CMD_REBOOT, RecordBytes{},
                        window);
    // The request has reached the cards' end: the link is reading when the interface goes.
    const auto requestArrived = [&listener] {
        const QList<ReceivedFrame> frames = listener.received();
        return std::any_of(frames.begin(), frames.end(), [](const ReceivedFrame &frame) {
            return frame.length == CARD_FRAME_SIZE;
        });
    };
    QTRY_VERIFY_WITH_TIMEOUT(requestArrived() || request.isDone(), 10000);
    QVERIFY(!request.isDone());
    const auto deleted = std::chrono::steady_clock::now();
    QVERIFY(runIp({"link", "del", host}));
    QVERIFY(request.wait(int(window.count()) + 5000));
    const double afterDeletion = std::chrono::duration<double>(request.ended() - deleted).count();
    qInfo("the request ended %.2f s after the deletion (%.2f s after it began)", afterDeletion,
          request.seconds());
    QVERIFY2(afterDeletion < 2.0, qPrintable(QString::number(afterDeletion)));
    const LinkError error = search ? request.searched().error : request.commanded().error;
    QCOMPARE(error.kind, LinkError::InterfaceGone);
    QVERIFY2(error.text.contains(host), qPrintable(error.text));
    if (search) {
        QVERIFY(request.searched().cards.isEmpty());
        QCOMPARE(request.searched().interfaces, 1);
        QCOMPARE(request.searched().reached, 1); // it went out before the interface went
    } else {
        QVERIFY(!request.commanded().done);
    }

    // The segment's own pair still works: a search of the same link, on that interface
    // now, finds its card there.
    SimulatedCards cards({QStringLiteral("serial=AFTER mac=02:5A:C3:C0:01:00")});
    QVERIFY2(cards.isReady(), qPrintable(cards.error()));
    const SearchResult after =
        link.searchAll(SimulatedCards::hostInterface(), std::chrono::milliseconds(800));
    QCOMPARE(after.interfaces, 1);
    QCOMPARE(after.reached, 1);
    QCOMPARE(after.error.kind, LinkError::None);
    QCOMPARE(after.cards.size(), 1);
    QCOMPARE(after.cards.first().record->serialNumber(), QStringLiteral("AFTER"));
    QCOMPARE(after.cards.first().interfaceName, SimulatedCards::hostInterface());
}

QTEST_GUILESS_MAIN(tst_link_faults)
#include "tst_link_faults.moc"
