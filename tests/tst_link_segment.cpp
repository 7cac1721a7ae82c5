// The link against simulated cards on a segment of its own: real frames through
// the capture library, discovery, command exchanges and their time bounds.
// Runs inside the host namespace of tools/segment.sh.

#include "devicesearch.h"
#include "joiningthread.h"
#include "loopgap.h"
#include "simulatedcards.h"
#include "upslink.h"

#include <QtTest>

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

namespace {

const QString CARD_A = QStringLiteral("serial=CARD-A mac=02:5A:C3:90:00:0A ip=192.168.0.10");
const QString CARD_B = QStringLiteral("serial=CARD-B mac=02:5A:C3:90:00:0B ip=192.168.0.11");
const MacAddress MAC_A{0x02, 0x5A, 0xC3, 0x90, 0x00, 0x0A};
const MacAddress NEW_MAC_A{0x02, 0x5A, 0xC3, 0x90, 0x00, 0x1A};
// A card on the same segment that answers other cards' commands.
const QString NEIGHBOUR = QStringLiteral("serial=NEIGHBOUR mac=02:5A:C3:90:00:0B ip=192.168.0.11");

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

QStringList serials(const DeviceList &devices) {
    QStringList list;
    for (const auto &device : devices)
        list << device->serialNumber();
    return list;
}

// A link that uses only the host end of the given pair.
std::unique_ptr<upslink> linkOn(int pair) {
    auto link = std::make_unique<upslink>();
    const QString name = SimulatedCards::hostInterface(pair);
    link->setInterfaceLister([name] { return QStringList{name}; });
    return link;
}

bool runIp(const QStringList &arguments) {
    return QProcess::execute(QStringLiteral("ip"), arguments) == 0;
}

} // namespace

#define START_CARDS(name, lines, pair)                                                             \
    SimulatedCards name(lines, pair);                                                              \
    QVERIFY2(name.isReady(), qPrintable(name.error()))

class tst_link_segment : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void scan_data();
    void scan();
    void failedScanKeepsPreviousList_data();
    void failedScanKeepsPreviousList();
    void recordsOutliveLaterScans();
    void searchTriesInterfacesInTurn();

    void exchange_data();
    void exchange();
    void answersOnlyFromCardAsked_data();
    void answersOnlyFromCardAsked();
    void silentCardEndsByDeadline();
    void strayFrameFromOwnInterfaceIsNoAnswer();
    void requestArrivesByteForByte();

    void scanWindowCountsFromArming_data();
    void scanWindowCountsFromArming();
    void unarmedScanCountsFromItsStart();
    void armingCountsForOneExchange();

    void helperKilledMidScanRecovers();
    void searchAllAsksEveryPortAtOnce_data();
    void searchAllAsksEveryPortAtOnce();
    void asynchronousSearchAndCommandLeaveTheLoopRunning();
    void asynchronousRequestsOfAGoneAskerAreDropped();
    void withoutPrivileges();
};

void tst_link_segment::initTestCase() {
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    QVERIFY2(SimulatedCards::segmentAvailable(), "run through tools/segment.sh");
}

void tst_link_segment::scan_data() {
    QTest::addColumn<QStringList>("cards");
    QTest::addColumn<QStringList>("listed");

    QTest::newRow("no card") << QStringList{} << QStringList{};
    QTest::newRow("two cards in arrival order")
        << QStringList{CARD_A, CARD_B + " delay_ms=300"} << QStringList{"CARD-A", "CARD-B"};
    QTest::newRow("arrival order, not configuration order")
        << QStringList{CARD_A + " delay_ms=300", CARD_B} << QStringList{"CARD-B", "CARD-A"};
    QTest::newRow("a card answering twice is listed twice")
        << QStringList{CARD_A + " discovery=twice"} << QStringList{"CARD-A", "CARD-A"};
    QTest::newRow("wrong sizes and other codes are ignored")
        << QStringList{CARD_A + " noise=60,177,179,c0,c2,c3,c4,c5,c6,c7"} << QStringList{"CARD-A"};
}

