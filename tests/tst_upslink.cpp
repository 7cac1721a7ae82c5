// The link without a network: the choice of capture interface through a supplied
// enumeration, and the failures that need no frame to be sent.

#include "upslink.h"

#include <QtTest>

#include <optional>

namespace {

// The ids of this process's threads.
QSet<QString> threadIds()
{
    const QStringList ids = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    return QSet<QString>(ids.begin(), ids.end());
}

// A thread's scheduler state ('R' running, 'S' asleep in a wait, ...); 0 once it is gone.
char threadState(const QString &id)
{
    QFile stat(QStringLiteral("/proc/self/task/%1/stat").arg(id));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    // "<id> (<name>) <state> ...": the name may hold anything, so look after its last ')'.
    const QByteArray line = stat.readAll();
    const int nameEnd = line.lastIndexOf(')');
    return nameEnd >= 0 && nameEnd + 2 < line.size() ? line.at(nameEnd + 2) : 0;
}

bool allAsleep(const QSet<QString> &ids)
{
    for (const QString &id : ids) {
        if (threadState(id) != 'S')
            return false;
    }
    return true;
}

} // namespace

class tst_upslink : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false")); }

    void selectInterface_data();
    void selectInterface();
    void nextInterfaceWraps_data();
    void nextInterfaceWraps();
    void indexPastTheEndSelectsLast();
    void instanceIsSingleUntilReleased();
    void missingInterfaceFailsWithReason();
    void threadsStopWithTheirLink();
};

void tst_upslink::selectInterface_data()
{
    QTest::addColumn<QStringList>("interfaces");
    QTest::addColumn<int>("steps"); // nextInterface calls before selecting
    QTest::addColumn<QString>("selected");

    const QStringList three{"eth0", "eth1", "wlan0"};
    QTest::newRow("first") << three << 0 << "eth0";
    QTest::newRow("second") << three << 1 << "eth1";
    QTest::newRow("last") << three << 2 << "wlan0";
    QTest::newRow("wrapped to first") << three << 3 << "eth0";
    QTest::newRow("one interface stays") << QStringList{"eth0"} << 4 << "eth0";
    QTest::newRow("empty enumeration") << QStringList{} << 0 << "";
    QTest::newRow("empty enumeration, stepped") << QStringList{} << 2 << "";
}

void tst_upslink::selectInterface()
{
    QFETCH(QStringList, interfaces);
    QFETCH(int, steps);
    QFETCH(QString, selected);

    upslink link;
    link.setInterfaceLister([&] { return interfaces; });
    QCOMPARE(link.countInterfaces(), interfaces.size());
    for (int i = 0; i < steps; ++i)
        link.nextInterface();
    QCOMPARE(link.selectInterface(), selected);
}

void tst_upslink::nextInterfaceWraps_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("steps");
    QTest::addColumn<int>("index");

    QTest::newRow("three, index 2 -> 0") << 3 << 3 << 0;
    QTest::newRow("three, one step") << 3 << 1 << 1;
    QTest::newRow("two, five steps") << 2 << 5 << 1;
    QTest::newRow("none") << 0 << 1 << 0;
}

void tst_upslink::nextInterfaceWraps()
{
    QFETCH(int, count);
    QFETCH(int, steps);
    QFETCH(int, index);

    QStringList names;
    for (int i = 0; i < count; ++i)
        names << QStringLiteral("if%1").arg(i);
    upslink link;
    link.setInterfaceLister([&] { return names; });
    link.countInterfaces();
    for (int i = 0; i < steps; ++i)
        link.nextInterface();
    QCOMPARE(link.interfaceIndex(), index);
}

void tst_upslink::indexPastTheEndSelectsLast()
{
    // The index is left at 5 by a longer list; two interfaces remain.
    QStringList names{"if0", "if1", "if2", "if3", "if4", "if5"};
    upslink link;
    link.setInterfaceLister([&] { return names; });
    link.countInterfaces();
    for (int i = 0; i < 5; ++i)
        link.nextInterface();
    QCOMPARE(link.interfaceIndex(), 5);
    names = QStringList{"eth0", "eth1"};
    QCOMPARE(link.selectInterface(), QStringLiteral("eth1"));
}

void tst_upslink::instanceIsSingleUntilReleased()
{
    upslink *first = upslink::instance();
    QCOMPARE(upslink::instance(), first);
    upslink::release();
    QVERIFY(upslink::instance() != nullptr);
    upslink::release();
}

// Opening an interface that does not exist is reported, never a crash.
void tst_upslink::missingInterfaceFailsWithReason()
{
    upslink link;
    const QStringList names{"upsnone0", "upsnone1"};
    link.setInterfaceLister([&] { return names; });

    QCOMPARE(link.scanDevices(), int(SCAN_CAPTURE_FAILED));
    QCOMPARE(link.interfaceName(), QStringLiteral("upsnone0"));
    QVERIFY(link.lastError().kind == LinkError::NoSuchInterface ||
            link.lastError().kind == LinkError::CaptureFailed);
    QVERIFY2(link.lastError().text.contains(QStringLiteral("upsnone0")),
             qPrintable(link.lastError().text));

    DeviceRecord record{};
    QVERIFY(!link.sendCommand({2, 0, 0, 0, 0, 1}, CMD_REBOOT, record));
    QVERIFY(link.lastError().kind != LinkError::None);
}

void tst_upslink::threadsStopWithTheirLink()
{
    // A thread of the link may sleep a whole tick (the watchdog's is 1 s) between its
    // looks at its flags; the destructor must wake it rather than wait for the tick to
    // end. The link goes while every thread it started is asleep, and armed.
    const QSet<QString> before = threadIds();
    std::optional<upslink> link;
    link.emplace();
    link->armWatchdog();
    const QSet<QString> started = threadIds() - before;
    QTRY_VERIFY(allAsleep(started));

    QElapsedTimer timer;
    timer.start();
    link.reset();
    QVERIFY2(timer.elapsed() < 400, qPrintable(QString::number(timer.elapsed())));
    for (const QString &id : started)
        QCOMPARE(threadState(id), char(0));
}

QTEST_GUILESS_MAIN(tst_upslink)
#include "tst_upslink.moc"
