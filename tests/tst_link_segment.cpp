// The link against simulated cards on a segment of its own: real frames through
// the capture helper, searches, commands and their deadlines, a helper that dies or
// hangs, and requests whose asker is gone.
// Runs inside the host namespace of tools/segment.sh.

#include "cardlink.h"
#include "commandtable.h"
#include "loopgap.h"
#include "simulatedcards.h"

#include <QtTest>

#include <signal.h>

#include <cerrno>
#include <chrono>
#include <optional>
#include <thread>

using namespace std::chrono_literals;

namespace {

const QString CARD_A = QStringLiteral("serial=CARD-A mac=02:5A:C3:90:00:0A ip=192.168.0.10");
const QString CARD_B = QStringLiteral("serial=CARD-B mac=02:5A:C3:90:00:0B ip=192.168.0.11");
const MacAddress MAC_A{0x02, 0x5A, 0xC3, 0x90, 0x00, 0x0A};
const MacAddress MAC_B{0x02, 0x5A, 0xC3, 0x90, 0x00, 0x0B};
const MacAddress NEW_MAC_A{0x02, 0x5A, 0xC3, 0x90, 0x00, 0x1A};
// A card on the same segment that answers other cards' commands.
const QString NEIGHBOUR = QStringLiteral("serial=NEIGHBOUR mac=02:5A:C3:90:00:0B ip=192.168.0.11");

// Where a test only waits for a search to end, it gives it this window.
constexpr std::chrono::milliseconds SHORT_SEARCH{800};
// How much later than its deadline a request may end on a loaded machine (three suites
// share two cores), and how much earlier (clock rounding: a deadline never ends early).
constexpr double LATE_S = 1.2;
constexpr double EARLY_S = 0.1;

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double seconds(std::chrono::milliseconds window) {
    return std::chrono::duration<double>(window).count();
}

QString figures(double measured, std::chrono::milliseconds window) {
    return QStringLiteral("%1 s for a %2 s window").arg(measured).arg(seconds(window));
}

QStringList serials(const QVector<FoundCard> &cards) {
    QStringList list;
    for (const FoundCard &card : cards)
        list << card.record->serialNumber();
    return list;
}

// A link that uses only the host end of the given pair, its helper already running (a
// list request started it), so that no measured time holds the helper's start.
std::unique_ptr<CardLink> linkOn(int pair) {
    auto link = std::make_unique<CardLink>(
        QString(), CardLink::SearchScope::only(SimulatedCards::hostInterface(pair)));
    link->usableInterfaces();
    return link;
}

bool runIp(const QStringList &arguments) {
    return QProcess::execute(QStringLiteral("ip"), arguments) == 0;
}

// The command codes of the card frames the simulator received, in order.
QStringList receivedCodes(const SimulatedCards &sim) {
    QStringList codes;
    for (const ReceivedFrame &frame : sim.received())
        codes << QString::number(frame.code);
    return codes;
}

// 0 in a table stands for the link's own default.
std::chrono::milliseconds windowOr(int ms, std::chrono::milliseconds fallback) {
    return ms > 0 ? std::chrono::milliseconds(ms) : fallback;
}

} // namespace

#define START_CARDS(name, lines, pair)                                                             \
    SimulatedCards name(lines, pair);                                                              \
    QVERIFY2(name.isReady(), qPrintable(name.error()))

class tst_link_segment : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void search_data();
    void search();
    void failedSearchListsNoCardAndSaysWhy_data();
    void failedSearchListsNoCardAndSaysWhy();
    void recordsOutliveLaterSearches();
    void searchWindowIsTheRequestsOwn_data();
    void searchWindowIsTheRequestsOwn();

    void exchange_data();
    void exchange();
    void answersOnlyFromCardAsked_data();
    void answersOnlyFromCardAsked();
    void commandWindowIsTheRequestsOwn_data();
    void commandWindowIsTheRequestsOwn();
    void strayFrameFromOwnInterfaceIsNoAnswer();
    void requestArrivesByteForByte();

    void helperDiesOrHangsMidRequest_data();
    void helperDiesOrHangsMidRequest();
    void searchAllAsksEveryPortAtOnce_data();
    void searchAllAsksEveryPortAtOnce();
    void asynchronousSearchAndCommandLeaveTheLoopRunning();
    void aBusyAskerLosesNoCard();
    void requestsOfAGoneContext_data();
    void requestsOfAGoneContext();
    void withoutPrivileges();
};

