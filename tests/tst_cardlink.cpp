// The link without a network: the failures that need no frame to be sent, the card key,
// and the helper's end with its link.

#include "cardframe.h"
#include "cardlink.h"

#include <QtTest>

#include <algorithm>
#include <optional>

Q_DECLARE_METATYPE(capture::Reply)

namespace {

// A shell command that sends `message` on the helper's channel (its standard input) as
// one datagram.
QString sendLine(const std::vector<std::uint8_t> &message) {
    QString escaped;
    for (const std::uint8_t byte : message)
        escaped += QStringLiteral("\\%1").arg(byte, 3, 8, QLatin1Char('0'));
    return QStringLiteral("printf '%1' >&0\n").arg(escaped);
}

capture::Reply interfaceReply(const std::string &name, std::uint8_t last) {
    capture::Reply reply;
    reply.kind = capture::ReplyKind::Interface;
    reply.id = 1;
    reply.interfaceName = name;
    reply.mac = {0x02, 0x00, 0x00, 0x00, 0x00, last};
    return reply;
}

// A stand-in for the capture helper at `path`: `script`, runnable.
bool writeStandIn(const QString &path, const QString &script) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(script.toUtf8()) < 0)
        return false;
    file.close();
    return QFile::setPermissions(path, QFileDevice::Permissions(0x7555));
}

// True while a process with this id exists (a reaped child does not).
bool processExists(pid_t pid) {
    return QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid));
}

} // namespace

class tst_cardlink : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false")); }

    void missingInterfaceFailsWithReason();
    void helperEndsOnItsOwnWithItsLink();
    void keyTellsCardsApart();
    void brokenHelperIsAClearError_data();
    void brokenHelperIsAClearError();
    void helperIsLookedForBesideTheProgramThenInstalled_data();
    void helperIsLookedForBesideTheProgramThenInstalled();
    void missingHelperSaysWhereItLooked();
    void busyHelperIsItsOwnError_data();
    void busyHelperIsItsOwnError();
    void searchIsOneDiscovery_data();
    void searchIsOneDiscovery();
    void searchAsksForTheLinksWindow_data();
    void searchAsksForTheLinksWindow();
};

// Opening an interface that does not exist is reported, never a crash.
void tst_cardlink::missingInterfaceFailsWithReason() {
    CardLink link(QString(), CardLink::SearchScope::only(QStringLiteral("upsnone0")));

    const SearchResult search = link.searchAll();
    QCOMPARE(search.interfaces, 1);
    QCOMPARE(search.reached, 0);
    QVERIFY(search.cards.isEmpty());
    QVERIFY(search.error.kind == LinkError::NoSuchInterface ||
            search.error.kind == LinkError::CaptureFailed);
    QVERIFY2(search.error.text.contains(QStringLiteral("upsnone0")), qPrintable(search.error.text));

    const CommandResult command =
        link.command(QStringLiteral("upsnone0"), {2, 0, 0, 0, 0, 1}, CMD_REBOOT, RecordBytes{});
    QVERIFY(!command.done);
    QCOMPARE(command.error.kind, LinkError::NoSuchInterface);
    // No interface at all: nothing is sent, and the reason says so.
    const CommandResult nowhere = link.command(QString(), {2, 0, 0, 0, 0, 1}, CMD_REBOOT, {});
    QVERIFY(!nowhere.done);
    QCOMPARE(nowhere.error.kind, LinkError::NoSuchInterface);
}

// The link closes the helper's channel as it goes and kills a helper that is still there
// after a grace period. The helper must not need the kill: a wrapper around it writes the
// helper's own exit status, which it only can when the helper ended before the kill.
void tst_cardlink::helperEndsOnItsOwnWithItsLink() {
    QTemporaryDir dir;
    const QString wrapper = dir.filePath(QStringLiteral("idevuva-capture"));
    const QString statusFile = dir.filePath(QStringLiteral("status"));
    {
        QFile file(wrapper);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("#!/bin/sh\n'%1'\necho $? > '%2'\n")
                       .arg(QStringLiteral(IDEVUVA_CAPTURE_PATH), statusFile)
                       .toUtf8());
    }
    QVERIFY(QFile::setPermissions(wrapper, QFileDevice::Permissions(0x7555)));

    std::optional<CardLink> link;
    link.emplace(wrapper);
    // Listing the interfaces starts the helper (it sends nothing).
    LinkError error;
    link->usableInterfaces(&error);
    QCOMPARE(error.kind, LinkError::None);
    const pid_t helper = link->helperPid();
    QVERIFY(helper > 0);
    QVERIFY(processExists(helper));
    link.reset();
    QVERIFY(!processExists(helper));
    QFile status(statusFile);
    QVERIFY2(status.open(QIODevice::ReadOnly), "the helper did not end before the link killed it");
    QCOMPARE(status.readAll().trimmed(), QByteArray("0"));
}

