// The capture helper on a simulated segment with two pairs, driven as the program
// drives it: a socket pair, the helper started on it with no environment, requests
// and their replies through the shared codec. Runs inside the host namespace of
// tools/segment.sh (--second-pair).

#include "captureprotocol.h"
#include "cardrecord.h"
#include "commandtable.h"
#include "pacing.h"
#include "simulatedcards.h"

#include <QtTest>

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <linux/if_packet.h>
#include <linux/landlock.h>
#include <linux/vm_sockets.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

using namespace capture;

namespace {

const QString CARD_A = QStringLiteral("serial=CARD-A mac=02:5A:C3:90:00:0A");
const QString CARD_B = QStringLiteral("serial=CARD-B mac=02:5A:C3:90:00:0B");
const MacAddress MAC_A{0x02, 0x5A, 0xC3, 0x90, 0x00, 0x0A};
const MacAddress NEW_MAC_A{0x02, 0x5A, 0xC3, 0x90, 0x00, 0x1A};
constexpr int EXIT_WAIT_MS = 1000; // the helper is gone within a second of its program

char HELPER_PATH[] = CAPTURE_HELPER;
char *const HELPER_ARGV[] = {HELPER_PATH, nullptr};

QString env(const char *name) {
    return QProcessEnvironment::systemEnvironment().value(QString::fromLatin1(name));
}

QString text(const MacAddress &mac) {
    return CardRecord::macToText(mac);
}

QString text(const std::string &bytes) {
    return QString::fromStdString(bytes);
}

MacAddress macOf(const QString &interface) {
    QFile file(QStringLiteral("/sys/class/net/%1/address").arg(interface));
    file.open(QIODevice::ReadOnly);
    const QByteArray hex = QByteArray::fromHex(file.readAll().trimmed().replace(':', ""));
    MacAddress mac{};
    if (hex.size() == 6)
        std::copy(hex.begin(), hex.end(), mac.begin());
    return mac;
}

QString linkOf(const QString &path) {
    char target[256] = {};
    const ssize_t length = ::readlink(path.toUtf8().constData(), target, sizeof target - 1);
    return length > 0 ? QString::fromUtf8(target, int(length)) : QString();
}

bool runIp(const QStringList &arguments) {
    return QProcess::execute(QStringLiteral("ip"), arguments) == 0;
}

constexpr uid_t NOBODY = 65534;

// In the child of a fork: the helper on `channel`, as the program starts it (with no
// environment, unless a test gives one); as user nobody (no capabilities) when
// `unprivileged`; with at most `descriptors` open files when not 0.
[[noreturn]] void execHelper(int channel, bool unprivileged = false,
                             const QByteArrayList &environment = {}, rlim_t descriptors = 0) {
    const rlimit files{descriptors, descriptors};
    if (descriptors != 0 && ::setrlimit(RLIMIT_NOFILE, &files) != 0)
        ::_exit(124);
    std::vector<char *> envp;
    for (const QByteArray &entry : environment)
        envp.push_back(const_cast<char *>(entry.constData()));
    envp.push_back(nullptr);
    if (unprivileged && (::setgroups(0, nullptr) != 0 || ::setresgid(NOBODY, NOBODY, NOBODY) != 0 ||
                         ::setresuid(NOBODY, NOBODY, NOBODY) != 0))
        ::_exit(126);
    if (channel != 0 && ::dup2(channel, 0) != 0)
        ::_exit(125);
    ::execve(HELPER_PATH, HELPER_ARGV, envp.data());
    ::_exit(127);
}

// The helper started on `channel` (any descriptor, or -1 for none at all), for a test
// of what it does at its start: its wait status, or nothing when it did not end within
// `ms`.
std::optional<int> startAndWait(int channel, int ms, const QByteArrayList &environment = {}) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (channel < 0)
            ::close(0);
        execHelper(channel < 0 ? 0 : channel, false, environment);
    }
    if (pid < 0)
        return std::nullopt;
    const int pidfd = int(::syscall(SYS_pidfd_open, pid, 0));
    pollfd fd{pidfd, POLLIN, 0};
    const bool ended = pidfd >= 0 && ::poll(&fd, 1, ms) == 1;
    if (!ended)
        ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (pidfd >= 0)
        ::close(pidfd);
    return ended ? std::optional<int>(status) : std::nullopt;
}

// The fields of /proc/PID/status, by name.
QMap<QString, QString> processStatus(pid_t pid) {
    QFile file(QStringLiteral("/proc/%1/status").arg(pid));
    QMap<QString, QString> fields;
    if (!file.open(QIODevice::ReadOnly))
        return fields;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const int colon = line.indexOf(':');
        if (colon > 0)
            fields.insert(QString::fromLatin1(line.left(colon)),
                          QString::fromLatin1(line.mid(colon + 1).trimmed()));
    }
    return fields;
}

// Whether the helper restricts its files here: a build with its sandbox's filter, on a
// kernel with Landlock.
bool restrictsFiles() {
    return CAPTURE_FILTER &&
           ::syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION) > 0;
}

int openPidfd(pid_t pid) {
    return int(::syscall(SYS_pidfd_open, pid, 0));
}

// Waits for the process behind `pidfd` to end, then reaps it (the test is the
// subreaper of every helper it starts). Its wait status, or nothing after `ms`.
std::optional<int> waitExit(int pidfd, pid_t pid, int ms) {
    pollfd fd{pidfd, POLLIN, 0};
    if (::poll(&fd, 1, ms) != 1)
        return std::nullopt;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}

bool endedAsAnOrphanShould(int status) {
    return (WIFEXITED(status) && WEXITSTATUS(status) == 0) ||
           (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
}

// The program's side of the channel, reduced to what the tests need.
class HelperClient {
public:
    explicit HelperClient(bool unprivileged = false, const QByteArrayList &environment = {},
                          rlim_t descriptors = 0) {
        int ends[2];
        if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0)
            execHelper(ends[1], unprivileged, environment, descriptors);
        ::close(ends[1]);
        m_fd = ends[0];
        if (m_pid > 0)
            m_pidfd = openPidfd(m_pid);
    }
    ~HelperClient() {
        closeChannel();
        if (m_pid > 0 && !waitForExit(3000)) {
            ::kill(m_pid, SIGKILL);
            waitForExit(3000);
        }
        if (m_pidfd >= 0)
            ::close(m_pidfd);
    }
    HelperClient(const HelperClient &) = delete;
    HelperClient &operator=(const HelperClient &) = delete;

    bool started() const { return m_fd >= 0 && m_pid > 0 && m_pidfd >= 0; }
    pid_t pid() const { return m_pid; }
    const QString &error() const { return m_error; }

    bool sendRaw(const QByteArray &message) {
        return ::send(m_fd, message.constData(), std::size_t(message.size()), MSG_NOSIGNAL) ==
               message.size();
    }
    bool send(const Request &request) {
        const std::vector<std::uint8_t> bytes = encodeRequest(request);
        return sendRaw(QByteArray(reinterpret_cast<const char *>(bytes.data()), int(bytes.size())));
    }

    // The next reply, or nothing after `ms` (see error()).
    std::optional<Reply> next(int ms) {
        pollfd fd{m_fd, POLLIN, 0};
        if (::poll(&fd, 1, ms) != 1) {
            m_error = QStringLiteral("no reply within %1 ms").arg(ms);
            return std::nullopt;
        }
        std::uint8_t buffer[MAX_MESSAGE + 1];
        const ssize_t size = ::recv(m_fd, buffer, sizeof buffer, 0);
        std::string why = "the channel closed";
        std::optional<Reply> reply =
            size > 0 ? decodeReply(buffer, std::size_t(size), &why) : std::nullopt;
        if (!reply)
            m_error = text(why);
        return reply;
    }

    // Every reply up to and including End; the list stops early (without End) when
    // a reply does not come within `ms` or carries another id.
    std::vector<Reply> until(std::uint32_t id, int ms = 15000) {
        std::vector<Reply> replies;
        while (std::optional<Reply> reply = next(ms)) {
            replies.push_back(*reply);
            if (reply->id != id) {
                m_error =
                    QStringLiteral("reply for request %1 during request %2").arg(reply->id).arg(id);
                break;
            }
            if (reply->kind == ReplyKind::End)
                break;
        }
        return replies;
    }

    std::vector<Reply> exchange(const Request &request, int ms = 15000) {
        return send(request) ? until(request.id, ms) : std::vector<Reply>{};
    }

    // Every request sent as fast as the channel takes them, while the replies are read:
    // all replies, up to the End of the last request (or fewer, see error()).
    std::vector<Reply> pipeline(const std::vector<Request> &requests, int ms = 15000) {
        std::vector<Reply> replies;
        std::size_t sent = 0;
        std::size_t ended = 0;
        while (ended < requests.size()) {
            pollfd fd{m_fd, short(POLLIN | (sent < requests.size() ? POLLOUT : 0)), 0};
            if (::poll(&fd, 1, ms) != 1) {
                m_error = QStringLiteral("no reply within %1 ms").arg(ms);
                break;
            }
            if ((fd.revents & POLLOUT) != 0 && !send(requests[sent++]))
                break;
            if ((fd.revents & POLLIN) == 0)
                continue;
            const std::optional<Reply> reply = next(ms);
            if (!reply)
                break;
            replies.push_back(*reply);
            ended += reply->kind == ReplyKind::End ? 1 : 0;
        }
        return replies;
    }

    void closeChannel() {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }
    std::optional<int> waitForExit(int ms) {
        const std::optional<int> status = waitExit(m_pidfd, m_pid, ms);
        if (status)
            m_pid = -1;
        return status;
    }

private:
    int m_fd = -1;
    pid_t m_pid = -1;
    int m_pidfd = -1;
    QString m_error;
};

bool endsWithEnd(const std::vector<Reply> &replies) {
    return !replies.empty() && replies.back().kind == ReplyKind::End;
}

// "interface serial" for each frame reply, sorted: who answered on which interface.
QStringList cardsSeen(const std::vector<Reply> &replies) {
    QStringList seen;
    for (const Reply &reply : replies)
        if (reply.kind == ReplyKind::Frame)
            seen << text(reply.interfaceName) + ' ' + CardRecord(reply.record).serialNumber();
    seen.sort();
    return seen;
}