void tst_link_segment::initTestCase() {
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    QVERIFY2(SimulatedCards::segmentAvailable(), "run through tools/segment.sh");
}

void tst_link_segment::search_data() {
    QTest::addColumn<QStringList>("cards");
    QTest::addColumn<QStringList>("listed");

    QTest::newRow("no card") << QStringList{} << QStringList{};
    QTest::newRow("two cards in arrival order")
        << QStringList{CARD_A, CARD_B + " delay_ms=300"} << QStringList{"CARD-A", "CARD-B"};
    QTest::newRow("arrival order, not configuration order")
        << QStringList{CARD_A + " delay_ms=300", CARD_B} << QStringList{"CARD-B", "CARD-A"};
    QTest::newRow("a card answering twice is one card")
        << QStringList{CARD_A + " discovery=twice"} << QStringList{"CARD-A"};
    QTest::newRow("wrong sizes and other codes are ignored")
        << QStringList{CARD_A + " noise=60,177,179,c0,c2,c3,c4,c5,c6,c7"} << QStringList{"CARD-A"};
}

void tst_link_segment::search() {
    QFETCH(QStringList, cards);
    QFETCH(QStringList, listed);

    std::unique_ptr<SimulatedCards> sim;
    if (!cards.isEmpty()) {
        sim = std::make_unique<SimulatedCards>(cards);
        QVERIFY2(sim->isReady(), qPrintable(sim->error()));
    }
    auto link = linkOn(1);
    const auto start = std::chrono::steady_clock::now();
    const SearchResult result = link->searchAll(QString(), SHORT_SEARCH);
    const double took = secondsSince(start);
    QCOMPARE(serials(result.cards), listed);
    QCOMPARE(result.interfaces, 1);
    QCOMPARE(result.reached, 1);
    QCOMPARE(result.error.kind, LinkError::None);
    // Only its window ends a search, not its first or last reply.
    QVERIFY2(took >= seconds(SHORT_SEARCH) - EARLY_S && took <= seconds(SHORT_SEARCH) + LATE_S,
             qPrintable(figures(took, SHORT_SEARCH)));

    if (sim) {
        const QList<ReceivedFrame> frames = sim->received();
        QCOMPARE(frames.size(), 1);
        QCOMPARE(frames[0].length, CARD_FRAME_SIZE);
        QCOMPARE(frames[0].destination, QStringLiteral("FF:FF:FF:FF:FF:FF"));
        QCOMPARE(frames[0].source,
                 CardRecord::macToText(*CardLink::adapterMac(SimulatedCards::hostInterface())));
        QCOMPARE(frames[0].payload, QByteArray(CARD_RECORD_SIZE, '\0'));
    }
    if (!listed.isEmpty()) {
        const FoundCard &first = result.cards.first();
        QCOMPARE(first.record->macText(), listed.first() == "CARD-A"
                                              ? QStringLiteral("02:5A:C3:90:00:0A")
                                              : QStringLiteral("02:5A:C3:90:00:0B"));
        QCOMPARE(first.record->command(), std::uint8_t(CMD_DISCOVER_REPLY));
        QCOMPARE(first.interfaceName, SimulatedCards::hostInterface());
    }
}

void tst_link_segment::failedSearchListsNoCardAndSaysWhy_data() {
    QTest::addColumn<QStringList>("breakLink");
    QTest::addColumn<QStringList>("repairLink");
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("nonBlocking");

    for (const bool nonBlocking : {false, true}) {
        const char *mode = nonBlocking ? "non-blocking" : "blocking";
        // Frames larger than the link's MTU cannot be sent; the capture still opens.
        QTest::addRow("%s: send fails", mode)
            << QStringList{"mtu", "68"} << QStringList{"mtu", "1500"} << int(LinkError::SendFailed)
            << nonBlocking;
        // A link brought down is no usable interface any more: nothing is opened or sent.
        QTest::addRow("%s: link brought down", mode)
            << QStringList{"down"} << QStringList{"up"} << int(LinkError::NoSuchInterface)
            << nonBlocking;
    }
}

