// The link without a network: the choice of capture interface through a supplied
// enumeration, and the failures that need no frame to be sent.

#include "upslink.h"

#include <QtTest>

#include <optional>

namespace {

// True while a process with this id exists (a reaped child does not).
bool processExists(pid_t pid) {
    // Looks in /proc, so this works only where /proc lists processes.
    return QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid));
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
    void helperEndsWithItsLink();
    void brokenHelperIsAClearError_data();
    void brokenHelperIsAClearError();
};

void tst_upslink::selectInterface_data() {
    QTest::addColumn<QStringList>("interfaces");
    QTest::addColumn<int>("steps"); // nextInterface calls before selecting
    QTest::addColumn<QString>("selected");

    const QStringList three{"eth0", "eth1", "wlan0"};
    QTest::newRow("first") << three << 0 << "eth0";
    QTest::newRow("second") << three << 1 << "eth1";
    QTest::newRow("last") << three << 2 << "wlan0";
    // Three steps on three names wrap the index back to the first.
    QTest::newRow("wrapped to first") << three << 3 << "eth0";
    QTest::newRow("one interface stays") << QStringList{"eth0"} << 4 << "eth0";
    // With nothing listed, selectInterface gives an empty name, and steps change nothing.
    QTest::newRow("empty enumeration") << QStringList{} << 0 << "";
    QTest::newRow("empty enumeration, stepped") << QStringList{} << 2 << "";
}

void tst_upslink::selectInterface() {
    QFETCH(QStringList, interfaces);
    QFETCH(int, steps);
    QFETCH(QString, selected);

    upslink link;
    // The link calls this lister instead of enumerating the machine's interfaces; the lambda
    // captures the list by reference.
    link.setInterfaceLister([&] { return interfaces; });
    QCOMPARE(link.countInterfaces(), interfaces.size());
    for (int i = 0; i < steps; ++i)
        link.nextInterface();
    QCOMPARE(link.selectInterface(), selected);
}

void tst_upslink::nextInterfaceWraps_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("steps");
    QTest::addColumn<int>("index");

    // The index wraps modulo the count: two names and five steps give 5 mod 2 = 1; with no names
    // it stays 0.
    QTest::newRow("three, index 2 -> 0") << 3 << 3 << 0;
    QTest::newRow("three, one step") << 3 << 1 << 1;
    QTest::newRow("two, five steps") << 2 << 5 << 1;
    QTest::newRow("none") << 0 << 1 << 0;
}

void tst_upslink::nextInterfaceWraps() {
    QFETCH(int, count);
    QFETCH(int, steps);
    QFETCH(int, index);

    QStringList names;
    for (int i = 0; i < count; ++i)
        names << QStringLiteral("if%1").arg(i);
    upslink link;
    link.setInterfaceLister([&] { return names; });
    // Called only for its effect on the link; its result is not checked here.
    link.countInterfaces();
    for (int i = 0; i < steps; ++i)
        link.nextInterface();
    QCOMPARE(link.interfaceIndex(), index);
}

void tst_upslink::indexPastTheEndSelectsLast() {
    // The index is left at 5 by a longer list; two interfaces remain.
    QStringList names{"if0", "if1", "if2", "if3", "if4", "if5"};
    upslink link;
    // Captured by reference, so reassigning names below changes what the link lists next.
    link.setInterfaceLister([&] { return names; });
    link.countInterfaces();
    for (int i = 0; i < 5; ++i)
        link.nextInterface();
    QCOMPARE(link.interfaceIndex(), 5);
    names = QStringList{"eth0", "eth1"};
    // Index 5 is past the end of the two new names; selection gives the last one, eth1, rather
    // than wrapping to eth0.
    QCOMPARE(link.selectInterface(), QStringLiteral("eth1"));
}

void tst_upslink::instanceIsSingleUntilReleased() {
    upslink *first = upslink::instance();
    QCOMPARE(upslink::instance(), first);
    // After release, instance creates a new link instead of returning null; the second release
    // leaves none behind for later tests.
    upslink::release();
    QVERIFY(upslink::instance() != nullptr);
    upslink::release();
}