// "source code" for each frame reply, in arrival order.
QStringList answers(const std::vector<Reply> &replies) {
    QStringList seen;
    for (const Reply &reply : replies)
        if (reply.kind == ReplyKind::Frame)
            seen << text(reply.mac) + ' ' + QString::number(reply.record[recordfield::COMMAND]);
    return seen;
}

int busyReplies(const std::vector<Reply> &replies, ErrorKind kind = ErrorKind::Busy) {
    return int(std::count_if(replies.begin(), replies.end(), [&](const Reply &reply) {
        return reply.kind == ReplyKind::Error && reply.error == kind;
    }));
}

// The texts of the error replies, joined.
QString errorTexts(const std::vector<Reply> &replies) {
    QStringList said;
    for (const Reply &reply : replies)
        if (reply.kind == ReplyKind::Error)
            said << text(reply.text);
    return said.join(QStringLiteral(" | "));
}

QStringList errors(const std::vector<Reply> &replies) {
    QStringList seen;
    for (const Reply &reply : replies)
        if (reply.kind == ReplyKind::Error)
            seen << QStringLiteral("%1 %2").arg(text(reply.interfaceName)).arg(int(reply.error));
    return seen;
}

// "interface mac" for each interface a discovery's answer names, in order, each named
// before any frame or error of its own ("!" marks one named after them).
QStringList interfacesNamed(const std::vector<Reply> &replies) {
    QStringList named;
    QSet<QString> spoken; // interfaces whose frames or errors came already
    for (const Reply &reply : replies) {
        const QString name = text(reply.interfaceName);
        if (reply.kind == ReplyKind::Interface)
            named << (spoken.contains(name) ? "!" : "") + name + ' ' + text(reply.mac);
        else if (!name.isEmpty())
            spoken << name;
    }
    return named;
}

Request listRequest(std::uint32_t id) {
    Request request;
    request.id = id;
    return request;
}

Request discoverRequest(std::uint32_t id, const QString &interface, std::uint32_t deadlineMs) {
    Request request;
    request.kind = RequestKind::Discover;
    request.id = id;
    request.interfaceName = interface.toStdString();
    request.deadlineMs = deadlineMs;
    return request;
}

Request commandRequest(std::uint32_t id, std::uint8_t code, std::uint32_t deadlineMs) {
    Request request;
    request.kind = RequestKind::Command;
    request.id = id;
    request.interfaceName = SimulatedCards::hostInterface(1).toStdString();
    request.deadlineMs = deadlineMs;
    request.destination = MAC_A;
    request.code = code;
    if (code == CMD_WRITE_IDENTITY) {
        CardRecord identity;
        identity.setSerialNumber("90026");
        identity.setMac(NEW_MAC_A);
        request.record = identity.record();
    }
    request.record[recordfield::COMMAND] = code;
    return request;
}

// A raw socket of the test's own on a host end: it sees a card frame arrive at the
// same moment as the helper's capture does, and the card frames the host sends (which
// only a socket of every protocol is shown).
class FrameWatch {
public:
    explicit FrameWatch(const QString &interface)
        : m_fd(::socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, htons(ETH_P_ALL))) {
        sockaddr_ll address{};
        address.sll_family = AF_PACKET;
        address.sll_protocol = htons(ETH_P_ALL);
        address.sll_ifindex = int(if_nametoindex(interface.toUtf8().constData()));
        if (m_fd >= 0 &&
            ::bind(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~FrameWatch() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FrameWatch(const FrameWatch &) = delete;
    FrameWatch &operator=(const FrameWatch &) = delete;
    bool isOpen() const { return m_fd >= 0; }

    // Waits for a frame that came in from the wire.
    bool waitIncoming(int ms) { return wait(false, ms); }
    // Waits for a frame sent out of the interface (by this host).
    bool waitOutgoing(int ms) { return wait(true, ms); }

private:
    bool wait(bool outgoing, int ms) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                end - std::chrono::steady_clock::now());
            pollfd fd{m_fd, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&fd, 1, int(left.count())) != 1)
                return false;
            std::uint8_t frame[1600];
            sockaddr_ll from{};
            socklen_t length = sizeof from;
            const ssize_t size = ::recvfrom(m_fd, frame, sizeof frame, 0,
                                            reinterpret_cast<sockaddr *>(&from), &length);
            if (size >= CARD_HEADER_SIZE && frame[12] == std::uint8_t(CARD_ETHERTYPE >> 8) &&
                frame[13] == std::uint8_t(CARD_ETHERTYPE) &&
                (from.sll_pkttype == PACKET_OUTGOING) == outgoing)
                return true;
        }
    }

    int m_fd = -1;
};

// A directory of machine limits of the test's own, as the package makes /run/idevuva: a
// small tmpfs of its own (mounted in the test's own mount namespace, see initTestCase),
// `slotCount` slot files and an empty pacing state.
class LimitsDirectory {
public:
    LimitsDirectory() = default;
    ~LimitsDirectory() {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_directory.path()).constData(), MNT_DETACH);
    }
    LimitsDirectory(const LimitsDirectory &) = delete;
    LimitsDirectory &operator=(const LimitsDirectory &) = delete;

    bool isValid() const { return m_directory.isValid(); }
    QString path() const { return m_directory.path(); }
    QString filePath(const QString &name) const { return m_directory.filePath(name); }

    // `options` of the tmpfs ("": none, the directory stays on the file system of /tmp).
    bool make(int slotCount, const QByteArray &options = "size=256k,mode=0755") {
        const QByteArray path = QFile::encodeName(m_directory.path());
        if (!options.isEmpty()) {
            if (::mount("idevuva-test", path.constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                        options.constData()) != 0)
                return false;
            m_mounted = true;
        }
        for (int i = 0; i < slotCount; ++i) {
            QFile slot(QStringLiteral("%1/slot-%2").arg(m_directory.path()).arg(i));
            if (!slot.open(QIODevice::WriteOnly))
                return false;
        }
        QFile pacing(m_directory.filePath(QStringLiteral("pacing")));
        return pacing.open(QIODevice::WriteOnly);
    }

private:
    QTemporaryDir m_directory;
    bool m_mounted = false;
};

// Another host on the segment: sends one card frame out of the cards end of the first
// pair (from a child that joined the cards namespace), as the test gives it.
bool sendFromSegment(const MacAddress &destination, const MacAddress &source,
                     const RecordBytes &record) {
    const QByteArray ns = QByteArray("/run/netns/") + env("SEG_CARDS_NS").toUtf8();
    const QByteArray interface = env("SEG_CARDS_IF").toUtf8();
    FrameBytes frame{};
    std::copy(destination.begin(), destination.end(), frame.begin());
    std::copy(source.begin(), source.end(), frame.begin() + 6);
    frame[12] = std::uint8_t(CARD_ETHERTYPE >> 8);
    frame[13] = std::uint8_t(CARD_ETHERTYPE);
    std::copy(record.begin(), record.end(), frame.begin() + CARD_HEADER_SIZE);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int nsFd = ::open(ns.constData(), O_RDONLY | O_CLOEXEC);
        if (nsFd < 0 || ::setns(nsFd, CLONE_NEWNET) != 0)
            ::_exit(1);
        const int fd = ::socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, 0);
        sockaddr_ll address{};
        address.sll_family = AF_PACKET;
        address.sll_ifindex = int(if_nametoindex(interface.constData()));
        address.sll_halen = 6;
        std::copy(destination.begin(), destination.end(), address.sll_addr);
        const bool sent = fd >= 0 && ::sendto(fd, frame.data(), frame.size(), 0,
                                              reinterpret_cast<sockaddr *>(&address),
                                              sizeof address) == ssize_t(frame.size());
        ::_exit(sent ? 0 : 1);
    }
    int status = 0;
    return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

} // namespace

#define START_CARDS(name, lines, pair)                                                             \
    SimulatedCards name(lines, pair);                                                              \
    QVERIFY2(name.isReady(), qPrintable(name.error()))

// Tries of a pacing test before a machine too busy to keep its times fails it.
constexpr int MEASURE_ATTEMPTS = 3;

#define START_HELPER(name)                                                                         \
    HelperClient name;                                                                             \
    QVERIFY(name.started())

class tst_capturehelper : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void startsWithNothingInherited_data();
    void startsWithNothingInherited();
    void listsBothHostEnds();
    void discovery_data();
    void discovery();
    void command_data();
    void command();
    void othersTrafficIsNotPassedOn_data();
    void othersTrafficIsNotPassedOn();
    void capturesAreNotPromiscuous();
    void framesBeforeTheRequestAreNotItsReplies_data();
    void framesBeforeTheRequestAreNotItsReplies();
    void malformedRequest_data();
    void malformedRequest();
    void closedChannelEndsHelper_data();
    void closedChannelEndsHelper();
    void killedProgramTakesHelperAlong_data();
    void killedProgramTakesHelperAlong();
    void interfaceGoneAndBack_data();
    void interfaceGoneAndBack();
    void withoutPrivileges();
    void channelMustBeItsSocketPair_data();
    void channelMustBeItsSocketPair();
    void captureThatIsNotEthernet();
    void sandboxed_data();
    void sandboxed();
    void filterRefuses_data();
    void filterRefuses();
    void interfacesListedAfterTheCachesAreDropped();
    void pacing_data();
    void pacing();
    void machinePacing_data();
    void machinePacing();
    void machineSlots();
    void lockedLimitsAreNotWaitedFor_data();
    void lockedLimitsAreNotWaitedFor();
    void pacingStateWrittenByHand_data();
    void pacingStateWrittenByHand();
    void unusableLimitsEndTheHelper_data();
    void unusableLimitsEndTheHelper();
    void captureBufferIsBounded();
};

void tst_capturehelper::initTestCase() {
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    QVERIFY2(SimulatedCards::segmentAvailable(), "run through tools/segment.sh");
    QVERIFY2(!SimulatedCards::hostInterface(2).isEmpty(),
             "needs the segment's second pair (--second-pair)");
    QVERIFY2(QFileInfo(QString::fromLatin1(HELPER_PATH)).isExecutable(), HELPER_PATH);
    // Helpers whose starter is killed come back to this process, which reaps them.
    QVERIFY(::prctl(PR_SET_CHILD_SUBREAPER, 1) == 0);
    // The small file systems of the machine's limits are mounted where only this test
    // (and the helpers it starts) sees them, and go with it.
    QVERIFY(::unshare(CLONE_NEWNS) == 0);
    QVERIFY(::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0);
}