void tst_cardlink::keyTellsCardsApart() {
    const MacAddress mac{0x02, 0x5A, 0xC3, 0x00, 0x00, 0x01};
    FoundCard onFirst{std::make_shared<CardRecord>(), QStringLiteral("eth0")};
    onFirst.record->setMac(mac);
    FoundCard onSecond{std::make_shared<CardRecord>(*onFirst.record), QStringLiteral("eth1")};
    QCOMPARE(onFirst.key(), QStringLiteral("02:5A:C3:00:00:01%eth0"));
    QVERIFY(onFirst.key() != onSecond.key());
    QCOMPARE(FoundCard::keyOf(mac, QStringLiteral("eth1")), onSecond.key());
    QCOMPARE(FoundCard{}.key(), QString());
    // The protocol's key text, whatever the bytes and the name.
    const MacAddress letters{0xAB, 0xCD, 0xEF, 0x10, 0x9A, 0xFF};
    QCOMPARE(FoundCard::keyOf(letters, QStringLiteral("enp0s31f6")),
             QString::fromStdString(cardframe::cardKey(letters, "enp0s31f6")));
    QCOMPARE(FoundCard::keyOf(letters, QString()), QStringLiteral("AB:CD:EF:10:9A:FF%"));
}

void tst_cardlink::brokenHelperIsAClearError_data() {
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
    // A helper of the release before answers the first request (id 1) with its End.
    QTest::newRow("speaks another version")
        << QStringLiteral("#!/bin/sh\nprintf '\\%1\\004\\001\\000\\000\\000' >&0\nsleep 5\n")
               .arg(capture::PROTOCOL_VERSION - 1, 3, 8, QLatin1Char('0'))
        << 0755 << int(LinkError::HelperFailed)
        << QStringLiteral("capture helper: it speaks protocol version %1, this program version %2")
               .arg(capture::PROTOCOL_VERSION - 1)
               .arg(capture::PROTOCOL_VERSION);
    QTest::newRow("never answers")
        << "#!/bin/sh\nexec sleep 30\n"
        << 0755 << int(LinkError::HelperFailed) << "no end of the request in time";
}

void tst_cardlink::brokenHelperIsAClearError() {
    QFETCH(QString, script);
    QFETCH(int, mode);
    QFETCH(int, kind);
    QFETCH(QString, says);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("idevuva-capture"));
    // A helper that can run notes each start of it in a file of the test's.
    const QString starts = dir.filePath(QStringLiteral("starts"));
    const auto startsSoFar = [&] {
        QFile file(starts);
        return file.open(QIODevice::ReadOnly) ? file.readAll().count('\n') : 0;
    };
    const bool runs = mode == 0755;
    if (!script.isNull()) {
        QString text = script;
        if (runs)
            text.insert(text.indexOf('\n') + 1, QStringLiteral("echo >>'%1'\n").arg(starts));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text.toUtf8());
        file.close();
        QVERIFY(
            QFile::setPermissions(path, QFileDevice::Permissions(mode == 0755 ? 0x7555 : 0x6444)));
    }
    CardLink link(path);
    // No interface can be listed, and the search says why.
    LinkError error;
    QVERIFY(link.usableInterfaces(&error).isEmpty());
    QCOMPARE(int(error.kind), kind);
    QVERIFY2(error.text.contains(says), qPrintable(error.text));
    QVERIFY(link.helperPid() <= 0);
    QCOMPARE(startsSoFar(), runs ? 1 : 0);
    const SearchResult search = link.searchAll();
    QVERIFY2(search.error.text.contains(says), qPrintable(search.error.text));
    QCOMPARE(search.reached, 0);
    QCOMPARE(int(search.error.kind), kind);
    QCOMPARE(startsSoFar(), runs ? 2 : 0);
    // A command is refused the same way, and a helper is tried afresh for it.
    const CommandResult command =
        link.command(QStringLiteral("upsnone0"), {2, 0, 0, 0, 0, 1}, CMD_REBOOT, RecordBytes{});
    QVERIFY(!command.done);
    QCOMPARE(int(command.error.kind), kind);
    QVERIFY(link.helperPid() <= 0);
    QCOMPARE(startsSoFar(), runs ? 3 : 0);
}