void tst_link_segment::scan() {
    QFETCH(QStringList, cards);
    QFETCH(QStringList, listed);

    std::unique_ptr<SimulatedCards> sim;
    if (!cards.isEmpty()) {
        sim = std::make_unique<SimulatedCards>(cards);
        QVERIFY2(sim->isReady(), qPrintable(sim->error()));
    }
    auto link = linkOn(1);
    const auto armed = std::chrono::steady_clock::now();
    link->armWatchdog();
    QCOMPARE(link->scanDevices(), int(SCAN_OK));
    const double seconds = secondsSince(armed);
    QCOMPARE(serials(link->devices()), listed);
    // Only its window ends a scan: 2.5 s after arming.
    QVERIFY2(seconds >= 1.9 && seconds <= 4.2, qPrintable(QString::number(seconds)));

    if (sim) {
        const QList<ReceivedFrame> frames = sim->received();
        QCOMPARE(frames.size(), 1);
        QCOMPARE(frames[0].length, DEVICE_FRAME_SIZE);
        QCOMPARE(frames[0].destination, QStringLiteral("FF:FF:FF:FF:FF:FF"));
        QCOMPARE(frames[0].source,
                 upsdevice::macToText(*link->adapterMac(SimulatedCards::hostInterface())));
        QCOMPARE(frames[0].payload, QByteArray(DEVICE_RECORD_SIZE, '\0'));
    }
    if (!listed.isEmpty()) {
        const auto first = link->devices().first();
        QCOMPARE(first->macText(), listed.first() == "CARD-A"
                                       ? QStringLiteral("02:5A:C3:90:00:0A")
                                       : QStringLiteral("02:5A:C3:90:00:0B"));
        QCOMPARE(first->command(), std::uint8_t(CMD_DISCOVER_REPLY));
    }
}

void tst_link_segment::failedScanKeepsPreviousList_data() {
    QTest::addColumn<QStringList>("breakLink");
    QTest::addColumn<QStringList>("repairLink");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("kind");

    // Frames larger than the link's MTU cannot be sent; the capture still opens.
    QTest::newRow("send fails") << QStringList{"mtu", "68"} << QStringList{"mtu", "1500"}
                                << int(SCAN_SEND_FAILED) << int(LinkError::SendFailed);
    // A link brought down is no usable interface any more: nothing is opened or sent.
    QTest::newRow("link brought down")
        << QStringList{"down"} << QStringList{"up"} << int(SCAN_CAPTURE_FAILED)
        << int(LinkError::NoSuchInterface);
}

void tst_link_segment::failedScanKeepsPreviousList() {
    QFETCH(QStringList, breakLink);
    QFETCH(QStringList, repairLink);
    QFETCH(int, status);
    QFETCH(int, kind);

    START_CARDS(sim, QStringList{CARD_A}, 1);
    auto link = linkOn(1);
    link->armWatchdog();
    QCOMPARE(link->scanDevices(), int(SCAN_OK));
    const DeviceList before = link->devices();
    QCOMPARE(serials(before), QStringList{"CARD-A"});

    const QStringList device{"link", "set", "dev", SimulatedCards::hostInterface()};
    QVERIFY(runIp(device + breakLink));
    link->armWatchdog();
    const int result = link->scanDevices();
    QVERIFY(runIp(device + repairLink));
    QCOMPARE(result, status);
    QCOMPARE(int(link->lastError().kind), kind);
    QVERIFY(link->devices() == before);
    QCOMPARE(sim.received().size(), 1);
}