void tst_capturehelper::startsWithNothingInherited_data() {
    QTest::addColumn<bool>("limits"); // a directory of machine limits of the test's own
    QTest::newRow("no directory of limits") << false;
    QTest::newRow("with the machine's limits") << true;
}

void tst_capturehelper::startsWithNothingInherited() {
    QFETCH(bool, limits);
    LimitsDirectory directory;
    QVERIFY(directory.isValid());
    QByteArrayList environment;
    if (limits) {
        QVERIFY(directory.make(2));
        environment << "IDEVUVA_LIMITS_DIR=" + directory.path().toUtf8();
    }
    // A descriptor without close-on-exec, as a careless program might leak one.
    QTemporaryFile leaked;
    QVERIFY(leaked.open());
    const int leak = ::dup(leaked.handle());
    HelperClient helper(false, environment);
    QVERIFY(helper.started());
    ::close(leak);
    // Once it answers, its start-up is done.
    QVERIFY2(endsWithEnd(helper.exchange(listRequest(1))), qPrintable(helper.error()));

    const QString proc = QStringLiteral("/proc/%1/").arg(helper.pid());
    QFile startedWith(proc + "environ"); // what it was started with; it keeps none of it
    QVERIFY(startedWith.open(QIODevice::ReadOnly));
    QCOMPARE(startedWith.readAll(), limits ? environment[0] + '\0' : QByteArray());
    QStringList descriptors =
        QDir(proc + "fd").entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
    descriptors.sort();
    // Beyond the channel and /dev/null, only the files of the limits, and the folder of
    // its network's facts that its file rules need open (see capture/sandbox.cpp): its own.
    QStringList expected{"0", "1", "2"};
    if (limits)
        expected << "3"
                 << "4"
                 << "5";
    if (restrictsFiles()) {
        const QString netFolder = descriptors.value(expected.size());
        QCOMPARE(linkOf(proc + "fd/" + netFolder), proc + "net");
        expected << netFolder;
    }
    QCOMPARE(descriptors, expected);
    QVERIFY2(linkOf(proc + "fd/0").startsWith("socket:"), qPrintable(linkOf(proc + "fd/0")));
    QCOMPARE(linkOf(proc + "fd/1"), QStringLiteral("/dev/null"));
    QCOMPARE(linkOf(proc + "fd/2"), QStringLiteral("/dev/null"));
    if (limits) {
        QCOMPARE(linkOf(proc + "fd/3"), directory.filePath("slot-0"));
        QCOMPARE(linkOf(proc + "fd/4"), directory.filePath("slot-1"));
        QCOMPARE(linkOf(proc + "fd/5"), directory.filePath("pacing"));
    }
}

void tst_capturehelper::listsBothHostEnds() {
    START_HELPER(helper);
    const std::vector<Reply> replies = helper.exchange(listRequest(77));
    QVERIFY2(endsWithEnd(replies), qPrintable(helper.error()));
    QStringList listed;
    for (const Reply &reply : replies) {
        QCOMPARE(reply.id, 77u);
        if (reply.kind == ReplyKind::Interface)
            listed << text(reply.interfaceName) + ' ' + text(reply.mac);
    }
    listed.sort();
    QStringList expected;
    for (const int pair : {1, 2}) {
        const QString name = SimulatedCards::hostInterface(pair);
        expected << name + ' ' + text(macOf(name));
    }
    expected.sort();
    // The loopback interface is in this namespace too, and is not usable.
    QCOMPARE(listed, expected);
    QCOMPARE(int(replies.size()), 3);
}

void tst_capturehelper::discovery_data() {
    QTest::addColumn<int>("pair"); // 0: every interface
    QTest::addColumn<QStringList>("seen");
    QTest::addColumn<QList<int>>("asked"); // pairs whose cards received the request

    const QString one = SimulatedCards::hostInterface(1);
    const QString two = SimulatedCards::hostInterface(2);
    QTest::newRow("every interface")
        << 0 << QStringList{one + " CARD-A", two + " CARD-B", two + " CARD-B"} << QList<int>{1, 2};
    QTest::newRow("first pair only") << 1 << QStringList{one + " CARD-A"} << QList<int>{1};
    QTest::newRow("second pair only")
        << 2 << QStringList{two + " CARD-B", two + " CARD-B"} << QList<int>{2};
}

void tst_capturehelper::discovery() {
    QFETCH(int, pair);
    QFETCH(QStringList, seen);
    QFETCH(QList<int>, asked);

    // Card B answers twice: every reply counts. Codes other than 1 and frames of
    // other sizes are no discovery replies.
    START_CARDS(first, QStringList{CARD_A + " noise=177,179,c0,c3,c4"}, 1);
    START_CARDS(second, QStringList{CARD_B + " discovery=twice"}, 2);
    START_HELPER(helper);
    constexpr std::uint32_t DEADLINE_MS = 1500;
    const auto sent = std::chrono::steady_clock::now();
    const std::vector<Reply> replies = helper.exchange(discoverRequest(
        5, pair == 0 ? QString() : SimulatedCards::hostInterface(pair), DEADLINE_MS));
    const auto elapsed = std::chrono::steady_clock::now() - sent;
    QVERIFY2(endsWithEnd(replies), qPrintable(helper.error()));
    QCOMPARE(errors(replies), QStringList());
    seen.sort();
    QCOMPARE(cardsSeen(replies), seen);
    for (const Reply &reply : replies)
        if (reply.kind == ReplyKind::Frame)
            QCOMPARE(reply.record[recordfield::COMMAND], std::uint8_t(CMD_DISCOVER_REPLY));
    // Replies are collected until the deadline, counted from the request going out.
    QVERIFY(elapsed >= std::chrono::milliseconds(DEADLINE_MS));
    // The answer names each interface the discovery went out on, before its replies.
    QStringList named;
    for (const int cards : asked)
        named << SimulatedCards::hostInterface(cards) + ' ' +
                     text(macOf(SimulatedCards::hostInterface(cards)));
    QCOMPARE(interfacesNamed(replies), named);

    for (const int cards : {1, 2}) {
        const QList<ReceivedFrame> frames = (cards == 1 ? first : second).received();
        QCOMPARE(frames.size(), asked.contains(cards) ? 1 : 0);
        if (frames.isEmpty())
            continue;
        QCOMPARE(frames[0].length, CARD_FRAME_SIZE);
        QCOMPARE(frames[0].destination, QStringLiteral("FF:FF:FF:FF:FF:FF"));
        QCOMPARE(frames[0].source, text(macOf(SimulatedCards::hostInterface(cards))));
        QCOMPARE(frames[0].payload, QByteArray(CARD_RECORD_SIZE, '\0'));
    }
}

void tst_capturehelper::command_data() {
    QTest::addColumn<QStringList>("cards");
    QTest::addColumn<int>("code");
    QTest::addColumn<QStringList>("reported");

    const QString a = text(MAC_A) + ' ';
    const QString meddler = QStringLiteral("serial=NEIGHBOUR mac=02:5A:C3:90:00:0C meddle=");
    QTest::newRow("settings") << QStringList{CARD_A} << int(CMD_SET_NETWORK)
                              << QStringList{a + "3"};
    QTest::newRow("reboot") << QStringList{CARD_A} << int(CMD_REBOOT) << QStringList{a + "3"};
    QTest::newRow("factory reset answers 7")
        << QStringList{CARD_A} << int(CMD_FACTORY_RESET) << QStringList{a + "7"};
    QTest::newRow("identity, answered from the new address")
        << QStringList{CARD_A} << int(CMD_WRITE_IDENTITY) << QStringList{text(NEW_MAC_A) + " 3"};
    QTest::newRow("refused") << QStringList{CARD_A + " reply=refuse"} << int(CMD_REBOOT)
                             << QStringList{a + "4"};
    // How a card addresses its answers is its own affair: to the requester or to all.
    QTest::newRow("settings, answered to broadcast")
        << QStringList{CARD_A + " answer_to=broadcast"} << int(CMD_SET_NETWORK)
        << QStringList{a + "3"};
    QTest::newRow("identity, answered to broadcast from the new address")
        << QStringList{CARD_A + " answer_to=broadcast"} << int(CMD_WRITE_IDENTITY)
        << QStringList{text(NEW_MAC_A) + " 3"};
    QTest::newRow("the card's other frames come first, to broadcast")
        << QStringList{CARD_A + " answer_to=broadcast noise=c1,c2"} << int(CMD_REBOOT)
        << QStringList{a + "1", a + "2", a + "3"};
    QTest::newRow("the card's other frames come first")
        << QStringList{CARD_A + " noise=c1,177,c2"} << int(CMD_REBOOT)
        << QStringList{a + "1", a + "2", a + "3"};
    for (const commandtable::CommandInfo &row : commandtable::COMMANDS) {
        if (row.answerer == commandtable::Answerer::AnyCard)
            continue; // every unicast command of the table
        const int code = row.code;
        const QString answer =
            code == CMD_WRITE_IDENTITY ? text(NEW_MAC_A) + " 3" : a + (code == 7 ? "7" : "3");
        QTest::addRow("code %d: a neighbour answers first, the card's answer counts", code)
            << QStringList{CARD_A + " delay_ms=300", meddler + "7"} << code << QStringList{answer};
        QTest::addRow("code %d: only a neighbour answers", code)
            << QStringList{CARD_A + " reply=silent", meddler + "3"} << code << QStringList{};
    }
}

void tst_capturehelper::command() {
    QFETCH(QStringList, cards);
    QFETCH(int, code);
    QFETCH(QStringList, reported);

    START_CARDS(sim, cards, 1);
    START_HELPER(helper);
    const Request request = commandRequest(0x1000 + std::uint32_t(code), std::uint8_t(code), 1200);
    const std::vector<Reply> replies = helper.exchange(request);
    QVERIFY2(endsWithEnd(replies), qPrintable(helper.error()));
    QCOMPARE(errors(replies), QStringList());
    QCOMPARE(answers(replies), reported);
    for (const Reply &reply : replies)
        if (reply.kind == ReplyKind::Frame)
            QCOMPARE(text(reply.interfaceName), SimulatedCards::hostInterface(1));

    // The frame on the wire is the helper's own: to the card, from the interface.
    const QList<ReceivedFrame> frames = sim.received();
    QVERIFY(!frames.isEmpty());
    QCOMPARE(frames[0].length, CARD_FRAME_SIZE);
    QCOMPARE(frames[0].destination, text(MAC_A));
    QCOMPARE(frames[0].source, text(macOf(SimulatedCards::hostInterface(1))));
    QCOMPARE(frames[0].payload,
             QByteArray(reinterpret_cast<const char *>(request.record.data()), CARD_RECORD_SIZE));
}