void tst_link_segment::failedSearchListsNoCardAndSaysWhy() {
    QFETCH(QStringList, breakLink);
    QFETCH(QStringList, repairLink);
    QFETCH(int, kind);
    QFETCH(bool, nonBlocking);

    START_CARDS(sim, QStringList{CARD_A}, 1);
    auto link = linkOn(1);
    const QString host = SimulatedCards::hostInterface();
    const QStringList record{"link", "set", "dev", host};
    QVERIFY(runIp(record + breakLink));
    auto repair = qScopeGuard([&] { runIp(record + repairLink); });
    {
        LinkRequest failed(*link, nonBlocking);
        failed.search(SHORT_SEARCH);
        QVERIFY(failed.wait(10000));
        const SearchResult &result = failed.searched();
        QVERIFY(result.cards.isEmpty());
        QCOMPARE(result.interfaces, 1);
        QCOMPARE(result.reached, 0);
        QCOMPARE(int(result.error.kind), kind);
        // The reason names the interface and says more than its name.
        QVERIFY2(result.error.text.contains(host) &&
                     result.error.text.size() > host.size() + QStringLiteral(": ").size(),
                 qPrintable(result.error.text));
        QCOMPARE(sim.received().size(), 0);
    }

    // Repaired, the same link finds the card again.
    repair.dismiss();
    QVERIFY(runIp(record + repairLink));
    const SearchResult again = link->searchAll(QString(), SHORT_SEARCH);
    QCOMPARE(serials(again.cards), QStringList{"CARD-A"});
    QCOMPARE(again.reached, 1);
    QCOMPARE(again.error.kind, LinkError::None);
    QCOMPARE(sim.received().size(), 1);
}

void tst_link_segment::recordsOutliveLaterSearches() {
    QVector<FoundCard> kept;
    auto link = linkOn(1);
    {
        START_CARDS(sim, QStringList{CARD_A}, 1);
        kept = link->searchAll(QString(), SHORT_SEARCH).cards;
    }
    START_CARDS(sim, QStringList{CARD_B}, 1);
    QCOMPARE(serials(link->searchAll(QString(), SHORT_SEARCH).cards), QStringList{"CARD-B"});
    // What kept the earlier card still reads a whole record.
    QCOMPARE(serials(kept), QStringList{"CARD-A"});
    QCOMPARE(kept.first().record->ipText(), QStringLiteral("192.168.0.10"));
}

// Each search collects replies for the window it asks for, counted from when its
// request goes out: a short one ends soon, and a late card makes it only into a window
// longer than its delay.
void tst_link_segment::searchWindowIsTheRequestsOwn_data() {
    QTest::addColumn<bool>("nonBlocking");
    QTest::addColumn<int>("windowMs"); // 0: the default
    QTest::addColumn<int>("delayMs");  // the card's, before it answers
    QTest::addColumn<bool>("found");

    for (const bool nonBlocking : {false, true}) {
        const char *mode = nonBlocking ? "non-blocking" : "blocking";
        QTest::addRow("%s: short window, prompt card", mode) << nonBlocking << 600 << 0 << true;
        QTest::addRow("%s: short window, late card", mode) << nonBlocking << 600 << 1500 << false;
        QTest::addRow("%s: default window, late card", mode) << nonBlocking << 0 << 1500 << true;
    }
}

