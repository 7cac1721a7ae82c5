// The link under hostile conditions on a segment of its own: a flood of noise around
// a scan, and the interface vanishing in the middle of a scan or an exchange.

#include "devicesearch.h"
#include "joiningthread.h"
#include "simulatedcards.h"
#include "upslink.h"

#include <QtTest>

#include <algorithm>
#include <atomic>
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
    void floodAroundScan();
    void interfaceVanishes_data();
    void interfaceVanishes();
};

void tst_link_faults::initTestCase() {
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    QVERIFY2(SimulatedCards::segmentAvailable(), "run through tools/segment.sh");
}

// 100,000 frames of EtherType 0x4444 with random lengths, codes and bytes arrive while
// ten cards answer a scan: all ten are listed and the scan ends in its usual time.
void tst_link_faults::floodAroundScan() {
    SimulatedCards cards(
        {QStringLiteral("serial=REAL mac=02:5A:C3:C0:00:00 ip=10.40.0.1 count=10")});
    QVERIFY2(cards.isReady(), qPrintable(cards.error()));
    upslink link;
    const QString host = SimulatedCards::hostInterface();
    link.setInterfaceLister([host] { return QStringList{host}; });
    const QString hostMac = upsdevice::macToText(*link.adapterMac(host));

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
    QVERIFY2(flood.state() == QProcess::Running, "the flood ended before the scan began");

    const auto armed = std::chrono::steady_clock::now();
    const qint64 atRequest = receivedFrames(host);
    link.armWatchdog();
    QCOMPARE(link.scanDevices(), int(SCAN_OK));
    const double seconds = secondsSince(armed);
    const qint64 duringScan = receivedFrames(host) - atRequest;
    QVERIFY(flood.waitForFinished(60000));
    QVERIFY2(flood.exitCode() == 0, flood.readAll().constData());

    QSet<QString> listed;
    for (const auto &device : link.devices())
        listed << device->macText();
    for (int i = 0; i < 10; ++i) {
        const QString mac =
            QStringLiteral("02:5A:C3:C0:00:%1").arg(i, 2, 16, QLatin1Char('0')).toUpper();
        QVERIFY2(listed.contains(mac), qPrintable(mac + QStringLiteral(" missing")));
    }
    QVERIFY2(seconds >= 1.9 && seconds <= 4.2, qPrintable(QString::number(seconds)));
    qInfo("flood: %d cards listed, scan ended %.2f s after arming, %lld frames came in during the "
          "scan",
          int(link.devices().size()), seconds, duringScan);
}

void tst_link_faults::interfaceVanishes_data() {
    QTest::addColumn<bool>("duringScan");
    QTest::newRow("during a scan") << true;
    QTest::newRow("during an exchange") << false;
}

// The veth end is deleted while the link reads from it: the operation ends with what
// it had, well before its deadline, and a search on a new interface works.
void tst_link_faults::interfaceVanishes() {
    QFETCH(bool, duringScan);
    const QString suffix = duringScan ? QStringLiteral("s") : QStringLiteral("x");
    // Each row makes its own pair, so that the segment's own stays for the next row.
    const QString host = QStringLiteral("vh%1%2").arg(env("SEG_ID"), suffix);
    const QString cardsEnd = QStringLiteral("vc%1%2").arg(env("SEG_ID"), suffix);
    QVERIFY(runIp({"link", "add", host, "type", "veth", "peer", "name", cardsEnd, "netns",
                   env("SEG_CARDS_NS")}));
    QVERIFY(runIp({"link", "set", host, "up"}));
    QVERIFY(QProcess::execute(QStringLiteral("ip"), {"netns", "exec", env("SEG_CARDS_NS"), "ip",
                                                     "link", "set", cardsEnd, "up"}) == 0);

    // A simulator without cards on the new pair's cards end: it only logs what arrives.
    SimulatedCards listener({}, cardsEnd);
    QVERIFY2(listener.isReady(), qPrintable(listener.error()));

    upslink link;
    link.setInterfaceLister([host] { return QStringList{host}; });
    link.setInterfaceName(host);
    std::atomic<bool> done{false};
    int status = -100;
    bool answered = true;
    link.armWatchdog();
    const auto start = std::chrono::steady_clock::now();
    JoiningThread worker([&] {
        if (duringScan) {
            status = link.scanDevices();
        } else {
            DeviceRecord record{};
            answered = link.sendCommand({0x02, 0x5A, 0xC3, 0xC0, 0x00, 0x01}, CMD_REBOOT, record);
        }
        done = true;
    });
    // The request has reached the cards' end: the link is reading when the interface goes.
    const auto requestArrived = [&listener] {
        const QList<ReceivedFrame> frames = listener.received();
        return std::any_of(frames.begin(), frames.end(), [](const ReceivedFrame &frame) {
            return frame.length == DEVICE_FRAME_SIZE;
        });
    };
    QTRY_VERIFY_WITH_TIMEOUT(requestArrived() || done, 10000);
    QVERIFY(!done);
    const double deleted = secondsSince(start);
    QVERIFY(runIp({"link", "del", host}));
    QTRY_VERIFY_WITH_TIMEOUT(done, 6000);
    worker.join();
    const double ended = secondsSince(start);
    qInfo("the operation ended %.2f s after it began (interface deleted at %.2f s)", ended,
          deleted);
    QVERIFY2(ended < 1.9, qPrintable(QString::number(ended)));
    if (duringScan) {
        QCOMPARE(status, int(SCAN_OK));
        QVERIFY(link.devices().isEmpty());
    } else {
        QVERIFY(!answered);
        QCOMPARE(link.lastError().kind, LinkError::ReadFailed);
    }

    // The segment's own pair still works: a search there finds its card.
    SimulatedCards cards({QStringLiteral("serial=AFTER mac=02:5A:C3:C0:01:00")});
    QVERIFY2(cards.isReady(), qPrintable(cards.error()));
    upslink next;
    const SearchOutcome outcome = searchAllInterfaces(next);
    QCOMPARE(outcome.interfaces, 1);
    QCOMPARE(next.devices().size(), 1);
    QCOMPARE(next.devices().first()->serialNumber(), QStringLiteral("AFTER"));
}

QTEST_GUILESS_MAIN(tst_link_faults)
#include "tst_link_faults.moc"