void tst_capturehelper::othersTrafficIsNotPassedOn_data() {
    QTest::addColumn<bool>("discovery");    // the request: a discovery, or a command
    QTest::addColumn<QString>("commandTo"); // the command's destination: card or other
    QTest::addColumn<QString>("frameTo");   // the frame on the segment: other, host, broadcast
    QTest::addColumn<QString>("frameFrom"); // card or other
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("passedOn");

    // Another workstation on the segment sets a card up (with its card user and
    // password), and the card answers it. A member who sends a command to that
    // workstation's address, or searches, must not be shown either frame.
    QTest::newRow("another host's settings, while a command goes to that host")
        << false << "other"
        << "card"
        << "other" << int(CMD_SET_NETWORK) << false;
    QTest::newRow("a card's answer to another host") << false << "card"
                                                     << "other"
                                                     << "card" << int(REPLY_DONE) << false;
    QTest::newRow("a card's discovery reply to another host")
        << true << ""
        << "other"
        << "card" << int(CMD_DISCOVER_REPLY) << false;
    // Frames to this host or to all are the program's.
    QTest::newRow("a card's answer to this host") << false << "card"
                                                  << "host"
                                                  << "card" << int(REPLY_DONE) << true;
    QTest::newRow("a card's answer to broadcast") << false << "card"
                                                  << "broadcast"
                                                  << "card" << int(REPLY_DONE) << true;
    QTest::newRow("a card's discovery reply to broadcast")
        << true << ""
        << "broadcast"
        << "card" << int(CMD_DISCOVER_REPLY) << true;
}

void tst_capturehelper::othersTrafficIsNotPassedOn() {
    QFETCH(bool, discovery);
    QFETCH(QString, commandTo);
    QFETCH(QString, frameTo);
    QFETCH(QString, frameFrom);
    QFETCH(int, code);
    QFETCH(bool, passedOn);

    const MacAddress other{0x02, 0x5A, 0xC3, 0x90, 0x00, 0xEE};
    const MacAddress host = macOf(SimulatedCards::hostInterface(1));
    const MacAddress broadcast{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    const auto address = [&](const QString &who) {
        return who == "card"        ? MAC_A
               : who == "host"      ? host
               : who == "broadcast" ? broadcast
                                    : other;
    };
    CardRecord record;
    record.setSerialNumber("CARD-A");
    record.setMac(MAC_A);
    record.setCommand(std::uint8_t(code));
    RecordBytes bytes = record.record();
    const QByteArray user = "operator", password = "s3cret-of-another-host";
    std::copy(user.begin(), user.end(), bytes.begin() + recordfield::USER);
    std::copy(password.begin(), password.end(), bytes.begin() + recordfield::PASSWORD);

    FrameWatch watch(SimulatedCards::hostInterface(1));
    QVERIFY(watch.isOpen());
    START_HELPER(helper);
    Request request = discovery ? discoverRequest(1, SimulatedCards::hostInterface(1), 1500)
                                : commandRequest(1, CMD_REBOOT, 1500);
    if (!discovery)
        request.destination = address(commandTo);
    QVERIFY(helper.send(request));
    // The helper's capture is open once its own frame is out; then the other frame comes.
    QVERIFY2(watch.waitOutgoing(5000), "the helper's frame did not go out");
    QVERIFY(sendFromSegment(address(frameTo), address(frameFrom), bytes));
    QVERIFY2(watch.waitIncoming(1000), "the frame did not reach the host end");
    // A frame not passed on came while the request ran: its End is not in yet (else
    // the row would prove nothing). A command's answer passed on ends it at once.
    std::vector<Reply> replies;
    while (std::optional<Reply> early = helper.next(0)) {
        QVERIFY2(passedOn || early->kind != ReplyKind::End,
                 "the frame came after the request's end");
        replies.push_back(*early);
    }
    for (const Reply &reply : helper.until(1))
        replies.push_back(reply);
    QVERIFY2(endsWithEnd(replies), qPrintable(helper.error()));
    QCOMPARE(errors(replies), QStringList());
    const QStringList expected{text(address(frameFrom)) + ' ' + QString::number(code)};
    QCOMPARE(answers(replies), passedOn ? expected : QStringList());
}

void tst_capturehelper::capturesAreNotPromiscuous() {
    // The helper's captures see what is addressed to the host: the interface is not put
    // in promiscuous mode (its flags, while the captures are open).
    START_HELPER(helper);
    const std::vector<Reply> replies = helper.exchange(discoverRequest(1, QString(), 100));
    QVERIFY2(endsWithEnd(replies), qPrintable(helper.error()));
    QCOMPARE(errors(replies), QStringList());
    for (const int pair : {1, 2}) {
        QFile flags(
            QStringLiteral("/sys/class/net/%1/flags").arg(SimulatedCards::hostInterface(pair)));
        QVERIFY(flags.open(QIODevice::ReadOnly));
        bool ok = false;
        const uint value = flags.readAll().trimmed().toUInt(&ok, 16);
        QVERIFY(ok);
        QCOMPARE(value & uint(IFF_PROMISC), 0u);
    }
}

void tst_capturehelper::framesBeforeTheRequestAreNotItsReplies_data() {
    QTest::addColumn<bool>("discovery");
    QTest::newRow("discovery") << true;
    QTest::newRow("command") << false;
}

void tst_capturehelper::framesBeforeTheRequestAreNotItsReplies() {
    QFETCH(bool, discovery);

    // The card answers late: after the first request has ended, while the capture is
    // still open between requests.
    START_CARDS(sim, QStringList{CARD_A + " delay_ms=500"}, 1);
    FrameWatch watch(SimulatedCards::hostInterface(1));
    QVERIFY(watch.isOpen());
    START_HELPER(helper);
    const auto request = [&](std::uint32_t id) {
        return discovery ? discoverRequest(id, SimulatedCards::hostInterface(1), 200)
                         : commandRequest(id, CMD_REBOOT, 200);
    };
    const std::vector<Reply> first = helper.exchange(request(1));
    QVERIFY2(endsWithEnd(first), qPrintable(helper.error()));
    QCOMPARE(answers(first), QStringList());
    QCOMPARE(int(first.size()), discovery ? 2 : 1); // a discovery names its interface
    QVERIFY2(watch.waitIncoming(5000), "the late answer did not come");

    // The late answer waits in the capture; it is not the next request's answer (the
    // card's answer to that one comes after its deadline).
    const std::vector<Reply> second = helper.exchange(request(2));
    QVERIFY2(endsWithEnd(second), qPrintable(helper.error()));
    QCOMPARE(answers(second), QStringList());
    QCOMPARE(sim.received().size(), 2);
}

void tst_capturehelper::malformedRequest_data() {
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<uint>("id");
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("interface");

    const auto bytes = [](const Request &request) {
        const std::vector<std::uint8_t> message = encodeRequest(request);
        return QByteArray(reinterpret_cast<const char *>(message.data()), int(message.size()));
    };
    const QByteArray command = bytes(commandRequest(31, CMD_REBOOT, 500));
    const int bad = int(ErrorKind::BadRequest);
    QTest::newRow("shorter than a header") << command.left(5) << 0u << bad << QString();
    QTest::newRow("longer than a message")
        << command + QByteArray(400, 'x') << 31u << bad << QString();
    QTest::newRow("one byte more") << command + 'x' << 31u << bad << QString();
    QByteArray kind = command;
    kind[int(layout::KIND)] = 9;
    QTest::newRow("unknown kind") << kind << 31u << bad << QString();
    for (const int other : {PROTOCOL_VERSION - 1, PROTOCOL_VERSION + 1}) {
        QByteArray version = command;
        version[int(layout::VERSION)] = char(other);
        QTest::addRow("protocol version %d", other) << version << 31u << bad << QString();
    }
    QTest::newRow("command code 1")
        << bytes(commandRequest(32, CMD_DISCOVER_REPLY, 500)) << 32u << bad << QString();
    QTest::newRow("command code 3")
        << bytes(commandRequest(33, REPLY_DONE, 500)) << 33u << bad << QString();
    QTest::newRow("deadline 0") << bytes(commandRequest(34, CMD_REBOOT, 0)) << 34u << bad
                                << QString();
    QTest::newRow("deadline over the limit")
        << bytes(discoverRequest(35, "", 10001)) << 35u << bad << QString();
    QTest::newRow("name with a slash")
        << bytes(discoverRequest(36, "../x", 100)) << 36u << bad << QString();
    QTest::newRow("unknown interface") << bytes(discoverRequest(37, "nosuch0", 100)) << 37u
                                       << int(ErrorKind::NoSuchInterface) << "nosuch0";
    QTest::newRow("loopback is not usable")
        << bytes(discoverRequest(38, "lo", 100)) << 38u << int(ErrorKind::NoSuchInterface) << "lo";
    Request elsewhere = commandRequest(39, CMD_REBOOT, 100);
    elsewhere.interfaceName = "nosuch0";
    QTest::newRow("command on an unknown interface")
        << bytes(elsewhere) << 39u << int(ErrorKind::NoSuchInterface) << "nosuch0";
}

void tst_capturehelper::malformedRequest() {
    QFETCH(QByteArray, message);
    QFETCH(uint, id);
    QFETCH(int, error);
    QFETCH(QString, interface);

    START_CARDS(sim, QStringList{CARD_A}, 1);
    START_HELPER(helper);
    QVERIFY(helper.sendRaw(message));
    const std::vector<Reply> replies = helper.until(id);
    QVERIFY2(endsWithEnd(replies), qPrintable(helper.error()));
    QCOMPARE(int(replies.size()), 2);
    QCOMPARE(replies[0].kind, ReplyKind::Error);
    QCOMPARE(int(replies[0].error), error);
    QCOMPARE(text(replies[0].interfaceName), interface);
    QVERIFY(!replies[0].text.empty());
    // Nothing went out, and the helper serves the next request.
    QCOMPARE(sim.received().size(), 0);
    const std::vector<Reply> next =
        helper.exchange(discoverRequest(40, SimulatedCards::hostInterface(1), 500));
    QVERIFY2(endsWithEnd(next), qPrintable(helper.error()));
    QCOMPARE(cardsSeen(next), QStringList{SimulatedCards::hostInterface(1) + " CARD-A"});
}

void tst_capturehelper::closedChannelEndsHelper_data() {
    QTest::addColumn<bool>("midRequest");
    QTest::newRow("between requests") << false;
    QTest::newRow("during a long discovery") << true;
}

void tst_capturehelper::closedChannelEndsHelper() {
    QFETCH(bool, midRequest);

    START_CARDS(sim, QStringList{CARD_A}, 1);
    START_HELPER(helper);
    QVERIFY2(endsWithEnd(helper.exchange(listRequest(1))), qPrintable(helper.error()));
    if (midRequest) {
        QVERIFY(helper.send(discoverRequest(2, QString(), MAX_DEADLINE_MS)));
        std::optional<Reply> frame = helper.next(5000);
        while (frame && frame->kind == ReplyKind::Interface) // the interfaces it went out on
            frame = helper.next(5000);
        QVERIFY2(frame && frame->kind == ReplyKind::Frame, qPrintable(helper.error()));
    }
    helper.closeChannel();
    const std::optional<int> status = helper.waitForExit(EXIT_WAIT_MS);
    QVERIFY2(status.has_value(), "the helper outlived its channel");
    QVERIFY(WIFEXITED(*status));
    QCOMPARE(WEXITSTATUS(*status), 0);
}

void tst_capturehelper::killedProgramTakesHelperAlong_data() {
    QTest::addColumn<bool>("midRequest");
    QTest::newRow("between requests") << false;
    QTest::newRow("during a long discovery") << true;
}

void tst_capturehelper::killedProgramTakesHelperAlong() {
    QFETCH(bool, midRequest);

    START_CARDS(sim, QStringList{CARD_A}, 1);
    const std::vector<std::uint8_t> discover =
        encodeRequest(discoverRequest(3, SimulatedCards::hostInterface(1), MAX_DEADLINE_MS));
    int report[2];
    QVERIFY(::pipe2(report, O_CLOEXEC) == 0);
    // The "program": starts the helper, asks for a discovery, and waits to be killed.
    const pid_t program = ::fork();
    if (program == 0) {
        int ends[2];
        if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0)
            ::_exit(1);
        const pid_t helper = ::fork();
        if (helper == 0)
            execHelper(ends[1]);
        if (midRequest)
            ::send(ends[0], discover.data(), discover.size(), MSG_NOSIGNAL);
        if (::write(report[1], &helper, sizeof helper) != sizeof helper)
            ::_exit(1);
        for (;;)
            ::pause();
    }
    ::close(report[1]);
    pid_t helper = -1;
    const bool reported = ::read(report[0], &helper, sizeof helper) == sizeof helper;
    ::close(report[0]);
    const int pidfd = reported ? openPidfd(helper) : -1;
    if (midRequest)
        QTRY_VERIFY_WITH_TIMEOUT(sim.received().size() == 1, 5000); // the discovery is under way

    ::kill(program, SIGKILL);
    ::waitpid(program, nullptr, 0);
    QVERIFY(reported && pidfd >= 0);
    const std::optional<int> status = waitExit(pidfd, helper, EXIT_WAIT_MS);
    ::close(pidfd);
    if (!status)
        ::kill(helper, SIGKILL);
    QVERIFY2(status.has_value(), "the helper outlived its program");
    QVERIFY(endedAsAnOrphanShould(*status));
}

