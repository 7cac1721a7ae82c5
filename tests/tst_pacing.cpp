// The helper's pacing on a clock of the test's own: at most 4 discoveries a second on
// each interface and 1000 commands a second in all, over any second (a sliding window),
// and a request it turned away does not count.

#include "pacing.h"

#include <QtTest>

#include <vector>

using namespace pacing;

namespace {

// One request: on which interface ("" for a command) and when, in ms from the start.
struct Event {
    QString interfaceName;
    int ms = 0;
};

// "1" for each request let through, "0" for each turned away.
QString pattern(const std::vector<bool> &allowed) {
    QString text;
    for (const bool may : allowed)
        text += may ? QLatin1Char('1') : QLatin1Char('0');
    return text;
}

} // namespace

Q_DECLARE_METATYPE(std::vector<Event>)
Q_DECLARE_METATYPE(std::vector<bool>)

class tst_pacing : public QObject {
    Q_OBJECT

private slots:
    void requests_data();
    void requests();
    // The machine's helpers share the state as bytes (capture/machinelimits.h): read
    // before each request and written after it, it paces exactly as one pacer does.
    void requestsThroughTheSharedState_data() { requests_data(); }
    void requestsThroughTheSharedState();
    void spoiltStateIsNoState_data();
    void spoiltStateIsNoState();
    // A time written into the shared state by hand (a member may write the file) counts
    // only when it lies within the last second: one written ahead cannot keep the bounds
    // shut.
    void timesOutsideTheLastSecond_data();
    void timesOutsideTheLastSecond();
    void largestStateFitsItsRecord();
};

void tst_pacing::requests_data() {
    QTest::addColumn<std::vector<Event>>("events");
    QTest::addColumn<std::vector<bool>>("allowed");

    const auto discoveries = [](const QString &name, std::initializer_list<int> times) {
        std::vector<Event> events;
        for (const int ms : times)
            events.push_back({name, ms});
        return events;
    };
    QTest::newRow("four discoveries in a second, the fifth turned away")
        << discoveries("eth0", {0, 100, 200, 300, 999})
        << std::vector<bool>{true, true, true, true, false};
    QTest::newRow("the fifth a whole second after the first")
        << discoveries("eth0", {0, 100, 200, 300, 1000})
        << std::vector<bool>{true, true, true, true, true};
    QTest::newRow("turned away requests do not count")
        << discoveries("eth0", {0, 0, 0, 0, 10, 500, 999, 1000})
        << std::vector<bool>{true, true, true, true, false, false, false, true};
    QTest::newRow("the window slides: the next slot opens a second after the second oldest")
        << discoveries("eth0", {0, 100, 200, 300, 1000, 1099, 1100})
        << std::vector<bool>{true, true, true, true, true, false, true};
    std::vector<Event> apart = discoveries("eth0", {0, 1, 2, 3, 4});
    for (const Event &event : discoveries("eth1", {5, 6, 7, 8, 9}))
        apart.push_back(event);
    QTest::newRow("each interface has its own four")
        << apart << std::vector<bool>{true, true, true, true, false, true, true, true, true, false};

    std::vector<Event> burst(COMMANDS + 1, Event{QString(), 0});
    std::vector<bool> burstAllowed(COMMANDS, true);
    burstAllowed.push_back(false);
    QTest::newRow("1000 commands at once, the next turned away") << burst << burstAllowed;
    std::vector<Event> spread;
    std::vector<bool> spreadAllowed;
    for (std::size_t i = 0; i < COMMANDS; ++i) {
        spread.push_back({QString(), int(i * 999 / COMMANDS)}); // 0 to 998 ms, in order
        spreadAllowed.push_back(true);
    }
    spread.push_back({QString(), 999});
    spread.push_back({QString(), 1000});
    spreadAllowed.push_back(false);
    spreadAllowed.push_back(true);
    QTest::newRow("1000 commands within 999 ms, one more at 999 and at 1000 ms")
        << spread << spreadAllowed;
    std::vector<Event> mixed = discoveries("eth0", {0, 1, 2, 3});
    mixed.push_back({QString(), 4});
    mixed.push_back({"eth0", 5});
    QTest::newRow("commands and discoveries are paced apart")
        << mixed << std::vector<bool>{true, true, true, true, true, false};
}

void tst_pacing::requests() {
    QFETCH(std::vector<Event>, events);
    QFETCH(std::vector<bool>, allowed);
    QCOMPARE(events.size(), allowed.size());

    Pacer pacer;
    const Clock::time_point start = Clock::now();
    std::vector<bool> seen;
    for (const Event &event : events) {
        const Clock::time_point now = start + std::chrono::milliseconds(event.ms);
        const std::string name = event.interfaceName.toStdString();
        const bool may = name.empty() ? pacer.mayCommand(now) : pacer.mayDiscover(name, now);
        if (may && name.empty())
            pacer.commanded(now);
        else if (may)
            pacer.discovered(name, now);
        seen.push_back(may);
    }
    QCOMPARE(pattern(seen), pattern(allowed));
}