void tst_link_segment::searchWindowIsTheRequestsOwn() {
    QFETCH(bool, nonBlocking);
    QFETCH(int, windowMs);
    QFETCH(int, delayMs);
    QFETCH(bool, found);
    const std::chrono::milliseconds window = windowOr(windowMs, CardLink::SEARCH_WINDOW);

    START_CARDS(sim, QStringList{CARD_A + QStringLiteral(" delay_ms=%1").arg(delayMs)}, 1);
    auto link = linkOn(1);
    LinkRequest request(*link, nonBlocking);
    if (windowMs > 0)
        request.search(window);
    else
        request.search(); // the default, as the program asks
    QVERIFY(request.wait(15000));
    const double took = request.seconds();
    QCOMPARE(serials(request.searched().cards), found ? QStringList{"CARD-A"} : QStringList{});
    QCOMPARE(request.searched().reached, 1);
    QCOMPARE(request.searched().error.kind, LinkError::None);
    QVERIFY2(took >= seconds(window) - EARLY_S, qPrintable(figures(took, window)));
    QVERIFY2(took <= seconds(window) + LATE_S, qPrintable(figures(took, window)));
    QCOMPARE(sim.received().size(), 1);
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
    const auto start = std::chrono::steady_clock::now();
    const CommandResult outcome =
        link->command(SimulatedCards::hostInterface(), MAC_A, code, RecordBytes{});
    QCOMPARE(outcome.done, result);
    QCOMPARE(int(outcome.record[recordfield::COMMAND]), reply);
    // An answer ends the exchange at once, long before its deadline.
    QVERIFY2(secondsSince(start) < 1.5, qPrintable(QString::number(secondsSince(start))));
    if (result) {
        QCOMPARE(outcome.error.kind, LinkError::None);
    } else {
        QCOMPARE(outcome.error.kind, LinkError::Refused);
        QCOMPARE(outcome.error.code, int(REPLY_REFUSED));
    }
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
    for (const commandtable::CommandInfo &row : commandtable::COMMANDS) {
        if (row.answerer == commandtable::Answerer::AnyCard)
            continue; // every unicast command of the table
        const int code = row.code;
        const int done = code == CMD_FACTORY_RESET ? int(CMD_FACTORY_RESET) : int(REPLY_DONE);
        QTest::addRow("code %d: the addressed card answers", code)
            << code << CARD_A << QString() << true << done << int(LinkError::None);
        QTest::addRow("code %d: only the neighbour answers", code)
            << code << CARD_A + " reply=silent" << NEIGHBOUR + " meddle=3" << false << code
            << int(LinkError::NoAnswer);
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

    CardRecord request;
    if (code == CMD_WRITE_IDENTITY) {
        // The card takes the new address at once and answers from it.
        request.setSerialNumber("NEW-A");
        request.setMac(NEW_MAC_A);
    }
    // Long enough for the late card, short enough not to wait 3 s where none answers.
    const std::chrono::milliseconds window{1500};
    const CommandResult outcome =
        link->command(SimulatedCards::hostInterface(), MAC_A, code, request.record(), window);
    QCOMPARE(outcome.done, result);
    QCOMPARE(int(outcome.record[recordfield::COMMAND]), reply);
    QCOMPARE(int(outcome.error.kind), kind);
    if (kind == LinkError::NoAnswer)
        QCOMPARE(outcome.error.window.count(), window.count());
    if (result && code == CMD_WRITE_IDENTITY)
        QCOMPARE(CardRecord(outcome.record).mac(), NEW_MAC_A);
}

// Each command waits for its answer as long as it asks, counted from when its request
// goes out: no longer for a silent card, and a late answer counts only inside the window.
void tst_link_segment::commandWindowIsTheRequestsOwn_data() {
    QTest::addColumn<bool>("nonBlocking");
    QTest::addColumn<QString>("card");
    QTest::addColumn<int>("windowMs"); // 0: the default
    QTest::addColumn<bool>("done");

    const QString silent = CARD_A + QStringLiteral(" reply=silent");
    const QString late = CARD_A + QStringLiteral(" delay_ms=1500");
    QTest::newRow("blocking: silent card, short window") << false << silent << 800 << false;
    QTest::newRow("blocking: silent card, default window") << false << silent << 0 << false;
    QTest::newRow("blocking: late card, shorter window") << false << late << 800 << false;
    QTest::newRow("blocking: late card, default window") << false << late << 0 << true;
    // (The non-blocking default window on a silent card: see the event-loop test.)
    QTest::newRow("non-blocking: silent card, short window") << true << silent << 800 << false;
    QTest::newRow("non-blocking: late card, shorter window") << true << late << 800 << false;
    QTest::newRow("non-blocking: late card, default window") << true << late << 0 << true;
}

void tst_link_segment::commandWindowIsTheRequestsOwn() {
    QFETCH(bool, nonBlocking);
    QFETCH(QString, card);
    QFETCH(int, windowMs);
    QFETCH(bool, done);
    const std::chrono::milliseconds window = windowOr(windowMs, CardLink::ANSWER_WINDOW);

    START_CARDS(sim, QStringList{card}, 1);
    auto link = linkOn(1);
    LinkRequest request(*link, nonBlocking);
    if (windowMs > 0)
        request.command(SimulatedCards::hostInterface(), MAC_A, CMD_REBOOT, RecordBytes{}, window);
    else
        request.command(SimulatedCards::hostInterface(), MAC_A, CMD_REBOOT); // the default
    QVERIFY(request.wait(15000));
    const double took = request.seconds();
    const CommandResult &outcome = request.commanded();
    QCOMPARE(outcome.done, done);
    if (done) {
        QCOMPARE(outcome.error.kind, LinkError::None);
        QCOMPARE(int(outcome.record[recordfield::COMMAND]), int(REPLY_DONE));
        // The late answer (1.5 s) ended the exchange, not the window.
        QVERIFY2(took >= 1.5 - EARLY_S && took <= 1.5 + LATE_S, qPrintable(QString::number(took)));
    } else {
        QCOMPARE(outcome.error.kind, LinkError::NoAnswer);
        QCOMPARE(outcome.error.window.count(), window.count());
        // No frame came: the record is the request.
        QCOMPARE(int(outcome.record[recordfield::COMMAND]), int(CMD_REBOOT));
        QVERIFY2(took >= seconds(window) - EARLY_S && took <= seconds(window) + LATE_S,
                 qPrintable(figures(took, window)));
    }
    QCOMPARE(sim.received().size(), 1);
}

void tst_link_segment::strayFrameFromOwnInterfaceIsNoAnswer() {
    START_CARDS(sim, QStringList{CARD_A + " reply=silent"}, 1);
    auto link = linkOn(1);
    LinkRequest exchange(*link, false);
    exchange.command(SimulatedCards::hostInterface(), MAC_A, CMD_FACTORY_RESET);
    // The stray goes out once the request is on the wire, so the capture is open, and
    // it carries the card's own source address: only the direction filter can tell
    // it from the card's answer.
    const bool requestSeen = sim.waitReceived(1);
    const bool injected = requestSeen && SimulatedCards::injectFromHost(
                                             CMD_FACTORY_RESET, QStringLiteral("02:5A:C3:90:00:0A"),
                                             QStringLiteral("02:5A:C3:90:00:0A"));
    QVERIFY(exchange.wait(15000));
    QVERIFY(requestSeen);
    QVERIFY(injected);
    QVERIFY(!exchange.commanded().done);
    QCOMPARE(exchange.commanded().error.kind, LinkError::NoAnswer);
    // The stray frame did cross the segment: the card saw the request and the stray.
    const QList<ReceivedFrame> frames = sim.received();
    QCOMPARE(frames.size(), 2);
    QCOMPARE(frames[1].code, int(CMD_FACTORY_RESET));
}

void tst_link_segment::requestArrivesByteForByte() {
    START_CARDS(sim, QStringList{CARD_A}, 1);
    auto link = linkOn(1);

    CardRecord request;
    request.setIp(*CardRecord::parseIpv4(QStringLiteral("192.168.0.10")));
    request.setMask(*CardRecord::parseIpv4(QStringLiteral("255.255.255.0")));
    request.setGateway(*CardRecord::parseIpv4(QStringLiteral("192.168.0.1")));
    request.setDhcpDisabled(true);
    request.setUser(QString::fromUtf8("usuárioçãoéé").toUtf8());
    request.setPassword("s3nha");
    request.setPasswordProtected(true);
    RecordBytes sent = request.record();
    sent[recordfield::COMMAND] = CMD_SET_NETWORK;

    const CommandResult outcome =
        link->command(SimulatedCards::hostInterface(), MAC_A, CMD_SET_NETWORK, request.record());
    QVERIFY(outcome.done);
    const QList<ReceivedFrame> frames = sim.received();
    QCOMPARE(frames.size(), 1);
    QCOMPARE(frames[0].length, CARD_FRAME_SIZE);
    QCOMPARE(frames[0].destination, QStringLiteral("02:5A:C3:90:00:0A"));
    QCOMPARE(frames[0].source,
             CardRecord::macToText(*CardLink::adapterMac(SimulatedCards::hostInterface())));
    QCOMPARE(frames[0].payload,
             QByteArray(reinterpret_cast<const char *>(sent.data()), CARD_RECORD_SIZE));
    // The reply is the card's record with the new settings.
    const CardRecord reply(outcome.record);
    QCOMPARE(reply.command(), std::uint8_t(REPLY_DONE));
    QCOMPARE(reply.ipText(), QStringLiteral("192.168.0.10"));
    QCOMPARE(reply.serialNumber(), QStringLiteral("CARD-A"));
}

// The helper killed (it dies) or stopped (it hangs) while a request runs: the request
// ends with the helper's failure and why, and the next one starts a fresh helper.
void tst_link_segment::helperDiesOrHangsMidRequest_data() {
    QTest::addColumn<bool>("nonBlocking");
    QTest::addColumn<bool>("search"); // else a command
    QTest::addColumn<int>("signal");
    QTest::addColumn<QString>("says");

    const QString died = QStringLiteral("signal 9");
    const QString hung = QStringLiteral("no end of the request in time");
    QTest::newRow("blocking search, helper dies") << false << true << SIGKILL << died;
    QTest::newRow("blocking command, helper dies") << false << false << SIGKILL << died;
    QTest::newRow("non-blocking search, helper dies") << true << true << SIGKILL << died;
    QTest::newRow("non-blocking search, helper hangs") << true << true << SIGSTOP << hung;
    QTest::newRow("non-blocking command, helper dies") << true << false << SIGKILL << died;
    QTest::newRow("non-blocking command, helper hangs") << true << false << SIGSTOP << hung;
}

void tst_link_segment::helperDiesOrHangsMidRequest() {
    QFETCH(bool, nonBlocking);
    QFETCH(bool, search);
    QFETCH(int, signal);
    QFETCH(QString, says);

    // Card A never answers a command, so a command to it runs for its whole window.
    START_CARDS(sim, (QStringList{CARD_A + " reply=silent", CARD_B}), 1);
    auto link = linkOn(1);
    const QString host = SimulatedCards::hostInterface();
    const std::chrono::milliseconds window{2000};
    const pid_t helper = link->helperPid();
    QVERIFY(helper > 0);
    // Should a check fail while the helper is stopped, it goes on (the link ends it).
    auto resume = qScopeGuard([&] {
        if (link->helperPid() == helper)
            ::kill(helper, SIGCONT);
    });
    {
        LinkRequest request(*link, nonBlocking);
        if (search)
            request.search(window);
        else
            request.command(host, MAC_A, CMD_REBOOT, RecordBytes{}, window);
        QVERIFY(sim.waitReceived(1)); // the request is out: the helper is mid-request
        QVERIFY(!request.isDone());
        const LoopGap gap; // giving a helper up never holds the asking thread's loop
        QCOMPARE(::kill(helper, signal), 0);
        // A hung helper is given up after the deadline and the link's margin.
        QVERIFY(request.wait(int((window + CaptureHelper::ANSWER_MARGIN).count()) + 4000));
        if (nonBlocking)
            QVERIFY2(gap.longest() <= loopGapLimitMs(), qPrintable(QString::number(gap.longest())));
        const LinkError error = search ? request.searched().error : request.commanded().error;
        QCOMPARE(error.kind, LinkError::HelperFailed);
        QVERIFY2(error.text.contains(says), qPrintable(error.text));
        if (search) {
            // Replies that came before the failure are not passed on as a result.
            QVERIFY(request.searched().cards.isEmpty());
            QCOMPARE(request.searched().reached, 0);
        } else {
            QVERIFY(!request.commanded().done);
        }
    }
    QVERIFY(!link->isBusy());
    QVERIFY(link->helperPid() != helper); // the failed helper is gone: not only forgotten,
    errno = 0;                            // ended and reaped
    QTRY_VERIFY_WITH_TIMEOUT(::kill(helper, 0) == -1 && errno == ESRCH, 3000);

    // The next request, made the same way, starts a fresh helper and works.
    LinkRequest next(*link, nonBlocking);
    if (search)
        next.search(SHORT_SEARCH);
    else
        next.command(host, MAC_B, CMD_REBOOT);
    QVERIFY(next.wait(15000));
    if (search) {
        QCOMPARE(next.searched().error.kind, LinkError::None);
        QStringList found = serials(next.searched().cards);
        found.sort();
        QCOMPARE(found, (QStringList{"CARD-A", "CARD-B"}));
    } else {
        QCOMPARE(next.commanded().error.kind, LinkError::None);
        QVERIFY(next.commanded().done);
    }
    QVERIFY(link->helperPid() > 0 && link->helperPid() != helper);
}

// A link that lists every usable interface itself, through the helper.
void tst_link_segment::searchAllAsksEveryPortAtOnce_data() {
    QTest::addColumn<QString>("firstCard");      // on the first pair
    QTest::addColumn<QStringList>("breakFirst"); // ip link arguments for the first pair, or none
    QTest::addColumn<QStringList>("serials");    // as found, with their pair
    QTest::addColumn<int>("reached");
    QTest::addColumn<int>("kind");

    QTest::newRow("two ports, a card on each")
        << CARD_A << QStringList{} << QStringList{"CARD-A@1", "CARD-B@2"} << 2
        << int(LinkError::None);
    QTest::newRow("a card answering twice is one card")
        << CARD_A + " discovery=twice" << QStringList{} << QStringList{"CARD-A@1", "CARD-B@2"} << 2
        << int(LinkError::None);
    QTest::newRow("the first port cannot send")
        << CARD_A << QStringList{"mtu", "68"} << QStringList{"CARD-B@2"} << 1
        << int(LinkError::SendFailed);
}

void tst_link_segment::searchAllAsksEveryPortAtOnce() {
    QFETCH(QString, firstCard);
    QFETCH(QStringList, breakFirst);
    QFETCH(QStringList, serials);
    QFETCH(int, reached);
    QFETCH(int, kind);

    START_CARDS(first, QStringList{firstCard}, 1);
    START_CARDS(second, QStringList{CARD_B}, 2);
    const QStringList record{"link", "set", "dev", SimulatedCards::hostInterface(1)};
    auto repair = qScopeGuard([&] {
        if (!breakFirst.isEmpty())
            runIp(record + QStringList{"mtu", "1500"});
    });
    if (!breakFirst.isEmpty())
        QVERIFY(runIp(record + breakFirst));

    CardLink link;
    const std::chrono::milliseconds window{1500};
    const auto start = std::chrono::steady_clock::now();
    const SearchResult result = link.searchAll(QString(), window);
    const double took = secondsSince(start);
    QStringList found;
    for (const FoundCard &card : result.cards) {
        const int pair = card.interfaceName == SimulatedCards::hostInterface(1)   ? 1
                         : card.interfaceName == SimulatedCards::hostInterface(2) ? 2
                                                                                  : 0;
        found << QStringLiteral("%1@%2").arg(card.record->serialNumber()).arg(pair);
    }
    found.sort();
    QCOMPARE(found, serials);
    QCOMPARE(result.interfaces, 2);
    QCOMPARE(result.reached, reached);
    QCOMPARE(int(result.error.kind), kind);
    if (kind != LinkError::None)
        QVERIFY2(result.error.text.contains(SimulatedCards::hostInterface(1)),
                 qPrintable(result.error.text));
    // One window for both ports (counted from the call: one request finds the ports and
    // searches them), not one after the other (twice the window).
    static_assert(LATE_S < 1.5, "the margin tells one window from two");
    QVERIFY2(took >= seconds(window) - EARLY_S && took <= seconds(window) + LATE_S,
             qPrintable(figures(took, window)));
}

void tst_link_segment::asynchronousSearchAndCommandLeaveTheLoopRunning() {
    const QStringList cards{CARD_A + " discovery=twice", CARD_B + " reply=silent delay_ms=300"};
    START_CARDS(sim, cards, 1);
    CardLink link;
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
    QTRY_VERIFY_WITH_TIMEOUT(searched.has_value(), 8000);
    QCOMPARE(serials(searched->cards), (QStringList{"CARD-A", "CARD-B"})); // A twice is one card
    QVERIFY2(!cardTimes.isEmpty() && cardTimes.first() < 1000,
             "the first card came only at the end");
    // The default window, counted from when the discovery went out.
    QVERIFY2(clock.elapsed() >= CardLink::SEARCH_WINDOW.count() - 100,
             qPrintable(QString::number(clock.elapsed())));

    // A command to the silent card: no answer, after its own (default) window.
    std::optional<CommandResult> commanded;
    clock.restart();
    link.sendCommandAsync(&context, SimulatedCards::hostInterface(),
                          searched->cards.last().record->mac(), CMD_REBOOT, RecordBytes{},
                          [&](const CommandResult &result) { commanded = result; });
    QTRY_VERIFY_WITH_TIMEOUT(commanded.has_value(), 8000);
    QVERIFY(!commanded->done);
    QCOMPARE(commanded->error.kind, LinkError::NoAnswer);
    QCOMPARE(commanded->error.window.count(), CardLink::ANSWER_WINDOW.count());
    QVERIFY2(clock.elapsed() >= CardLink::ANSWER_WINDOW.count() - 100,
             qPrintable(QString::number(clock.elapsed())));
    QVERIFY2(watch.longest() <= loopGapLimitMs(), qPrintable(QString::number(watch.longest())));
    QVERIFY(!link.isBusy());
}

// A site larger than what the helper can hold while the asking thread is busy: the
// thread stalls at the first card (a window busy drawing, say) while the burst of
// replies arrives, and still every card is listed.
void tst_link_segment::aBusyAskerLosesNoCard() {
    // Under ThreadSanitizer the helper and the reader run many times slower, and on a busy
    // machine a burst this size can overflow the capture ring before either reads it:
    // the races this pass looks for need only the stall and a burst. The other builds send
    // a burst larger than what the helper holds without the reader thread.
#ifdef __SANITIZE_THREAD__
    constexpr int COUNT = 3000;
#else
    constexpr int COUNT = 9000;
#endif
    START_CARDS(sim,
                QStringList{QStringLiteral("serial=BURST mac=02:5A:C3:91:00:00 ip=10.31.0.1 "
                                           "mask=255.255.0.0 count=%1")
                                .arg(COUNT)},
                1);
    const std::unique_ptr<CardLink> link = linkOn(1);
    QObject context;
    bool stalled = false;
    std::optional<SearchResult> searched;
    link->searchAllAsync(
        &context,
        [&](const FoundCard &) {
            if (!stalled)
                std::this_thread::sleep_for(400ms);
            stalled = true;
        },
        [&](const SearchResult &result) { searched = result; }, 1500ms);
    QTRY_VERIFY_WITH_TIMEOUT(searched.has_value(), 10000);
    QCOMPARE(searched->error.kind, LinkError::None);
    QCOMPARE(searched->cards.size(), COUNT);
}

// A request whose context goes delivers nothing: under way, it runs to its end unheard;
// still waiting its turn, it never goes out. Either way the next request of a living
// asker runs.
void tst_link_segment::requestsOfAGoneContext_data() {
    QTest::addColumn<bool>("underWay");     // else waiting behind a search of a living asker
    QTest::addColumn<bool>("search");       // the gone context's request; else a factory reset
    QTest::addColumn<QStringList>("codes"); // what reached the card, in order

    QTest::newRow("search under way") << true << true << QStringList{"0", "6"};
    QTest::newRow("command under way") << true << false << QStringList{"7", "6"};
    QTest::newRow("search waiting its turn") << false << true << QStringList{"0", "6"};
    QTest::newRow("command waiting its turn") << false << false << QStringList{"0", "6"};
}

void tst_link_segment::requestsOfAGoneContext() {
    QFETCH(bool, underWay);
    QFETCH(bool, search);
    QFETCH(QStringList, codes);

    START_CARDS(sim, QStringList{CARD_A}, 1);
    auto link = linkOn(1);
    const QString host = SimulatedCards::hostInterface();
    QObject asker;
    std::optional<SearchResult> first;
    if (!underWay) {
        // Sent at once (the queue is idle): what comes next waits for its end.
        link->searchAllAsync(
            &asker, [](const FoundCard &) {}, [&](const SearchResult &result) { first = result; },
            1000ms);
    }
    bool delivered = false;
    {
        QObject gone;
        if (search) {
            link->searchAllAsync(
                &gone, [&](const FoundCard &) { delivered = true; },
                [&](const SearchResult &) { delivered = true; }, 1000ms);
        } else {
            link->sendCommandAsync(&gone, host, MAC_A, CMD_FACTORY_RESET, RecordBytes{},
                                   [&](const CommandResult &) { delivered = true; });
        }
        QVERIFY(link->isBusy());
    }
    std::optional<CommandResult> later;
    link->sendCommandAsync(&asker, host, MAC_A, CMD_REBOOT, RecordBytes{},
                           [&](const CommandResult &result) { later = result; });
    QTRY_VERIFY_WITH_TIMEOUT(later.has_value(), 10000);
    QVERIFY(later->done);
    QVERIFY(!delivered);
    if (!underWay) {
        QVERIFY(first.has_value());
        QCOMPARE(serials(first->cards), QStringList{"CARD-A"});
    }
    QCOMPARE(receivedCodes(sim), codes);
    QVERIFY(!link->isBusy());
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
    QVERIFY2(out.contains(QStringLiteral("status=failed")) &&
                 out.contains(QStringLiteral("reached=0")) &&
                 out.contains(QStringLiteral("cards=0")),
             qPrintable(out));
    QVERIFY2(err.contains(QStringLiteral("permission-denied")) &&
                 err.contains(QStringLiteral("not permitted")),
             qPrintable(err));
}

QTEST_GUILESS_MAIN(tst_link_segment)
#include "tst_link_segment.moc"