void tst_capturehelper::interfaceGoneAndBack_data() {
    QTest::addColumn<bool>("midRequest");
    QTest::addColumn<bool>("removed"); // else brought down and up again, as a cable re-seated
    QTest::newRow("removed while a discovery runs") << true << true;
    QTest::newRow("removed and re-created between requests") << false << true;
    QTest::newRow("brought down and up between requests") << false << false;
}

void tst_capturehelper::interfaceGoneAndBack() {
    QFETCH(bool, midRequest);
    QFETCH(bool, removed);

    const QString one = SimulatedCards::hostInterface(1);
    const QString two = SimulatedCards::hostInterface(2);
    const QString cardsNs = env("SEG_CARDS_NS");
    const QString cardsTwo = env("SEG_CARDS_IF2");
    // Puts the second host end back (a new interface under the same name) when the
    // test leaves it removed or down.
    const auto replug = [&] {
        return (QFileInfo::exists("/sys/class/net/" + two) && runIp({"link", "set", two, "up"})) ||
               (runIp({"link", "add", two, "type", "veth", "peer", "name", cardsTwo, "netns",
                       cardsNs}) &&
                runIp({"link", "set", two, "up"}) &&
                runIp({"-n", cardsNs, "link", "set", cardsTwo, "up"}));
    };
    const auto guard = qScopeGuard([&] { replug(); });
    START_HELPER(helper);
    {
        START_CARDS(first, QStringList{CARD_A}, 1);
        START_CARDS(second, QStringList{CARD_B}, 2);
        // Both captures open; the first discovery finds both cards.
        const std::vector<Reply> both = helper.exchange(discoverRequest(1, QString(), 500));
        QStringList everyCard{one + " CARD-A", two + " CARD-B"};
        everyCard.sort();
        QCOMPARE(cardsSeen(both), everyCard);

        if (midRequest) {
            QVERIFY(helper.send(discoverRequest(2, QString(), 3000)));
            QStringList seen;
            while (seen.size() < 2) {
                const std::optional<Reply> reply = helper.next(5000);
                QVERIFY2(reply, qPrintable(helper.error()));
                if (reply->kind == ReplyKind::Interface)
                    continue;
                QVERIFY2(reply->kind == ReplyKind::Frame, qPrintable(helper.error()));
                seen << text(reply->interfaceName);
            }
            QVERIFY(runIp({"link", "del", two}));
            const std::vector<Reply> rest = helper.until(2);
            QVERIFY2(endsWithEnd(rest), qPrintable(helper.error()));
            QCOMPARE(errors(rest),
                     QStringList{two + ' ' + QString::number(int(ErrorKind::InterfaceGone))});
            // Gone: a request on it is refused, the other interface carries on.
            const std::vector<Reply> named = helper.exchange(discoverRequest(3, two, 300));
            QCOMPARE(errors(named),
                     QStringList{two + ' ' + QString::number(int(ErrorKind::NoSuchInterface))});
            const std::vector<Reply> all = helper.exchange(discoverRequest(4, QString(), 500));
            QCOMPARE(errors(all), QStringList());
            QCOMPARE(cardsSeen(all), QStringList{one + " CARD-A"});
        } else {
            QVERIFY(runIp(removed ? QStringList{"link", "del", two}
                                  : QStringList{"link", "set", two, "down"}));
        }
    }

    // Back again: a new interface under the same name, or the same one up again.
    if (removed) {
        QVERIFY(!QFileInfo::exists("/sys/class/net/" + two));
        QVERIFY(replug());
    } else {
        QVERIFY(runIp({"link", "set", two, "up"}));
    }
    START_CARDS(again, QStringList{CARD_B}, 2);
    const std::vector<Reply> back = helper.exchange(discoverRequest(5, two, 500));
    QVERIFY2(endsWithEnd(back), qPrintable(helper.error()));
    QCOMPARE(errors(back), QStringList());
    QCOMPARE(cardsSeen(back), QStringList{two + " CARD-B"});
}

void tst_capturehelper::withoutPrivileges() {
    START_CARDS(sim, QStringList{CARD_A}, 1);
    HelperClient helper(true);
    QVERIFY(helper.started());
    // Listing needs no right; capturing does, and each interface says so.
    const std::vector<Reply> listed = helper.exchange(listRequest(1));
    QVERIFY2(endsWithEnd(listed), qPrintable(helper.error()));
    QCOMPARE(int(listed.size()), 3);

    const QString denied = QString::number(int(ErrorKind::PermissionDenied));
    QStringList expected{SimulatedCards::hostInterface(1) + ' ' + denied,
                         SimulatedCards::hostInterface(2) + ' ' + denied};
    expected.sort();
    std::vector<Reply> replies = helper.exchange(discoverRequest(2, QString(), 300));
    QVERIFY2(endsWithEnd(replies), qPrintable(helper.error()));
    QStringList seen = errors(replies);
    seen.sort();
    QCOMPARE(seen, expected);
    const auto denial = std::find_if(replies.begin(), replies.end(), [](const Reply &reply) {
        return reply.kind == ReplyKind::Error;
    });
    QVERIFY(denial != replies.end());
    QVERIFY2(text(denial->text).startsWith("pcap_activate: "), denial->text.c_str());

    replies = helper.exchange(commandRequest(3, CMD_REBOOT, 300));
    QCOMPARE(errors(replies), QStringList{SimulatedCards::hostInterface(1) + ' ' + denied});
    QVERIFY(endsWithEnd(replies));
    QCOMPARE(sim.received().size(), 0);
}

void tst_capturehelper::channelMustBeItsSocketPair_data() {
    QTest::addColumn<QString>("channel");
    for (const char *channel :
         {"SCTP SOCK_SEQPACKET socket", "vsock SOCK_SEQPACKET socket", "TCP socket",
          "Unix stream socket pair", "Unix datagram socket pair", "pipe", "/dev/null", "none"})
        QTest::newRow(channel) << QString::fromLatin1(channel);
    // A SOCK_SEQPACKET socket of the Internet family (what SCTP's is) on any kernel: the
    // probe makes the helper's check hear AF_INET from a socket pair.
    QTest::newRow("SOCK_SEQPACKET socket of the Internet family (probe)")
        << QStringLiteral("Internet family (probe)");
}