void tst_cardlink::helperIsLookedForBesideTheProgramThenInstalled_data() {
    // Paths below a scratch folder: a program in bin/, an installation's libexec, and a
    // build tree's helper (only test builds know one).
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QString>("buildTree");
    QTest::addColumn<QString>("found");
    QTest::addColumn<QStringList>("searched");

    const QString beside = QStringLiteral("bin/idevuva-capture");
    const QString installed = QStringLiteral("libexec/idevuva/idevuva-capture");
    const QString built = QStringLiteral("build/app/idevuva-capture");
    QTest::newRow("beside the program")
        << QStringList{beside} << QString() << beside << QStringList{beside, installed};
    QTest::newRow("installed") << QStringList{installed} << QString() << installed
                               << QStringList{beside, installed};
    QTest::newRow("beside the program comes first")
        << QStringList{beside, installed} << built << beside
        << QStringList{beside, installed, built};
    QTest::newRow("nowhere: a shipped program looks nowhere else")
        << QStringList{built} << QString() << QString() << QStringList{beside, installed};
    QTest::newRow("a test build's own helper comes last")
        << QStringList{built} << built << built << QStringList{beside, installed, built};
}

void tst_cardlink::helperIsLookedForBesideTheProgramThenInstalled() {
    QFETCH(QStringList, present);
    QFETCH(QString, buildTree);
    QFETCH(QString, found);
    QFETCH(QStringList, searched);

    QTemporaryDir dir;
    for (const QString &file : present) {
        QVERIFY(QDir(dir.path()).mkpath(QFileInfo(dir.filePath(file)).path()));
        QFile helper(dir.filePath(file));
        QVERIFY(helper.open(QIODevice::WriteOnly));
    }
    const CaptureHelper::Location location =
        CaptureHelper::locate(dir.filePath(QStringLiteral("bin")),
                              buildTree.isEmpty() ? QString() : dir.filePath(buildTree));
    QCOMPARE(location.path, found.isEmpty() ? QString() : dir.filePath(found));
    QStringList expected;
    for (const QString &file : searched)
        expected << dir.filePath(file);
    QCOMPARE(location.searched, expected);
}

void tst_cardlink::missingHelperSaysWhereItLooked() {
    // A program with no helper beside it and none installed: the failure names both
    // places, and a later start looks again.
    QTemporaryDir dir;
    const QString bin = dir.filePath(QStringLiteral("bin"));
    CaptureHelper helper(QString(), bin);
    capture::Request request;
    const CaptureHelper::Outcome outcome =
        helper.run(request, CaptureHelper::Clock::now(), [](const capture::Reply &) {});
    QCOMPARE(outcome.failure, CaptureHelper::Failure::Missing);
    QCOMPARE(outcome.text, QStringLiteral("no idevuva-capture at %1/idevuva-capture or %2")
                               .arg(bin, dir.filePath("libexec/idevuva/idevuva-capture")));

    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("libexec/idevuva")));
    QVERIFY(QFile::copy(QStringLiteral(IDEVUVA_CAPTURE_PATH),
                        dir.filePath(QStringLiteral("libexec/idevuva/idevuva-capture"))));
    QCOMPARE(
        helper.run(request, CaptureHelper::Clock::now(), [](const capture::Reply &) {}).failure,
        CaptureHelper::Failure::None);
}

void tst_cardlink::busyHelperIsItsOwnError_data() {
    QTest::addColumn<bool>("search"); // else a command
    QTest::addColumn<int>("helperKind");
    QTest::addColumn<int>("linkKind");
    QTest::newRow("command") << false << int(capture::ErrorKind::Busy) << int(LinkError::Busy);
    QTest::newRow("search of one interface")
        << true << int(capture::ErrorKind::Busy) << int(LinkError::Busy);
    // Every capture slot of the machine held: its own kind, not the pacing's.
    QTest::newRow("command, no free slot")
        << false << int(capture::ErrorKind::NoSlot) << int(LinkError::NoSlot);
    QTest::newRow("search, no free slot")
        << true << int(capture::ErrorKind::NoSlot) << int(LinkError::NoSlot);
}