void tst_link_segment::recordsOutliveLaterScans() {
    DeviceList kept;
    auto link = linkOn(1);
    {
        START_CARDS(sim, QStringList{CARD_A}, 1);
        link->armWatchdog();
        link->scanDevices();
        kept = link->devices();
    }
    START_CARDS(sim, QStringList{CARD_B}, 1);
    link->armWatchdog();
    link->scanDevices();
    QCOMPARE(serials(link->devices()), QStringList{"CARD-B"});
    // A window that kept the earlier card still reads a whole record.
    QCOMPARE(serials(kept), QStringList{"CARD-A"});
    QCOMPARE(kept.first()->ipText(), QStringLiteral("192.168.0.10"));
}

void tst_link_segment::searchTriesInterfacesInTurn() {
    if (SimulatedCards::hostInterface(2).isEmpty())
        QSKIP("needs the segment's second pair (--second-pair)");
    upslink link; // the real enumeration: both host ends
    QCOMPARE(link.countInterfaces(), 2);
    const QString first = link.selectInterface();
    const int cardsPair = first == SimulatedCards::hostInterface(1) ? 2 : 1;
    START_CARDS(sim, QStringList{CARD_A}, cardsPair);

    const SearchOutcome initial = searchAllInterfaces(link);
    QCOMPARE(initial.scans, 2);
    QCOMPARE(serials(link.devices()), QStringList{"CARD-A"});
    QCOMPARE(link.interfaceIndex(), 1);
    QCOMPARE(link.interfaceName(), SimulatedCards::hostInterface(cardsPair));

    const SearchOutcome next = searchAllInterfaces(link);
    QCOMPARE(next.scans, 1);
    QCOMPARE(serials(link.devices()), QStringList{"CARD-A"});
    QCOMPARE(link.interfaceIndex(), 1);
}

void tst_link_segment::exchange_data() {
    QTest::addColumn<QString>("card");
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("result");
    QTest::addColumn<int>("reply");

    QTest::newRow("done") << CARD_A << int(CMD_REBOOT) << true << int(REPLY_DONE);
    QTest::newRow("settings done") << CARD_A << int(CMD_SET_NETWORK) << true << int(REPLY_DONE);
    QTest::newRow("seven to a reboot is success")
        << CARD_A + " reply=seven" << int(CMD_REBOOT) << true << 7;
    QTest::newRow("factory reset answers seven") << CARD_A << int(CMD_FACTORY_RESET) << true << 7;
    QTest::newRow("refused") << CARD_A + " reply=refuse" << int(CMD_SET_NETWORK) << false
                             << int(REPLY_REFUSED);
    QTest::newRow("codes 1, 2 and a short frame are skipped")
        << CARD_A + " noise=c1,c2,177" << int(CMD_REBOOT) << true << int(REPLY_DONE);
}

void tst_link_segment::exchange() {
    QFETCH(QString, card);
    QFETCH(int, code);
    QFETCH(bool, result);
    QFETCH(int, reply);

    START_CARDS(sim, QStringList{card}, 1);
    auto link = linkOn(1);
    link->setInterfaceName(SimulatedCards::hostInterface());
    DeviceRecord record{};
    const auto armed = std::chrono::steady_clock::now();
    link->armWatchdog();
    QCOMPARE(link->sendCommand(MAC_A, code, record), result);
    QCOMPARE(int(record[recordfield::COMMAND]), reply);
    // An answer ends the exchange at once, long before its deadline.
    QVERIFY2(secondsSince(armed) < 1.5, qPrintable(QString::number(secondsSince(armed))));
    if (!result)
        QCOMPARE(link->lastError().kind, LinkError::Refused);
}