void tst_capturehelper::channelMustBeItsSocketPair() {
    QFETCH(QString, channel);

    // Only the program's end of a local SOCK_SEQPACKET pair is a channel: a sequenced
    // packet socket of another family could be one end of a connection to anywhere.
    START_CARDS(sim, QStringList{CARD_A}, 1);
    int fds[2] = {-1, -1};
    if (channel.startsWith("SCTP"))
        fds[0] = ::socket(AF_INET, SOCK_SEQPACKET | SOCK_CLOEXEC, IPPROTO_SCTP);
    else if (channel.startsWith("vsock"))
        fds[0] = ::socket(AF_VSOCK, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    else if (channel.startsWith("TCP"))
        fds[0] = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    else if (channel.startsWith("Unix") &&
             ::socketpair(AF_UNIX,
                          (channel.contains("stream") ? SOCK_STREAM : SOCK_DGRAM) | SOCK_CLOEXEC, 0,
                          fds) != 0)
        fds[0] = -1;
    else if (channel == "pipe" && ::pipe2(fds, O_CLOEXEC) != 0)
        fds[0] = -1;
    else if (channel == "/dev/null")
        fds[0] = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    QByteArrayList environment;
    if (channel.startsWith("Internet family")) {
#ifdef UPS_SANITIZED
        QSKIP("a library preloaded before the sanitizer's runtime stops it");
#endif
        if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds) != 0)
            fds[0] = -1;
        environment = {"LD_PRELOAD=" HELPER_PROBE, "HELPER_PROBE=inet channel"};
    }
    if (fds[0] < 0 && (channel.startsWith("SCTP") || channel.startsWith("vsock")))
        QSKIP(qPrintable(channel + ": not available in this kernel"));
    QVERIFY(channel == "none" || fds[0] >= 0);
    const std::optional<int> status =
        startAndWait(channel == "none" ? -1 : fds[0], 3000, environment);
    for (const int fd : fds)
        if (fd >= 0)
            ::close(fd);
    QVERIFY2(status.has_value(), "the helper did not end");
    QVERIFY(WIFEXITED(*status));
    QCOMPARE(WEXITSTATUS(*status), 2);
    QCOMPARE(sim.received().size(), 0);
}

void tst_capturehelper::captureThatIsNotEthernet() {
#ifdef UPS_SANITIZED
    QSKIP("a library preloaded before the sanitizer's runtime stops it");
#endif
    // A capture whose link type is not Ethernet (the library's answer is played by the
    // preloaded probe) is no usable interface: nothing goes out on it.
    START_CARDS(sim, QStringList{CARD_A}, 1);
    HelperClient helper(false, {"LD_PRELOAD=" HELPER_PROBE, "HELPER_PROBE=linktype"});
    QVERIFY(helper.started());
    const QString one = SimulatedCards::hostInterface(1);
    const QString refused = one + ' ' + QString::number(int(ErrorKind::NoSuchInterface));
    for (const Request &request : {discoverRequest(1, one, 300), discoverRequest(2, QString(), 300),
                                   commandRequest(3, CMD_REBOOT, 300)}) {
        const std::vector<Reply> replies = helper.exchange(request);
        QVERIFY2(endsWithEnd(replies), qPrintable(helper.error()));
        QVERIFY(errors(replies).contains(refused));
        const auto error = std::find_if(replies.begin(), replies.end(), [](const Reply &reply) {
            return reply.kind == ReplyKind::Error;
        });
        QVERIFY(error != replies.end());
        QVERIFY2(text(error->text).contains("link type RAW"), error->text.c_str());
        QCOMPARE(cardsSeen(replies), QStringList());
    }
    QCOMPARE(sim.received().size(), 0);
}

void tst_capturehelper::sandboxed_data() {
    QTest::addColumn<bool>("unprivileged");
    QTest::addColumn<QString>("capabilities"); // effective and permitted
    QTest::addColumn<QString>("bounding");     // empty: the starter's, unchanged

    const QString netRawOnly = QStringLiteral("%1").arg(1ULL << 13, 16, 16, QLatin1Char('0'));
    // Either way the helper serves as nobody: root's helper leaves root before it reads
    // a request, keeping CAP_NET_RAW alone.
    QTest::newRow("started by root") << false << netRawOnly << netRawOnly;
    QTest::newRow("started by a user without capabilities")
        << true << QStringLiteral("0000000000000000") << QString();
}

void tst_capturehelper::sandboxed() {
    QFETCH(bool, unprivileged);
    QFETCH(QString, capabilities);
    QFETCH(QString, bounding);

    HelperClient helper(unprivileged);
    QVERIFY(helper.started());
    // Before any request is sent the helper narrows itself: its state is read once it
    // has left root (when root started it) and set its filter, with nothing asked yet.
    const QString nobodyUid = QStringLiteral("%1\t%1\t%1\t%1").arg(NOBODY);
    const QString filtered = QString::fromLatin1(CAPTURE_FILTER ? "2" : "0");
    QTRY_VERIFY_WITH_TIMEOUT(processStatus(helper.pid()).value("Uid") == nobodyUid &&
                                 processStatus(helper.pid()).value("NoNewPrivs") == "1" &&
                                 processStatus(helper.pid()).value("Seccomp") == filtered,
                             10000);
    QMap<QString, QString> status = processStatus(helper.pid());
    QCOMPARE(status.value("CapEff"), capabilities);
    QCOMPARE(status.value("CapPrm"), capabilities);
    // Once it answers, it is as it was.
    QVERIFY2(endsWithEnd(helper.exchange(listRequest(1))), qPrintable(helper.error()));
    status = processStatus(helper.pid());
    QCOMPARE(status.value("NoNewPrivs"), QStringLiteral("1"));
    // 2: a filter (the sanitizer builds leave it off, see capture/CMakeLists.txt).
    QCOMPARE(status.value("Seccomp"), QString::fromLatin1(CAPTURE_FILTER ? "2" : "0"));
    QCOMPARE(status.value("CapEff"), capabilities);
    QCOMPARE(status.value("CapPrm"), capabilities);
    QCOMPARE(status.value("CapInh"), QStringLiteral("0000000000000000"));
    QCOMPARE(status.value("CapAmb"), QStringLiteral("0000000000000000"));
    QCOMPARE(status.value("CapBnd"),
             bounding.isEmpty() ? processStatus(::getpid()).value("CapBnd") : bounding);
    const QString nobody = QStringLiteral("%1\t%1\t%1\t%1").arg(NOBODY);
    QCOMPARE(status.value("Uid"), nobody);
    QCOMPARE(status.value("Gid"), nobody);
    QCOMPARE(status.value("Groups"), QString());
}

void tst_capturehelper::filterRefuses_data() {
    QTest::addColumn<QString>("probe"); // a call the probe makes (tests/helperprobe.cpp)
    QTest::addColumn<QString>(
        "outcome"); // refused (EPERM), denied (EACCES), ended (SIGSYS), allowed

    for (const char *probe :
         {"netlink socket", "executable memory", "write", "TIOCSTI", "open for writing",
          "datagram to a local address", "promiscuous membership", "bind a socket file",
          "bind an abstract name", "write the pacing state elsewhere"})
        QTest::newRow(probe) << QString::fromLatin1(probe) << "refused";
    // Refused by the file rules (EACCES), where the kernel has them (Landlock): files
    // beyond the interface facts, and a socket file whose address has the length the
    // filter lets bind have.
    for (const char *probe : {"read another file", "read a device", "list another folder",
                              "bind a socket file of a packet address's length"})
        QTest::newRow(probe) << QString::fromLatin1(probe) << "denied";
    // What no working helper does ends it.
    for (const char *probe :
         {"execve", "ptrace", "TCP socket", "raw IP socket", "IPv6 datagram socket", "Unix socket",
          "socket pair", "Internet datagram socket", "UDP send"})
        QTest::newRow(probe) << QString::fromLatin1(probe) << "ended";
    // What capturing takes goes through.
    for (const char *probe : {"packet socket", "interface question socket", "open for reading",
                              "read an interface's entry", "bind a packet socket"})
        QTest::newRow(probe) << QString::fromLatin1(probe) << "allowed";
}

void tst_capturehelper::filterRefuses() {
    QFETCH(QString, probe);
    QFETCH(QString, outcome);
    if (!CAPTURE_FILTER)
        QSKIP("this build leaves the helper's system call filter off");
#ifdef UPS_SANITIZED
    QSKIP("a library preloaded before the sanitizer's runtime stops it");
#endif

    // The probe makes its call when the helper opens a capture, with the sandbox on: a
    // refused call (EPERM) lets the capture open, one that went through spoils it, one
    // that must never be made ends the helper.
    if (outcome == "denied" && !restrictsFiles())
        QSKIP("this kernel has no Landlock: the file rules are not there to refuse");
    for (const char *made : {"/tmp/idevuva-probe.socket", "/tmp/idevuva-pb.s"})
        ::unlink(made);

    // With the machine's limits: the pacing state is a file the helper may write.
    LimitsDirectory limits;
    QVERIFY(limits.isValid() && limits.make(2));
    START_CARDS(sim, QStringList{CARD_A}, 1);
    HelperClient helper(false, {"LD_PRELOAD=" HELPER_PROBE, "HELPER_PROBE=" + probe.toUtf8(),
                                "IDEVUVA_LIMITS_DIR=" + limits.path().toUtf8()});
    QVERIFY(helper.started());
    const QString one = SimulatedCards::hostInterface(1);
    const std::vector<Reply> replies = helper.exchange(discoverRequest(1, one, 500));
    if (outcome == "ended") {
        QVERIFY(!endsWithEnd(replies));
        const std::optional<int> status = helper.waitForExit(3000);
        QVERIFY2(status.has_value(), "the helper lives on");
        QVERIFY2(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGSYS,
                 qPrintable(QStringLiteral("wait status %1").arg(*status)));
        QCOMPARE(sim.received().size(), 0);
        return;
    }
    QVERIFY2(endsWithEnd(replies), qPrintable(helper.error()));
    QString said;
    for (const Reply &reply : replies)
        if (reply.kind == ReplyKind::Error)
            said += text(reply.text) + ' ';
    if (outcome == "refused") {
        QVERIFY2(errors(replies).isEmpty(), qPrintable(said)); // "link type N": errno N - 1000
        QCOMPARE(cardsSeen(replies), QStringList{one + " CARD-A"});
    } else if (outcome == "denied") {
        QVERIFY2(said.contains(QStringLiteral("link type %1").arg(1000 + EACCES)),
                 qPrintable(said));
        for (const char *made : {"/tmp/idevuva-probe.socket", "/tmp/idevuva-pb.s"})
            QVERIFY2(!QFileInfo::exists(QString::fromLatin1(made)), made);
    } else {
        QVERIFY2(said.contains("link type RAW"), qPrintable(said));
    }
}