void tst_cardlink::busyHelperIsItsOwnError() {
    QFETCH(bool, search);
    QFETCH(int, helperKind);
    QFETCH(int, linkKind);

    // The helper turned the first request away (it paces what it sends): nothing went
    // out, and the link says so with a kind of its own, not as a failed interface.
    QTemporaryDir dir;
    capture::Reply busy;
    busy.kind = capture::ReplyKind::Error;
    busy.id = 1;
    busy.interfaceName = "eth0";
    busy.error = capture::ErrorKind(helperKind);
    busy.text = "busy: more than 1000 commands in a second, nothing sent";
    capture::Reply end;
    end.id = 1;
    QStringList script{QStringLiteral("#!/bin/sh")};
    for (const capture::Reply &reply : {busy, end}) {
        const QString name = dir.filePath(QString::number(int(reply.kind)));
        QFile file(name);
        const std::vector<std::uint8_t> bytes = capture::encodeReply(reply);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(reinterpret_cast<const char *>(bytes.data()), qint64(bytes.size())),
                 qint64(bytes.size()));
        script << QStringLiteral("cat '%1' >&0").arg(name); // one message each
    }
    script << QStringLiteral("exec sleep 30");
    const QString path = dir.filePath(QStringLiteral("idevuva-capture"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(script.join(QLatin1Char('\n')).toUtf8() + '\n');
    file.close();
    QVERIFY(QFile::setPermissions(path, QFileDevice::Permissions(0x7555)));

    CardLink link(path);
    LinkError error;
    if (search) {
        const SearchResult result = link.searchAll(QStringLiteral("eth0"));
        QCOMPARE(result.reached, 0);
        error = result.error;
    } else {
        const CommandResult result =
            link.command(QStringLiteral("eth0"), {2, 0, 0, 0, 0, 1}, CMD_REBOOT, RecordBytes{});
        QVERIFY(!result.done);
        error = result.error;
    }
    QCOMPARE(int(error.kind), linkKind);
    QVERIFY2(error.text.startsWith(QStringLiteral("eth0: busy")), qPrintable(error.text));
}

void tst_cardlink::searchIsOneDiscovery_data() {
    QTest::addColumn<QVector<capture::Reply>>("answer"); // to a discovery of every interface
    QTest::addColumn<int>("interfaces");
    QTest::addColumn<int>("reached");
    QTest::addColumn<int>("kind");

    capture::Reply busy;
    busy.kind = capture::ReplyKind::Error;
    busy.id = 1;
    busy.interfaceName = "up0b";
    busy.error = capture::ErrorKind::Busy;
    busy.text = "busy: nothing sent";
    capture::Reply gone = busy;
    gone.error = capture::ErrorKind::InterfaceGone;
    gone.text = "read failed";
    QTest::newRow("one interface")
        << QVector<capture::Reply>{interfaceReply("up0a", 1)} << 1 << 1 << int(LinkError::None);
    QTest::newRow("two, one busy")
        << QVector<capture::Reply>{interfaceReply("up0a", 1), interfaceReply("up0b", 2), busy} << 2
        << 1 << int(LinkError::Busy);
    QTest::newRow("two, one gone after sending")
        << QVector<capture::Reply>{interfaceReply("up0a", 1), interfaceReply("up0b", 2), gone} << 2
        << 2 << int(LinkError::InterfaceGone);
    QTest::newRow("no usable interface")
        << QVector<capture::Reply>{} << 0 << 0 << int(LinkError::None);
}

// A search is one request: a discovery of every interface, whose answer names the
// interfaces. A stand-in helper answers only that first request; any other first
// request gets an empty answer, and a second request none at all.
void tst_cardlink::searchIsOneDiscovery() {
    QFETCH(QVector<capture::Reply>, answer);
    QFETCH(int, interfaces);
    QFETCH(int, reached);
    QFETCH(int, kind);

    capture::Request discovery;
    discovery.kind = capture::RequestKind::Discover;
    discovery.id = 1;
    const std::vector<std::uint8_t> expected = capture::encodeRequest(discovery);
    QString header; // the request's first 7 bytes (header and name length) as od prints them
    for (std::size_t i = 0; i < 7; ++i)
        header += QLatin1Char(' ') + QString::number(expected[i]);
    QString script = QStringLiteral("#!/bin/sh\n"
                                    "got=$(dd bs=512 count=1 2>/dev/null | od -An -tu1 -N7 | "
                                    "tr -s ' ')\n"
                                    "if [ \"$got\" = \"%1\" ]; then :\n")
                         .arg(header);
    for (const capture::Reply &reply : answer)
        script += sendLine(capture::encodeReply(reply));
    capture::Reply end; // the End of request 1
    end.id = 1;
    script += QStringLiteral("fi\n") + sendLine(capture::encodeReply(end)) +
              QStringLiteral("exec sleep 10\n");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("idevuva-capture"));
    QVERIFY(writeStandIn(path, script));

    for (const bool blocking : {true, false}) {
        CardLink link(path);
        std::optional<SearchResult> result;
        QObject context;
        if (blocking)
            result = link.searchAll(QString(), std::chrono::milliseconds(200));
        else
            link.searchAllAsync(
                &context, [](const FoundCard &) {},
                [&result](const SearchResult &searched) { result = searched; },
                std::chrono::milliseconds(200));
        QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 5000);
        QVERIFY2(result->error.kind != LinkError::HelperFailed, qPrintable(result->error.text));
        QCOMPARE(result->interfaces, interfaces);
        QCOMPARE(result->reached, reached);
        QCOMPARE(int(result->error.kind), kind);
        QVERIFY(result->cards.isEmpty());
    }
}