void tst_link_segment::answersOnlyFromCardAsked_data() {
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("addressed");
    QTest::addColumn<QString>("neighbour");
    QTest::addColumn<bool>("result");
    QTest::addColumn<int>("reply"); // the command byte of the record afterwards
    QTest::addColumn<int>("kind");  // LinkError::Kind afterwards

    // The neighbour answers every command meant for another card, at once; the
    // addressed card, when it answers, does so 300 ms later.
    const QString late = QStringLiteral(" delay_ms=300");
    for (const int code :
         {int(CMD_SET_NETWORK), int(CMD_WRITE_IDENTITY), int(CMD_REBOOT), int(CMD_FACTORY_RESET)}) {
        const int done = code == CMD_FACTORY_RESET ? int(CMD_FACTORY_RESET) : int(REPLY_DONE);
        QTest::addRow("code %d: the addressed card answers", code)
            << code << CARD_A << QString() << true << done << int(LinkError::None);
        QTest::addRow("code %d: only the neighbour answers", code)
            << code << CARD_A + " reply=silent" << NEIGHBOUR + " meddle=3" << false << code
            << int(LinkError::ReadFailed);
        QTest::addRow("code %d: both answer, the card refuses", code)
            << code << CARD_A + " reply=refuse" + late << NEIGHBOUR + " meddle=3" << false
            << int(REPLY_REFUSED) << int(LinkError::Refused);
        QTest::addRow("code %d: both answer, the card agrees", code)
            << code << CARD_A + late << NEIGHBOUR + " meddle=4" << true << done
            << int(LinkError::None);
    }
}

void tst_link_segment::answersOnlyFromCardAsked() {
    QFETCH(int, code);
    QFETCH(QString, addressed);
    QFETCH(QString, neighbour);
    QFETCH(bool, result);
    QFETCH(int, reply);
    QFETCH(int, kind);

    QStringList cards{addressed};
    if (!neighbour.isEmpty())
        cards << neighbour;
    START_CARDS(sim, cards, 1);
    auto link = linkOn(1);
    link->setInterfaceName(SimulatedCards::hostInterface());

    upsdevice request;
    if (code == CMD_WRITE_IDENTITY) {
        // The card takes the new address at once and answers from it.
        request.setSerialNumber("NEW-A");
        request.setMac(NEW_MAC_A);
    }
    DeviceRecord record = request.record();
    link->armWatchdog();
    QCOMPARE(link->sendCommand(MAC_A, code, record), result);
    QCOMPARE(int(record[recordfield::COMMAND]), reply);
    QCOMPARE(int(link->lastError().kind), kind);
    if (result && code == CMD_WRITE_IDENTITY)
        QCOMPARE(upsdevice(record).mac(), NEW_MAC_A);
}

void tst_link_segment::silentCardEndsByDeadline() {
    START_CARDS(sim, QStringList{CARD_A + " reply=silent"}, 1);
    auto link = linkOn(1);
    link->setInterfaceName(SimulatedCards::hostInterface());
    DeviceRecord record{};
    const auto armed = std::chrono::steady_clock::now();
    link->armWatchdog();
    QVERIFY(!link->sendCommand(MAC_A, CMD_REBOOT, record));
    const double seconds = secondsSince(armed);
    QVERIFY2(seconds >= 1.9 && seconds <= 4.2, qPrintable(QString::number(seconds)));
    QCOMPARE(link->lastError().kind, LinkError::ReadFailed);
    QCOMPARE(sim.received().size(), 1);
}

void tst_link_segment::strayFrameFromOwnInterfaceIsNoAnswer() {
    START_CARDS(sim, QStringList{CARD_A + " reply=silent"}, 1);
    auto link = linkOn(1);
    link->setInterfaceName(SimulatedCards::hostInterface());
    std::atomic<bool> done{false};
    bool result = true;
    link->armWatchdog();
    std::thread exchange([&] {
        DeviceRecord record{};
        result = link->sendCommand(MAC_A, CMD_FACTORY_RESET, record);
        done = true;
    });
    // The stray goes out once the request is on the wire, so the capture is open, and
    // it carries the card's own source address: only the direction filter can tell
    // it from the card's answer.
    const bool requestSeen = sim.waitReceived(1);
    const bool injected = requestSeen && SimulatedCards::injectFromHost(
                                             CMD_FACTORY_RESET, QStringLiteral("02:5A:C3:90:00:0A"),
                                             QStringLiteral("02:5A:C3:90:00:0A"));
    exchange.join();
    QVERIFY(requestSeen);
    QVERIFY(injected);
    QVERIFY(!result);
    // The stray frame did cross the segment: the card saw the request and the stray.
    const QList<ReceivedFrame> frames = sim.received();
    QCOMPARE(frames.size(), 2);
    QCOMPARE(frames[1].code, int(CMD_FACTORY_RESET));
}