void tst_capturehelper::interfacesListedAfterTheCachesAreDropped() {
    // The file rules name folders; a process's folders in /proc are made anew once they
    // have left the kernel's cache, and the helper must still read its interface list.
    if (!restrictsFiles())
        QSKIP("the helper restricts no files here");
    START_HELPER(helper);
    const std::vector<Reply> before = helper.exchange(listRequest(1));
    QVERIFY2(endsWithEnd(before), qPrintable(helper.error()));
    QCOMPARE(errors(before), QStringList());
    // Twice: the first time an entry used of late is only marked (it goes the second).
    QFile dropCaches(QStringLiteral("/proc/sys/vm/drop_caches"));
    for (int i = 0; i < 2; ++i) {
        if (!dropCaches.open(QIODevice::WriteOnly) || dropCaches.write("2\n") != 2)
            QSKIP("the kernel's caches cannot be dropped here");
        dropCaches.close();
    }
    const std::vector<Reply> after = helper.exchange(listRequest(2));
    QVERIFY2(endsWithEnd(after), qPrintable(helper.error()));
    QCOMPARE(errors(after), QStringList());
    QCOMPARE(interfacesNamed(after), interfacesNamed(before));
}

void tst_capturehelper::pacing_data() {
    QTest::addColumn<QList<int>>("discoveries"); // one request each: its pair (0: every one)
    QTest::addColumn<int>("commands");           // then this many reboots of card A
    // Empty: every request at once. Else request i goes when at[i] ms have passed since
    // the first one ended (and not before the one before it ended).
    QTest::addColumn<QList<int>>("at");
    QTest::addColumn<QList<int>>("frames"); // what the cards of pairs 1 and 2 received
    QTest::addColumn<int>("busy");          // Busy replies

    QTest::newRow("five discoveries on one interface")
        << QList<int>{1, 1, 1, 1, 1} << 0 << QList<int>{} << QList<int>{4, 0} << 1;
    QTest::newRow("five discoveries on every interface")
        << QList<int>{0, 0, 0, 0, 0} << 0 << QList<int>{} << QList<int>{4, 4} << 2;
    QTest::newRow("four on each interface")
        << QList<int>{1, 1, 1, 1, 2, 2, 2, 2} << 0 << QList<int>{} << QList<int>{4, 4} << 0;
    QTest::newRow("the fifth a second after the first")
        << QList<int>{1, 1, 1, 1, 1} << 0 << QList<int>{0, 0, 0, 0, 1020} << QList<int>{5, 0} << 0;
    // Turned away requests do not count: were the four at +500 ms counted, the one at
    // +1100 ms would be turned away too.
    QTest::newRow("four sent, four turned away at +500 ms, one at +1100 ms goes")
        << QList<int>{1, 1, 1, 1, 1, 1, 1, 1, 1} << 0
        << QList<int>{0, 0, 0, 0, 500, 500, 500, 500, 1100} << QList<int>{5, 0} << 4;
    QTest::newRow("1100 commands at once")
        << QList<int>{} << 1100 << QList<int>{} << QList<int>{1000, 0} << 100;
}

void tst_capturehelper::pacing() {
    QFETCH(QList<int>, discoveries);
    QFETCH(int, commands);
    QFETCH(QList<int>, at);
    QFETCH(QList<int>, frames);
    QFETCH(int, busy);

    // The pace is per second: a try whose requests a busy machine spread wider measures
    // nothing, and is made again (fresh helper and cards) rather than skipped.
    for (int attempt = 1;; ++attempt) {
        START_CARDS(first, QStringList{CARD_A}, 1);
        START_CARDS(second, QStringList{CARD_B}, 2);
        START_HELPER(helper);
        std::vector<Request> requests;
        for (const int pair : discoveries)
            requests.push_back(discoverRequest(
                std::uint32_t(requests.size() + 1),
                pair == 0 ? QString() : SimulatedCards::hostInterface(pair), MIN_DEADLINE_MS));
        for (int i = 0; i < commands; ++i)
            requests.push_back(commandRequest(std::uint32_t(requests.size() + 1), CMD_REBOOT, 500));

        using Clock = std::chrono::steady_clock;
        std::vector<Reply> replies;
        const Clock::time_point start = Clock::now();
        if (at.isEmpty()) {
            replies = helper.pipeline(requests);
            // The bounds are per second: requests spread over more say nothing of them.
            if (Clock::now() - start >= std::chrono::seconds(1)) {
                QVERIFY2(attempt < MEASURE_ATTEMPTS,
                         "the requests took longer than a second in every try: the machine was too "
                         "busy to measure a pace per second");
                std::this_thread::sleep_for(std::chrono::milliseconds(1100));
                continue;
            }
        } else {
            QCOMPARE(at.size(), int(requests.size()));
            Clock::time_point firstDone;
            for (std::size_t i = 0; i < requests.size(); ++i) {
                if (i > 0)
                    std::this_thread::sleep_until(firstDone +
                                                  std::chrono::milliseconds(at[int(i)]));
                const std::vector<Reply> some = helper.exchange(requests[i]);
                replies.insert(replies.end(), some.begin(), some.end());
                if (i == 0)
                    firstDone = Clock::now(); // after the helper counted the first
            }
            // The rows' times hold only when the requests kept to them.
            if (Clock::now() - firstDone >= std::chrono::milliseconds(at.last() + 300)) {
                QVERIFY2(attempt < MEASURE_ATTEMPTS,
                         "the requests took longer than their times in every try: the machine was "
                         "too busy to keep them");
                std::this_thread::sleep_for(std::chrono::milliseconds(1100));
                continue;
            }
        }
        QCOMPARE(
            int(std::count_if(replies.begin(), replies.end(),
                              [](const Reply &reply) { return reply.kind == ReplyKind::End; })),
            int(requests.size()));
        QCOMPARE(busyReplies(replies), busy);
        // What went out, counted where it arrived.
        QVERIFY(first.waitReceived(frames[0], 10000));
        QVERIFY(second.waitReceived(frames[1], 10000));
        QTest::qWait(300);
        QCOMPARE(first.received().size(), frames[0]);
        QCOMPARE(second.received().size(), frames[1]);
        break;
    }
}

void tst_capturehelper::machinePacing_data() {
    QTest::addColumn<bool>("shared");       // a directory of limits, or none where it is looked for
    QTest::addColumn<QList<int>>("frames"); // what card A received
    QTest::addColumn<int>("busy");

    // Two helpers, three discoveries each on one interface, at once.
    QTest::newRow("the machine's helpers share four a second") << true << QList<int>{4} << 2;
    QTest::newRow("without the directory, each helper its own") << false << QList<int>{6} << 0;
}

void tst_capturehelper::machinePacing() {
    QFETCH(bool, shared);
    QFETCH(QList<int>, frames);
    QFETCH(int, busy);

    for (int attempt = 1;; ++attempt) {
        LimitsDirectory directory;
        QVERIFY(directory.isValid());
        QVERIFY(!shared || directory.make(8));
        const QByteArray limits =
            "IDEVUVA_LIMITS_DIR=" +
            (shared ? directory.path() : directory.filePath("missing")).toUtf8();
        START_CARDS(sim, QStringList{CARD_A}, 1);
        HelperClient first(false, {limits});
        HelperClient second(false, {limits});
        QVERIFY(first.started() && second.started());
        const QString one = SimulatedCards::hostInterface(1);
        std::vector<Request> requests;
        for (std::uint32_t id = 1; id <= 3; ++id)
            requests.push_back(discoverRequest(id, one, MIN_DEADLINE_MS));
        const auto start = std::chrono::steady_clock::now();
        std::vector<Reply> replies = first.pipeline(requests);
        const std::vector<Reply> more = second.pipeline(requests);
        replies.insert(replies.end(), more.begin(), more.end());
        if (std::chrono::steady_clock::now() - start >= std::chrono::seconds(1)) {
            QVERIFY2(attempt < MEASURE_ATTEMPTS,
                     "the requests took longer than a second in every try: the machine was too "
                     "busy to measure a pace per second");
            std::this_thread::sleep_for(std::chrono::milliseconds(1100));
            continue;
        }
        QCOMPARE(busyReplies(replies), busy);
        QVERIFY(sim.waitReceived(frames[0], 10000));
        QTest::qWait(300);
        QCOMPARE(sim.received().size(), frames[0]);
        break;
    }
}

void tst_capturehelper::machineSlots() {
    // Two slots on this machine, held by requests while they run: three idle helpers take
    // turns; a third helper's request while two run is told that no slot is free (and
    // sends nothing); once they have ended it goes.
    LimitsDirectory directory;
    QVERIFY(directory.isValid());
    QVERIFY(directory.make(2));
    const QByteArray limits = "IDEVUVA_LIMITS_DIR=" + directory.path().toUtf8();
    START_CARDS(sim, QStringList{CARD_A}, 1);
    const QString one = SimulatedCards::hostInterface(1);
    HelperClient first(false, {limits});
    HelperClient second(false, {limits});
    HelperClient third(false, {limits});
    QVERIFY(first.started() && second.started() && third.started());
    for (HelperClient *helper : {&first, &second, &third}) {
        const std::vector<Reply> replies = helper->exchange(commandRequest(1, CMD_REBOOT, 300));
        QVERIFY2(endsWithEnd(replies), qPrintable(helper->error()));
        QCOMPARE(errors(replies), QStringList());
    }
    QVERIFY(sim.waitReceived(3));

    // Two discoveries that listen for 2 s hold both slots once they have gone out.
    QVERIFY(first.send(discoverRequest(2, one, 2000)));
    QVERIFY(second.send(discoverRequest(2, one, 2000)));
    QVERIFY(sim.waitReceived(5));
    std::vector<Reply> replies = third.exchange(commandRequest(2, CMD_REBOOT, 300));
    QVERIFY2(endsWithEnd(replies), qPrintable(third.error()));
    QCOMPARE(busyReplies(replies, ErrorKind::NoSlot), 1);
    QCOMPARE(busyReplies(replies), 0);
    QVERIFY2(errorTexts(replies).contains("no free capture slot on this machine"),
             qPrintable(errorTexts(replies)));
    QVERIFY(endsWithEnd(first.until(2)) && endsWithEnd(second.until(2)));
    QTest::qWait(300);
    QCOMPARE(sim.received().size(), 5);

    replies = third.exchange(commandRequest(3, CMD_REBOOT, 300));
    QVERIFY2(endsWithEnd(replies), qPrintable(third.error()));
    QCOMPARE(errors(replies), QStringList());
    QCOMPARE(answers(replies), QStringList{text(MAC_A) + " 3"});
}