// Opening an interface that does not exist is reported, never a crash.
void tst_upslink::missingInterfaceFailsWithReason() {
    upslink link;
    const QStringList names{"upsnone0", "upsnone1"};
    link.setInterfaceLister([&] { return names; });

    // The scan tries the first listed name, which cannot be captured from.
    QCOMPARE(link.scanDevices(), int(SCAN_CAPTURE_FAILED));
    QCOMPARE(link.interfaceName(), QStringLiteral("upsnone0"));
    // Either kind is accepted, but the text must name the interface.
    QVERIFY(link.lastError().kind == LinkError::NoSuchInterface ||
            link.lastError().kind == LinkError::CaptureFailed);
    QVERIFY2(link.lastError().text.contains(QStringLiteral("upsnone0")),
             qPrintable(link.lastError().text));

    DeviceRecord record{};
    // A command after the failed scan is refused as well and leaves an error set.
    QVERIFY(!link.sendCommand({2, 0, 0, 0, 0, 1}, CMD_REBOOT, record));
    QVERIFY(link.lastError().kind != LinkError::None);
}

void tst_upslink::helperEndsWithItsLink() {
    // Listing the interfaces starts the helper (it sends nothing).
    std::optional<upslink> link;
    // Held in an optional so reset can destroy the link at a chosen point while the helper's pid
    // is still known.
    link.emplace();
    link->countInterfaces();
    QCOMPARE(link->lastError().kind, LinkError::None);
    const pid_t helper = link->helperPid();
    QVERIFY(helper > 0);
    QVERIFY(processExists(helper));
    link.reset();
    // Destroying the link ends its helper, and the process is gone from /proc.
    QVERIFY(!processExists(helper));
}

void tst_upslink::brokenHelperIsAClearError_data() {
    // A null script means no file is written; isNull, not isEmpty, is checked below.
    QTest::addColumn<QString>("script"); // the helper's text; empty: no helper at all
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("says");

    QTest::newRow("missing") << QString() << 0 << int(LinkError::HelperFailed) << "No such file";
    QTest::newRow("not executable")
        << "#!/bin/sh\n"
        << 0644 << int(LinkError::PermissionDenied) << "Permission denied";
    QTest::newRow("ends at once") << "#!/bin/sh\nexit 7\n"
                                  << 0755 << int(LinkError::HelperFailed) << "exited with status 7";
    QTest::newRow("killed") << "#!/bin/sh\nkill -9 $$\n"
                            << 0755 << int(LinkError::HelperFailed) << "signal 9";
    QTest::newRow("says nonsense") << "#!/bin/sh\nprintf nonsense >&0\nsleep 5\n"
                                   << 0755 << int(LinkError::HelperFailed) << "a malformed reply";
    // The helper sleeps for 30 s, so only the link's own time limit can end the request.
    QTest::newRow("never answers")
        << "#!/bin/sh\nexec sleep 30\n"
        << 0755 << int(LinkError::HelperFailed) << "no end of the request in time";
}

void tst_upslink::brokenHelperIsAClearError() {
    QFETCH(QString, script);
    QFETCH(int, mode);
    QFETCH(int, kind);
    QFETCH(QString, says);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("idevuva-capture"));
    if (!script.isNull()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(script.toUtf8());
        file.close();
        QVERIFY(
            QFile::setPermissions(path, QFileDevice::Permissions(mode == 0755 ? 0x7555 : 0x6444)));
    }
    upslink link(path);
    // No interface can be listed, and the search says why.
    QCOMPARE(link.countInterfaces(), 0);
    QCOMPARE(int(link.lastError().kind), kind);
    QVERIFY2(link.lastError().text.contains(says), qPrintable(link.lastError().text));
    // No helper is left running after it fails.
    QVERIFY(link.helperPid() <= 0);
    // A command is refused the same way, and a helper is tried afresh for it.
    link.setInterfaceName(QStringLiteral("upsnone0"));
    DeviceRecord record{};
    QVERIFY(!link.sendCommand({2, 0, 0, 0, 0, 1}, CMD_REBOOT, record));
    // The same kind as the listing gave, so the second try runs into the same broken helper.
    QCOMPARE(int(link.lastError().kind), kind);
    QVERIFY(link.helperPid() <= 0);
}

// No GUI application is made, since these tests show no window.
QTEST_GUILESS_MAIN(tst_upslink)
#include "tst_upslink.moc"