void tst_link_segment::requestArrivesByteForByte() {
    START_CARDS(sim, QStringList{CARD_A}, 1);
    auto link = linkOn(1);
    link->setInterfaceName(SimulatedCards::hostInterface());

    upsdevice request;
    request.setIp(*upsdevice::parseIpv4(QStringLiteral("192.168.0.10")));
    request.setMask(*upsdevice::parseIpv4(QStringLiteral("255.255.255.0")));
    request.setGateway(*upsdevice::parseIpv4(QStringLiteral("192.168.0.1")));
    request.setDhcpDisabled(true);
    request.setUser(QString::fromUtf8("usuárioçãoéé").toUtf8());
    request.setPassword("s3nha");
    request.setPasswordProtected(true);
    DeviceRecord record = request.record();
    DeviceRecord sent = record;
    sent[recordfield::COMMAND] = CMD_SET_NETWORK;

    link->armWatchdog();
    QVERIFY(link->sendCommand(MAC_A, CMD_SET_NETWORK, record));
    const QList<ReceivedFrame> frames = sim.received();
    QCOMPARE(frames.size(), 1);
    QCOMPARE(frames[0].length, DEVICE_FRAME_SIZE);
    QCOMPARE(frames[0].destination, QStringLiteral("02:5A:C3:90:00:0A"));
    QCOMPARE(frames[0].source,
             upsdevice::macToText(*link->adapterMac(SimulatedCards::hostInterface())));
    QCOMPARE(frames[0].payload,
             QByteArray(reinterpret_cast<const char *>(sent.data()), DEVICE_RECORD_SIZE));
    // The reply replaced the request: the card's record with the new settings.
    const upsdevice reply(record);
    QCOMPARE(reply.command(), std::uint8_t(REPLY_DONE));
    QCOMPARE(reply.ipText(), QStringLiteral("192.168.0.10"));
    QCOMPARE(reply.serialNumber(), QStringLiteral("CARD-A"));
}

void tst_link_segment::scanWindowCountsFromArming_data() {
    QTest::addColumn<int>("scanAfterMs");
    QTest::newRow("scan started at once") << 0;
    QTest::newRow("scan started 1.5 s after arming") << 1500;
}

void tst_link_segment::scanWindowCountsFromArming() {
    QFETCH(int, scanAfterMs);
    auto link = linkOn(1);
    const auto armed = std::chrono::steady_clock::now();
    link->armWatchdog();
    std::this_thread::sleep_for(std::chrono::milliseconds(scanAfterMs));
    QCOMPARE(link->scanDevices(), int(SCAN_OK));
    const double seconds = secondsSince(armed);
    QVERIFY2(seconds >= 2.0 && seconds <= 3.0, qPrintable(QString::number(seconds)));
}