void tst_capturehelper::lockedLimitsAreNotWaitedFor_data() {
    QTest::addColumn<QStringList>("locked"); // files of the limits another process holds locked
    QTest::addColumn<int>("kind");           // the error the request gets
    QTest::addColumn<QString>("said");

    QTest::newRow("the pacing state")
        << QStringList{"pacing"} << int(ErrorKind::Busy) << "pacing state stayed locked";
    QTest::newRow("every slot") << QStringList{"slot-0", "slot-1"} << int(ErrorKind::NoSlot)
                                << "no free capture slot";
}

void tst_capturehelper::lockedLimitsAreNotWaitedFor() {
    // `flock FILE sleep 600` by a member: the helper answers (and sends nothing) rather
    // than wait for the lock, and goes on once it is free.
    QFETCH(QStringList, locked);
    QFETCH(int, kind);
    QFETCH(QString, said);

    LimitsDirectory directory;
    QVERIFY(directory.isValid());
    QVERIFY(directory.make(2));
    std::vector<int> fds;
    for (const QString &name : locked) {
        const int fd =
            ::open(QFile::encodeName(directory.filePath(name)).constData(), O_RDONLY | O_CLOEXEC);
        QVERIFY(fd >= 0 && ::flock(fd, LOCK_EX) == 0);
        fds.push_back(fd);
    }
    START_CARDS(sim, QStringList{CARD_A}, 1);
    HelperClient helper(false, {"IDEVUVA_LIMITS_DIR=" + directory.path().toUtf8()});
    QVERIFY(helper.started());
    std::vector<Reply> replies = helper.exchange(commandRequest(1, CMD_REBOOT, 300));
    for (const int fd : fds)
        ::close(fd);
    QVERIFY2(endsWithEnd(replies), qPrintable(helper.error()));
    QCOMPARE(busyReplies(replies, ErrorKind(kind)), 1);
    QVERIFY2(errorTexts(replies).contains(said), qPrintable(errorTexts(replies)));

    replies = helper.exchange(commandRequest(2, CMD_REBOOT, 300));
    QVERIFY2(endsWithEnd(replies), qPrintable(helper.error()));
    QCOMPARE(errors(replies), QStringList());
    QVERIFY(sim.waitReceived(1));
    QTest::qWait(300);
    QCOMPARE(sim.received().size(), 1);
}

void tst_capturehelper::pacingStateWrittenByHand_data() {
    QTest::addColumn<int>("aheadS");  // the state's times: this many seconds from now
    QTest::addColumn<int>("garbage"); // then this many bytes of zeros after it
    QTest::addColumn<int>("frames");  // discoveries that went out of one asked for

    QTest::newRow("times of now hold the bound") << 0 << 0 << 0;
    QTest::newRow("times an hour ahead are left out") << 3600 << 0 << 1;
    // `head -c 2G /dev/zero >> pacing`: it stops where the directory's file system ends.
    QTest::newRow("zeros after it, up to the file system's end") << 0 << 4 * 1024 * 1024 << 0;
}

void tst_capturehelper::pacingStateWrittenByHand() {
    // A member may write the state file: the helper takes from it only times of the
    // last second, and reads one record of it however long the file is.
    QFETCH(int, aheadS);
    QFETCH(int, garbage);
    QFETCH(int, frames);

    LimitsDirectory directory;
    QVERIFY(directory.isValid());
    QVERIFY(directory.make(2));
    START_CARDS(sim, QStringList{CARD_A}, 1);
    const QString one = SimulatedCards::hostInterface(1);
    pacing::Pacer written;
    const auto at = pacing::Clock::now() + std::chrono::seconds(aheadS);
    for (std::size_t i = 0; i < pacing::DISCOVERIES_PER_INTERFACE; ++i)
        written.discovered(one.toStdString(), at);
    const std::vector<std::uint8_t> state = written.encode();
    QFile file(directory.filePath("pacing"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(reinterpret_cast<const char *>(state.data()), qint64(state.size()));
    file.write(QByteArray(garbage, '\0'));
    file.close();

    HelperClient helper(false, {"IDEVUVA_LIMITS_DIR=" + directory.path().toUtf8()});
    QVERIFY(helper.started());
    const std::vector<Reply> replies = helper.exchange(discoverRequest(1, one, MIN_DEADLINE_MS));
    QVERIFY2(endsWithEnd(replies), qPrintable(helper.error()));
    QCOMPARE(busyReplies(replies), 1 - frames);
    QTest::qWait(300);
    QCOMPARE(sim.received().size(), frames);
    QVERIFY(QFileInfo(file).size() <= 256 * 1024);
}

void tst_capturehelper::unusableLimitsEndTheHelper_data() {
    QTest::addColumn<bool>("unprivileged"); // started as nobody, who may not open what root made
    QTest::addColumn<int>("slotCount");
    QTest::addColumn<QString>("spoil");    // what is done to the directory's files
    QTest::addColumn<int>("descriptors");  // the helper's open-file limit (0: as it is)
    QTest::addColumn<QByteArray>("mount"); // the directory's tmpfs ("": none)
    QTest::addColumn<QString>("said");

    const QByteArray small = "size=256k,mode=0755";
    QTest::newRow("a slot of another group")
        << true << 2 << "slot-1 0600" << 0 << small << "slot-1";
    QTest::newRow("a pacing state of another group")
        << true << 2 << "pacing 0640" << 0 << small << "pacing";
    QTest::newRow("no pacing state") << false << 2 << "pacing remove" << 0 << small << "pacing";
    QTest::newRow("no slot files") << false << 0 << "" << 0 << small << "no slot files";
    QTest::newRow("no descriptor left") << false << 8 << "" << 8 << small << "Too many open files";
    // `head -c 2G /dev/zero > pacing` would fill the file system the directory is on.
    const QString notSmall = "not a small file system of its own";
    QTest::newRow("on the file system of /tmp")
        << false << 2 << "" << 0 << QByteArray() << notSmall;
    QTest::newRow("a tmpfs without a bound")
        << false << 2 << "" << 0 << QByteArray("size=0,mode=0755") << notSmall;
    QTest::newRow("a tmpfs of 2 MiB")
        << false << 2 << "" << 0 << QByteArray("size=2m,mode=0755") << notSmall;
}

void tst_capturehelper::unusableLimitsEndTheHelper() {
    // With the directory there, limits that cannot be opened are not left for the
    // helper's own: the first request is told why, nothing is sent, and the helper ends.
    QFETCH(bool, unprivileged);
    QFETCH(int, slotCount);
    QFETCH(QString, spoil);
    QFETCH(int, descriptors);
    QFETCH(QByteArray, mount);
    QFETCH(QString, said);

    LimitsDirectory directory;
    QVERIFY(directory.isValid());
    QVERIFY(directory.make(slotCount, mount));
    QVERIFY(QFile::setPermissions(directory.path(), QFile::ReadOwner | QFile::WriteOwner |
                                                        QFile::ExeOwner | QFile::ReadOther |
                                                        QFile::ExeOther));
    for (int i = 0; i < slotCount; ++i)
        QVERIFY(QFile::setPermissions(directory.filePath(QStringLiteral("slot-%1").arg(i)),
                                      QFile::ReadOwner | QFile::ReadOther));
    QVERIFY(QFile::setPermissions(directory.filePath("pacing"),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther |
                                      QFile::WriteOther));
    const QStringList step = spoil.split(' ');
    if (step.value(1) == "remove")
        QVERIFY(QFile::remove(directory.filePath(step[0])));
    else if (!spoil.isEmpty())
        QVERIFY(::chmod(QFile::encodeName(directory.filePath(step[0])).constData(),
                        mode_t(step[1].toUInt(nullptr, 8))) == 0);

    START_CARDS(sim, QStringList{CARD_A}, 1);
    HelperClient helper(unprivileged, {"IDEVUVA_LIMITS_DIR=" + directory.path().toUtf8()},
                        rlim_t(descriptors));
    QVERIFY(helper.started());
    const std::vector<Reply> replies =
        helper.exchange(discoverRequest(1, SimulatedCards::hostInterface(1), 300));
    QVERIFY2(endsWithEnd(replies), qPrintable(helper.error()));
    QCOMPARE(errors(replies), QStringList{" " + QString::number(int(ErrorKind::CaptureFailed))});
    QVERIFY2(errorTexts(replies).contains("limits on sending cannot be used") &&
                 errorTexts(replies).contains(said),
             qPrintable(errorTexts(replies)));
    const std::optional<int> status = helper.waitForExit(3000);
    QVERIFY2(status.has_value(), "the helper lives on");
    QVERIFY2(WIFEXITED(*status) && WEXITSTATUS(*status) == 4,
             qPrintable(QStringLiteral("wait status %1").arg(*status)));
    QTest::qWait(300);
    QCOMPARE(sim.received().size(), 0);
}

void tst_capturehelper::captureBufferIsBounded() {
    // The kernel memory a capture holds (its packet ring, mapped into the helper) is
    // at most 2 MiB on each interface, whoever asks for discoveries; the capture library
    // rounds the ring up to whole blocks of pages.
    START_HELPER(helper);
    const std::vector<Reply> replies = helper.exchange(discoverRequest(1, QString(), 100));
    QVERIFY2(endsWithEnd(replies), qPrintable(helper.error()));
    QCOMPARE(errors(replies), QStringList());
    QFile maps(QStringLiteral("/proc/%1/maps").arg(helper.pid()));
    QVERIFY(maps.open(QIODevice::ReadOnly));
    QStringList rings;
    for (const QByteArray &line : maps.readAll().split('\n')) {
        if (!line.contains(" socket:["))
            continue;
        const QList<QByteArray> range = line.left(line.indexOf(' ')).split('-');
        const qulonglong bytes =
            range.value(1).toULongLong(nullptr, 16) - range.value(0).toULongLong(nullptr, 16);
        rings << QString::number(bytes);
        QVERIFY2(bytes <= 2 * 1024 * 1024 + 64 * 1024, line.constData());
    }
    QCOMPARE(rings.size(), 2); // one capture on each host end
}

QTEST_GUILESS_MAIN(tst_capturehelper)
#include "tst_capturehelper.moc"