void tst_pacing::requestsThroughTheSharedState() {
    QFETCH(std::vector<Event>, events);
    QFETCH(std::vector<bool>, allowed);

    std::vector<std::uint8_t> state = Pacer().encode();
    const Clock::time_point start = Clock::now();
    std::vector<bool> seen;
    for (const Event &event : events) {
        const Clock::time_point now = start + std::chrono::milliseconds(event.ms);
        std::optional<Pacer> pacer = Pacer::decode(state.data(), state.size(), now);
        QVERIFY(pacer.has_value());
        const std::string name = event.interfaceName.toStdString();
        const bool may = name.empty() ? pacer->mayCommand(now) : pacer->mayDiscover(name, now);
        if (may && name.empty())
            pacer->commanded(now);
        else if (may)
            pacer->discovered(name, now);
        seen.push_back(may);
        state = pacer->encode();
    }
    QCOMPARE(pattern(seen), pattern(allowed));
}

void tst_pacing::spoiltStateIsNoState_data() {
    QTest::addColumn<QByteArray>("bytes");

    Pacer pacer;
    const Clock::time_point now = Clock::now();
    for (int i = 0; i < 4; ++i)
        pacer.discovered("eth0", now);
    pacer.commanded(now);
    const std::vector<std::uint8_t> good = pacer.encode();
    const QByteArray state(reinterpret_cast<const char *>(good.data()), int(good.size()));
    QVERIFY(Pacer::decode(good.data(), good.size(), now).has_value());

    QTest::newRow("empty") << QByteArray();
    QTest::newRow("cut short") << state.left(state.size() - 1);
    QByteArray magic = state;
    magic[0] = 'X';
    QTest::newRow("another kind of file") << magic;
    QByteArray commands = state;
    commands[4] = char(0xE9); // 1001 command times: more than a window holds
    commands[5] = char(0x03);
    QTest::newRow("more command times than the bound") << commands;
    QByteArray name = state;
    name[4 + 4 + 8 + 4] = 16; // a name longer than an interface's
    QTest::newRow("a name too long") << name;
    QByteArray times = state;
    times[4 + 4 + 8 + 4 + 1 + 4] = 5; // five discoveries in one window
    QTest::newRow("more discoveries than the bound") << times;
}

void tst_pacing::spoiltStateIsNoState() {
    QFETCH(QByteArray, bytes);
    QVERIFY(!Pacer::decode(reinterpret_cast<const std::uint8_t *>(bytes.constData()),
                           std::size_t(bytes.size()), Clock::now())
                 .has_value());
}

void tst_pacing::timesOutsideTheLastSecond_data() {
    QTest::addColumn<int>("offsetMs"); // of every time in the state, from when it is read
    QTest::addColumn<bool>("bounded"); // whether the state still holds the bounds shut

    QTest::newRow("now") << 0 << true;
    QTest::newRow("999 ms ago") << -999 << true;
    QTest::newRow("a second ago") << -1000 << false;
    // Written by hand: no helper writes a time it has not reached.
    QTest::newRow("1 ms ahead") << 1 << false;
    QTest::newRow("an hour ahead") << 3600 * 1000 << false;
    QTest::newRow("at the clock's end") << -1 << false;
}

void tst_pacing::timesOutsideTheLastSecond() {
    QFETCH(int, offsetMs);
    QFETCH(bool, bounded);

    const Clock::time_point now = Clock::now();
    // -1: the largest time the state can carry.
    const Clock::time_point at =
        offsetMs == -1 ? Clock::time_point::max() : now + std::chrono::milliseconds(offsetMs);
    Pacer written;
    for (std::size_t i = 0; i < DISCOVERIES_PER_INTERFACE; ++i)
        written.discovered("eth0", at);
    for (std::size_t i = 0; i < COMMANDS; ++i)
        written.commanded(at);
    const std::vector<std::uint8_t> state = written.encode();
    QVERIFY(state.size() <= STATE_SIZE);

    std::optional<Pacer> read = Pacer::decode(state.data(), state.size(), now);
    QVERIFY(read.has_value());
    QCOMPARE(read->mayDiscover("eth0", now), !bounded);
    QCOMPARE(read->mayCommand(now), !bounded);
}

void tst_pacing::largestStateFitsItsRecord() {
    // Every command time and the most interfaces, each with its four discoveries and the
    // longest name: what the machine's state file holds as one record.
    Pacer pacer;
    const Clock::time_point now = Clock::now();
    for (std::size_t i = 0; i < COMMANDS; ++i)
        pacer.commanded(now);
    for (std::size_t i = 0; i < MAX_INTERFACES; ++i) {
        const std::string name =
            QStringLiteral("veth%1").arg(i, 11, 10, QLatin1Char('0')).toStdString();
        for (std::size_t j = 0; j < DISCOVERIES_PER_INTERFACE; ++j)
            pacer.discovered(name, now);
    }
    const std::vector<std::uint8_t> state = pacer.encode();
    QVERIFY2(state.size() <= STATE_SIZE, qPrintable(QString::number(state.size())));
    QVERIFY(Pacer::decode(state.data(), state.size(), now).has_value());
}

QTEST_APPLESS_MAIN(tst_pacing)
#include "tst_pacing.moc"