void tst_link_segment::unarmedScanCountsFromItsStart() {
    auto link = linkOn(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const auto start = std::chrono::steady_clock::now();
    QCOMPARE(link->scanDevices(), int(SCAN_OK));
    const double seconds = secondsSince(start);
    QVERIFY2(seconds >= 2.0 && seconds <= 3.0, qPrintable(QString::number(seconds)));
}

void tst_link_segment::armingCountsForOneExchange() {
    START_CARDS(sim, QStringList{CARD_A}, 1);
    auto link = linkOn(1);
    link->setInterfaceName(SimulatedCards::hostInterface());
    DeviceRecord record{};
    link->armWatchdog();
    QVERIFY(link->sendCommand(MAC_A, CMD_REBOOT, record)); // answered at once
    // Long after that arming's window: a scan that is not armed again still gets a
    // whole window of its own.
    std::this_thread::sleep_for(std::chrono::milliseconds(2600));
    const auto start = std::chrono::steady_clock::now();
    QCOMPARE(link->scanDevices(), int(SCAN_OK));
    QCOMPARE(link->devices().size(), 1);
    const double seconds = secondsSince(start);
    QVERIFY2(seconds >= 2.0, qPrintable(QString::number(seconds)));
}

void tst_link_segment::helperKilledMidScanRecovers() {
    START_CARDS(sim, QStringList{CARD_A}, 1);
    auto link = linkOn(1);
    std::atomic<int> status{SCAN_OK};
    {
        JoiningThread scan([&] {
            link->armWatchdog();
            status = link->scanDevices();
        });
        QVERIFY(sim.waitReceived(1)); // the request is out: the helper is mid-scan
        QVERIFY(link->helperPid() > 0);
        QCOMPARE(::kill(link->helperPid(), SIGKILL), 0);
    }
    QCOMPARE(int(status), int(SCAN_HELPER_FAILED));
    QCOMPARE(link->lastError().kind, LinkError::HelperFailed);
    QVERIFY2(link->lastError().text.contains(QStringLiteral("signal 9")),
             qPrintable(link->lastError().text));
    // The next scan starts a fresh helper and finds the card.
    link->armWatchdog();
    QCOMPARE(link->scanDevices(), int(SCAN_OK));
    QCOMPARE(serials(link->devices()), QStringList{"CARD-A"});
}

// A link that lists every usable interface itself, through the helper.
void tst_link_segment::searchAllAsksEveryPortAtOnce_data() {
    QTest::addColumn<QStringList>("breakFirst"); // ip link arguments for the first pair, or none
    QTest::addColumn<QStringList>("serials");    // as found, with their pair
    QTest::addColumn<int>("reached");

    QTest::newRow("two ports, a card on each")
        << QStringList{} << QStringList{"CARD-A@1", "CARD-B@2"} << 2;
    QTest::newRow("a card answering twice is one card")
        << QStringList{} << QStringList{"CARD-A@1", "CARD-B@2"} << 2;
    QTest::newRow("the first port cannot send")
        << QStringList{"mtu", "68"} << QStringList{"CARD-B@2"} << 1;
}

void tst_link_segment::searchAllAsksEveryPortAtOnce() {
    QFETCH(QStringList, breakFirst);
    QFETCH(QStringList, serials);
    QFETCH(int, reached);

    const QString twice =
        QString::fromLatin1(QTest::currentDataTag()).contains(QLatin1String("twice"))
            ? QStringLiteral(" discovery=twice")
            : QString();
    START_CARDS(first, QStringList{CARD_A + twice}, 1);
    START_CARDS(second, QStringList{CARD_B}, 2);
    const QStringList device{"link", "set", "dev", SimulatedCards::hostInterface(1)};
    struct Repair {
        QStringList arguments;
        ~Repair() {
            if (!arguments.isEmpty())
                runIp(arguments);
        }
    } repair{breakFirst.isEmpty() ? QStringList() : device + QStringList{"mtu", "1500"}};
    if (!breakFirst.isEmpty())
        QVERIFY(runIp(device + breakFirst));

    upslink link;
    const auto start = std::chrono::steady_clock::now();
    const SearchResult result = link.searchAll();
    const double seconds = secondsSince(start);
    QStringList found;
    for (const FoundCard &card : result.cards) {
        const int pair = card.interfaceName == SimulatedCards::hostInterface(1)   ? 1
                         : card.interfaceName == SimulatedCards::hostInterface(2) ? 2
                                                                                  : 0;
        found << QStringLiteral("%1@%2").arg(card.device->serialNumber()).arg(pair);
    }
    found.sort();
    QCOMPARE(found, serials);
    QCOMPARE(result.interfaces, 2);
    QCOMPARE(result.reached, reached);
    QCOMPARE(result.error.kind == LinkError::None, reached == 2);
    // One window for both ports, not one after the other.
    QVERIFY2(seconds >= 2.0 && seconds < 3.5, qPrintable(QString::number(seconds)));
}

void tst_link_segment::asynchronousSearchAndCommandLeaveTheLoopRunning() {
    const QStringList cards{CARD_A + " discovery=twice", CARD_B + " reply=silent delay_ms=300"};
    START_CARDS(sim, cards, 1);
    upslink link;
    QObject context;
    LoopGap watch;
    QElapsedTimer clock;
    clock.start();
    QList<qint64> cardTimes;
    std::optional<SearchResult> searched;
    link.searchAllAsync(
        &context, [&](const FoundCard &) { cardTimes << clock.elapsed(); },
        [&](const SearchResult &result) { searched = result; });
    QVERIFY(link.isBusy());
    QTRY_VERIFY_WITH_TIMEOUT(searched.has_value(), 6000);
    QCOMPARE(searched->cards.size(), 2); // card A twice is one card
    QVERIFY2(!cardTimes.isEmpty() && cardTimes.first() < 1000,
             "the first card came only at the end");
    QVERIFY2(clock.elapsed() >= 2000, qPrintable(QString::number(clock.elapsed())));

    // A command to the silent card: no answer, after its own 3 s window.
    std::optional<CommandResult> commanded;
    clock.restart();
    link.sendCommandAsync(&context, SimulatedCards::hostInterface(),
                          searched->cards.last().device->mac(), CMD_REBOOT, DeviceRecord{},
                          [&](const CommandResult &result) { commanded = result; });
    QTRY_VERIFY_WITH_TIMEOUT(commanded.has_value(), 8000);
    QVERIFY(!commanded->done);
    QCOMPARE(commanded->error.kind, LinkError::ReadFailed);
    QVERIFY2(clock.elapsed() >= 2500, qPrintable(QString::number(clock.elapsed())));
    QVERIFY2(watch.longest() <= LOOP_GAP_LIMIT_MS, qPrintable(QString::number(watch.longest())));
    QVERIFY(!link.isBusy());
}

void tst_link_segment::asynchronousRequestsOfAGoneAskerAreDropped() {
    START_CARDS(sim, QStringList{CARD_A}, 1);
    upslink link;
    bool called = false;
    {
        QObject context;
        link.searchAllAsync(
            &context, [&](const FoundCard &) { called = true; },
            [&](const SearchResult &) { called = true; });
    }
    // A later request of a living asker still runs once the dropped one is over.
    QObject context;
    std::optional<CommandResult> commanded;
    link.sendCommandAsync(&context, SimulatedCards::hostInterface(), MAC_A, CMD_REBOOT,
                          DeviceRecord{}, [&](const CommandResult &result) { commanded = result; });
    QTRY_VERIFY_WITH_TIMEOUT(commanded.has_value(), 8000);
    QVERIFY(commanded->done);
    QVERIFY(!called);
}

void tst_link_segment::withoutPrivileges() {
    const QString upsscan =
        QProcessEnvironment::systemEnvironment().value(QStringLiteral("UPSSCAN"));
    QVERIFY2(QFileInfo(upsscan).isExecutable(), "UPSSCAN names the upsscan tool");
    QProcess process;
    process.start(QStringLiteral("setpriv"),
                  {"--reuid=65534", "--regid=65534", "--clear-groups", "--inh-caps=-all", upsscan,
                   "--interface", SimulatedCards::hostInterface()});
    QVERIFY(process.waitForFinished(10000));
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    const QString err = QString::fromUtf8(process.readAllStandardError());
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 1);
    QVERIFY2(out.contains(QStringLiteral("status=%1").arg(SCAN_CAPTURE_FAILED)), qPrintable(out));
    QVERIFY2(err.contains(QStringLiteral("permission-denied")) &&
                 err.contains(QStringLiteral("not permitted")),
             qPrintable(err));
}

QTEST_GUILESS_MAIN(tst_link_segment)
#include "tst_link_segment.moc"