void tst_cardlink::searchAsksForTheLinksWindow_data() {
    QTest::addColumn<int>("linkWindowMs"); // 0: the link's window left alone
    QTest::addColumn<int>("askedMs");      // 0: the search asks for none
    QTest::addColumn<int>("deadlineMs");   // what the helper is asked to wait

    QTest::newRow("the program's window") << 0 << 0 << 2500;
    QTest::newRow("the link's own") << 300 << 0 << 300;
    QTest::newRow("a search's own beats the link's") << 300 << 1200 << 1200;
    QTest::newRow("the link's kept within the helper's bound") << 20000 << 0 << 10000;
}

// A search given no window waits the link's: the deadline in the request the helper gets.
// A stand-in helper keeps the first request and ends it at once.
void tst_cardlink::searchAsksForTheLinksWindow() {
    QFETCH(int, linkWindowMs);
    QFETCH(int, askedMs);
    QFETCH(int, deadlineMs);

    QTemporaryDir dir;
    const QString kept = dir.filePath(QStringLiteral("request"));
    capture::Reply end;
    end.id = 1;
    const QString script = QStringLiteral("#!/bin/sh\n"
                                          "dd bs=512 count=1 of='%1' 2>/dev/null\n")
                               .arg(kept) +
                           sendLine(capture::encodeReply(end)) + QStringLiteral("exec sleep 10\n");
    const QString path = dir.filePath(QStringLiteral("idevuva-capture"));
    QVERIFY(writeStandIn(path, script));

    for (const bool blocking : {true, false}) {
        QFile::remove(kept);
        CardLink link(path);
        if (linkWindowMs > 0)
            link.setSearchWindow(std::chrono::milliseconds(linkWindowMs));
        QCOMPARE(int(link.searchWindow().count()),
                 linkWindowMs > 0 ? std::min(linkWindowMs, capture::MAX_DEADLINE_MS) : 2500);
        std::optional<std::chrono::milliseconds> asked;
        if (askedMs > 0)
            asked = std::chrono::milliseconds(askedMs);
        std::optional<SearchResult> result;
        QObject context;
        if (blocking)
            result = link.searchAll(QString(), asked);
        else
            link.searchAllAsync(
                &context, [](const FoundCard &) {},
                [&result](const SearchResult &searched) { result = searched; }, asked);
        QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 15000);
        QFile request(kept);
        QVERIFY2(request.open(QIODevice::ReadOnly), blocking ? "blocking" : "non-blocking");
        const QByteArray bytes = request.readAll();
        std::string why;
        const std::optional<capture::Request> decoded =
            capture::decodeRequest(reinterpret_cast<const std::uint8_t *>(bytes.constData()),
                                   std::size_t(bytes.size()), &why);
        QVERIFY2(decoded.has_value(), why.c_str());
        QCOMPARE(int(decoded->kind), int(capture::RequestKind::Discover));
        QCOMPARE(int(decoded->deadlineMs), deadlineMs);
    }
}

QTEST_GUILESS_MAIN(tst_cardlink)
#include "tst_cardlink.moc"
