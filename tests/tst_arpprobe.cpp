// The capture helper's ARP probe on a simulated segment: the link asks which addresses a
// host on the segment claims (the cards namespace holds 10.203.0.2 and answers ARP for
// it, with no card), and other hosts' ARP frames are played from the cards namespace.
// Every frame that reaches the cards' side is checked; the helper's bounds are tried
// with messages written by hand. Runs inside the host namespace of tools/segment.sh.

#include "captureprotocol.h"
#include "cardlink.h"
#include "cardrecord.h"
#include "simulatedcards.h"

#include <QtTest>

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

using namespace capture;

namespace {

using Frame = QByteArray;
// The listening time of each probe here. SegmentHost repeats its frames every 20 ms, so about
// twenty copies fall inside one 400 ms window.
constexpr std::chrono::milliseconds WINDOW{400};

// Reads the segment's settings (SEG_*), which tools/segment.sh exports. An unset name gives an
// empty string.
QString env(const char *name) {
    return QProcessEnvironment::systemEnvironment().value(QString::fromLatin1(name));
}

quint32 ipv4(const QString &text) {
    const QStringList parts = text.split(QLatin1Char('.'));
    quint32 address = 0;
    for (const QString &part : parts)
        address = address << 8 | part.toUInt();
    return parts.size() == 4 ? address : 0;
}

QString ipv4Text(quint32 address) {
    return QStringLiteral("%1.%2.%3.%4")
        .arg(address >> 24)
        .arg((address >> 16) & 0xFF)
        .arg((address >> 8) & 0xFF)
        .arg(address & 0xFF);
}

// An interface without a MAC yields a default MacAddress{}. initTestCase compares against it to
// catch a missing host end.
MacAddress macOf(const QString &interface) {
    return CardLink::adapterMac(interface).value_or(MacAddress{});
}

QByteArray bytes(const MacAddress &mac) {
    return QByteArray(reinterpret_cast<const char *>(mac.data()), int(mac.size()));
}

QByteArray bytes(quint32 address) {
    QByteArray out(4, '\0');
    for (int i = 0; i < 4; ++i)
        out[i] = char(address >> (24 - 8 * i));
    return out;
}

// An ARP frame for IPv4 on Ethernet, as another host would send it.
Frame arpFrame(const MacAddress &destination, const MacAddress &sender, int operation,
               quint32 senderIp, quint32 targetIp) {
    // Ethernet header, then the fixed ARP fields: EtherType 0806 (ARP), hardware type 1
    // (Ethernet), protocol 0800 (IPv4), hardware length 6, protocol length 4.
    Frame frame = bytes(destination) + bytes(sender) +
                  QByteArray::fromHex("0806"
                                      "0001"
                                      "0800"
                                      "06"
                                      "04");
    // The operation is a 16-bit field of which only the low byte is written, so only values below
    // 256 fit (1 request, 2 reply).
    frame += char(0);
    frame += char(operation);
    // The sender MAC appears twice, as Ethernet source and ARP sender hardware address. The target
    // hardware address is always zero here, which is also what the helper's probes carry.
    frame += bytes(sender) + bytes(senderIp) + QByteArray(6, '\0') + bytes(targetIp);
    // 14 header bytes plus 28 ARP bytes make 42; 18 zeros pad to the 60-byte minimum frame.
    // Captured frames arrive padded the same way, so byte-for-byte comparisons hold.
    return frame + QByteArray(60 - frame.size(), '\0');
}

// A packet socket on `interface` of the cards namespace (made there, used from here).
int cardsSideSocket(const QString &interface) {
    // The thread's own namespace, kept so it can switch back. setns affects only the calling
    // thread, hence thread-self.
    const int here = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    const QByteArray ns = QByteArray("/run/netns/") + env("SEG_CARDS_NS").toUtf8();
    const int there = ::open(ns.constData(), O_RDONLY | O_CLOEXEC);
    int fd = -1;
    // A socket keeps the namespace it was created in. The descriptor made here still reads and
    // writes the cards' end after the thread returns home.
    if (here >= 0 && there >= 0 && ::setns(there, CLONE_NEWNET) == 0) {
        // Non-blocking: readers drain it until recv fails, and a recv on an empty queue returns -1
        // at once instead of waiting.
        fd = ::socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, htons(ETH_P_ALL));
        sockaddr_ll address{};
        address.sll_family = AF_PACKET;
        address.sll_protocol = htons(ETH_P_ALL);
        // Resolved after setns, so the name is looked up among the cards namespace's interfaces.
        address.sll_ifindex = int(::if_nametoindex(interface.toUtf8().constData()));
        if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
            ::close(fd);
            fd = -1;
        }
        // Every later step of the test must run in the host namespace; carrying on in the cards
        // namespace would make the results meaningless.
        if (::setns(here, CLONE_NEWNET) != 0)
            qFatal("could not come back to the host namespace");
    }
    // Both namespace descriptors are closed on every path, including when setns failed.
    for (const int open : {here, there})
        if (open >= 0)
            ::close(open);
    // -1 when either namespace could not be opened or the socket could not be made or bound.
    return fd;
}

// Another host on the cards' side: sends its frames again and again, every 20 ms, from
// a child process, until it goes (so that some fall in any window).
class SegmentHost {
public:
    // The socket is opened before the fork, so the child inherits it and the parent keeps its copy
    // for closing.
    explicit SegmentHost(const QList<Frame> &frames) {
        m_fd = cardsSideSocket(env("SEG_CARDS_IF"));
        if (m_fd < 0)
            return;
        // A failed fork leaves m_pid at -1, so started() reports false. The parent returns at
        // once.
        m_pid = ::fork();
        if (m_pid != 0)
            return;
        // The child never leaves this loop; only the destructor's SIGKILL ends it.
        for (;;) {
            for (const Frame &frame : frames)
                ::send(m_fd, frame.constData(), std::size_t(frame.size()), 0);
            ::usleep(20000);
        }
    }
    // The kill comes before waitpid: the child loops forever, so waiting first would hang.
    ~SegmentHost() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        if (m_fd >= 0)
            ::close(m_fd);
    }
    SegmentHost(const SegmentHost &) = delete;
    SegmentHost &operator=(const SegmentHost &) = delete;
    bool started() const { return m_fd >= 0 && m_pid > 0; }

private:
    int m_fd = -1;
    pid_t m_pid = -1;
};

// The helper itself on a socket pair of the test's own, for messages the link never sends.
class RawHelper {
public:
    // The helper is given its channel as descriptor 0 with an empty environment. dup2 clears
    // close-on-exec on the copy, so the child's end survives execve while ends[1] itself does not.
    RawHelper() {
        int ends[2];
        if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            char path[] = CAPTURE_HELPER;
            char *const argv[] = {path, nullptr};
            char *const envp[] = {nullptr};
            if (::dup2(ends[1], 0) == 0)
                ::execve(path, argv, envp);
            ::_exit(127);
        }
        ::close(ends[1]);
        // The parent keeps only its end. Closing ends[1] here leaves the child as the sole holder
        // of that end.
        m_fd = ends[0];
    }
    // The channel is closed before waitpid: the helper ends when its channel closes
    // (closedChannelEndsHelper), so waiting first could block.
    ~RawHelper() {
        if (m_fd >= 0)
            ::close(m_fd);
        if (m_pid > 0)
            ::waitpid(m_pid, nullptr, 0);
    }
    RawHelper(const RawHelper &) = delete;
    RawHelper &operator=(const RawHelper &) = delete;

    // The replies to `message` up to its End (fewer when one does not come in 10 s).
    std::vector<Reply> exchange(const QByteArray &message) {
        std::vector<Reply> replies;
        // MSG_NOSIGNAL turns a helper that has already gone into a send error instead of a SIGPIPE
        // that would kill the test.
        if (::send(m_fd, message.constData(), std::size_t(message.size()), MSG_NOSIGNAL) < 0)
            return replies;
        // One byte more than MAX_MESSAGE, so an oversized reply reaches decodeReply at its excess
        // length instead of being cut to an acceptable size.
        std::vector<std::uint8_t> buffer(MAX_MESSAGE + 1);
        for (;;) {
            pollfd fd{m_fd, POLLIN, 0};
            if (::poll(&fd, 1, 10000) != 1)
                return replies;
            const ssize_t size = ::recv(m_fd, buffer.data(), buffer.size(), 0);
            // A recv of 0 (channel closed) or a reply that does not decode ends the list without
            // an End.
            const std::optional<Reply> reply =
                size > 0 ? decodeReply(buffer.data(), std::size_t(size)) : std::nullopt;
            if (!reply)
                return replies;
            replies.push_back(*reply);
            if (reply->kind == ReplyKind::End)
                return replies;
        }
    }

private:
    int m_fd = -1;
    pid_t m_pid = -1;
};

QByteArray probeMessage(const QString &interface, quint16 count, int given) {
    Request request;
    request.kind = RequestKind::Probe;
    request.id = 5;
    request.interfaceName = interface.toStdString();
    request.deadlineMs = 10;
    for (int i = 0; i < given; ++i)
        request.addresses.push_back({10, 204, std::uint8_t(i >> 8), std::uint8_t(i)});
    std::vector<std::uint8_t> message = encodeRequest(request);
    // The count is stored low byte first: 1025 (0x0401) becomes 0x01 then 0x04.
    message[layout::PROBE_COUNT] = std::uint8_t(count);
    message[layout::PROBE_COUNT + 1] = std::uint8_t(count >> 8);
    return QByteArray(reinterpret_cast<const char *>(message.data()), int(message.size()));
}

// One "address MAC" line per answered entry, in the order the result lists them, so comparisons
// also check order.
QStringList answeredText(const ProbeResult &result) {
    QStringList list;
    for (const ProbeResult::Answered &answered : result.answered)
        list << ipv4Text(answered.address) + QLatin1Char(' ') + CardRecord::macToText(answered.mac);
    return list;
}

} // namespace

class tst_arpprobe : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void answeredAddressesOnly_data();
    void answeredAddressesOnly();
    void throughTheEventLoop();
    void otherHostsClaims_data();
    void otherHostsClaims();
    void onlyTheHelpersProbesLeave();
    void boundsOfTheRequest_data();
    void boundsOfTheRequest();
    void onlyAUsableInterface_data();
    void onlyAUsableInterface();
    void pacedAsADiscovery();

private:
    QString m_host;
    MacAddress m_hostMac{};
    MacAddress m_cardsMac{};
};

// Needs both MACs: the host end's to build the expected probes, the cards end's to name who
// answers for 10.203.0.2.
void tst_arpprobe::initTestCase() {
    QVERIFY2(SimulatedCards::segmentAvailable(), "run through tools/segment.sh");
    m_host = env("SEG_HOST_IF");
    m_hostMac = macOf(m_host);
    QVERIFY(m_hostMac != MacAddress{});
    // The cards' end is in another namespace: its address from its own sysfs there.
    QProcess ip;
    // `ip -br link show` prints name, state and MAC, so the MAC is the third field.
    ip.start(QStringLiteral("ip"),
             {QStringLiteral("-n"), env("SEG_CARDS_NS"), QStringLiteral("-br"),
              QStringLiteral("link"), QStringLiteral("show"), env("SEG_CARDS_IF")});
    QVERIFY(ip.waitForFinished());
    const QStringList fields =
        QString::fromLatin1(ip.readAllStandardOutput()).simplified().split(' ');
    QVERIFY(fields.size() >= 3);
    // Strips the colons and decodes the hex. Anything other than six bytes fails the check and
    // prints the fields read.
    const QByteArray hex = fields.at(2).toLatin1().replace(':', "");
    const QByteArray cards = QByteArray::fromHex(hex);
    QVERIFY2(cards.size() == 6, qPrintable(fields.join(' ')));
    std::copy(cards.begin(), cards.end(), m_cardsMac.begin());
}

void tst_arpprobe::answeredAddressesOnly_data() {
    QTest::addColumn<QStringList>("probed");
    QTest::addColumn<QStringList>("answered"); // by the cards namespace (10.203.0.2)

    QTest::newRow("the cards namespace's address")
        << QStringList{"10.203.0.2"} << QStringList{"10.203.0.2"};
    QTest::newRow("among addresses nobody holds")
        << QStringList{"10.203.0.50", "10.203.0.2", "10.203.0.51"} << QStringList{"10.203.0.2"};
    QTest::newRow("addresses nobody holds")
        << QStringList{"10.203.0.50", "10.203.0.51"} << QStringList{};
}

void tst_arpprobe::answeredAddressesOnly() {
    QFETCH(QStringList, probed);
    QFETCH(QStringList, answered);

    QVector<quint32> addresses;
    for (const QString &address : probed)
        addresses << ipv4(address);
    CardLink link;
    const ProbeResult result = link.probeAddresses(m_host, addresses, WINDOW);
    QVERIFY2(result.error.kind == LinkError::None, qPrintable(result.error.text));
    QStringList expected;
    for (const QString &address : answered)
        expected << address + QLatin1Char(' ') + CardRecord::macToText(m_cardsMac);
    QCOMPARE(answeredText(result), expected);
}

void tst_arpprobe::throughTheEventLoop() {
    // Queued behind a search, as the window would ask.
    CardLink link;
    // The receiver both callbacks are tied to; it lives until the test ends, so neither is
    // dropped.
    QObject context;
    bool searched = false;
    std::optional<ProbeResult> probed;
    // A short 100 ms search queued first. The probe's callback checks that the search's completion
    // ran before it.
    link.searchAllAsync(
        &context, [](const FoundCard &) {}, [&searched](const SearchResult &) { searched = true; },
        std::chrono::milliseconds(100));
    link.probeAddressesAsync(&context, m_host, {ipv4("10.203.0.50"), ipv4("10.203.0.2")}, WINDOW,
                             [&](const ProbeResult &result) {
                                 QVERIFY(searched);
                                 probed = result;
                             });
    // QTRY_VERIFY_WITH_TIMEOUT spins the event loop, which is what delivers the queued results.
    QTRY_VERIFY_WITH_TIMEOUT(probed.has_value(), 10000);
    QVERIFY2(probed->error.kind == LinkError::None, qPrintable(probed->error.text));
    QCOMPARE(answeredText(*probed), QStringList{"10.203.0.2 " + CardRecord::macToText(m_cardsMac)});

    // A list the helper would refuse never leaves the link.
    std::optional<ProbeResult> refused;
    // An empty list must be refused with the same text the helper gives for a count of 0
    // (boundsOfTheRequest's first row).
    link.probeAddressesAsync(&context, m_host, {}, WINDOW,
                             [&refused](const ProbeResult &result) { refused = result; });
    QTRY_VERIFY_WITH_TIMEOUT(refused.has_value(), 10000);
    QVERIFY2(refused->error.text.contains(QStringLiteral("a probe of 0 addresses")),
             qPrintable(refused->error.text));
}

void tst_arpprobe::otherHostsClaims_data() {
    QTest::addColumn<int>("operation");
    QTest::addColumn<QString>("senderIp");
    QTest::addColumn<QString>("targetIp");
    QTest::addColumn<bool>("toThisHost"); // else to another host's address
    QTest::addColumn<bool>("reported");   // a claim on 10.203.0.88, the address probed

    QTest::newRow("reply for the probed address") << 2 << "10.203.0.88"
                                                  << "10.203.0.1" << true << true;
    QTest::newRow("announcement of the probed address") << 1 << "10.203.0.88"
                                                        << "10.203.0.88" << true << true;
    QTest::newRow("another host's probe of the probed address") << 1 << "0.0.0.0"
                                                                << "10.203.0.88" << true << true;
    QTest::newRow("reply for an address not probed") << 2 << "10.203.0.99"
                                                     << "10.203.0.1" << true << false;
    QTest::newRow("announcement of an address not probed") << 1 << "10.203.0.99"
                                                           << "10.203.0.99" << true << false;
    QTest::newRow("another host's probe of an address not probed")
        << 1 << "0.0.0.0"
        << "10.203.0.99" << true << false;
    // The same reply addressed to another MAC must not be reported, although it reaches the host
    // end.
    QTest::newRow("reply for the probed address, to another host")
        << 2 << "10.203.0.88"
        << "10.203.0.1" << false << false;
}

void tst_arpprobe::otherHostsClaims() {
    QFETCH(int, operation);
    QFETCH(QString, senderIp);
    QFETCH(QString, targetIp);
    QFETCH(bool, toThisHost);
    QFETCH(bool, reported);

    const MacAddress other{0x02, 0x00, 0x00, 0x00, 0x00, 0x88};
    const MacAddress elsewhere{0x02, 0x00, 0x00, 0x00, 0x00, 0x77};
    const MacAddress broadcast{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    // Replies (operation 2) go to this host and requests go to broadcast. For the last row,
    // operation 2 with toThisHost false goes to 02:00:00:00:00:77.
    const MacAddress destination = !toThisHost ? elsewhere : operation == 2 ? m_hostMac : broadcast;
    // Repeated every 20 ms, so the frame falls inside the 400 ms window whenever the probe starts.
    SegmentHost host({arpFrame(destination, other, operation, ipv4(senderIp), ipv4(targetIp))});
    QVERIFY(host.started());
    CardLink link;
    const ProbeResult result = link.probeAddresses(m_host, {ipv4("10.203.0.88")}, WINDOW);
    QVERIFY2(result.error.kind == LinkError::None, qPrintable(result.error.text));
    // A claim is reported with the MAC of the host that made it, 02:00:00:00:00:88.
    QCOMPARE(answeredText(result),
             reported ? QStringList{"10.203.0.88 " + CardRecord::macToText(other)} : QStringList{});
}

void tst_arpprobe::onlyTheHelpersProbesLeave() {
    // Opened before the probe so every frame that reaches the cards' end waits in its queue.
    const int watch = cardsSideSocket(env("SEG_CARDS_IF"));
    QVERIFY(watch >= 0);
    QVector<quint32> addresses;
    for (quint32 address = ipv4("10.203.0.100"); address < ipv4("10.203.0.140"); ++address)
        addresses << address;
    addresses << ipv4("10.203.0.2");
    CardLink link;
    const ProbeResult result = link.probeAddresses(m_host, addresses, WINDOW);
    QVERIFY2(result.error.kind == LinkError::None, qPrintable(result.error.text));

    // Every frame that came in on the cards' side: one ARP probe for each address, in
    // order, each to every host from the host end's address with the sender address
    // 0.0.0.0 and no target Ethernet address.
    QList<Frame> frames;
    QByteArray buffer(2048, '\0');
    // Drains the non-blocking socket; the first recvfrom that finds nothing ends the loop.
    for (;;) {
        sockaddr_ll from{};
        socklen_t length = sizeof from;
        const ssize_t size = ::recvfrom(watch, buffer.data(), std::size_t(buffer.size()), 0,
                                        reinterpret_cast<sockaddr *>(&from), &length);
        if (size < 0)
            break;
        if (from.sll_pkttype != PACKET_OUTGOING)
            frames << buffer.left(int(size));
    }
    ::close(watch);
    QCOMPARE(frames.size(), addresses.size());
    for (int i = 0; i < frames.size(); ++i) {
        const Frame expected =
            arpFrame({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, m_hostMac, 1, 0, addresses.at(i));
        QCOMPARE(frames.at(i).toHex(), expected.toHex());
    }
}

void tst_arpprobe::boundsOfTheRequest_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("given");
    QTest::addColumn<QString>("says");

    // An empty probe. Its text is the same one the link must give (throughTheEventLoop).
    QTest::newRow("no address") << 0 << 0 << "a probe of 0 addresses";
    // 1025 exceeds the bound. The message carries only 1024 addresses, so the count is judged
    // before the list's length.
    QTest::newRow("1025 addresses") << 1025 << 1024 << "a probe of 1025 addresses";
    // A count of 1024 is within the bound but claims one address more than the message holds. The
    // refusal must therefore come from the mismatch.
    QTest::newRow("more addresses said than given") << 1024 << 1023 << "not 4120";
}

void tst_arpprobe::boundsOfTheRequest() {
    QFETCH(int, count);
    QFETCH(int, given);
    QFETCH(QString, says);

    // Opened first, so any frame the helper sent before refusing would be queued.
    const int watch = cardsSideSocket(env("SEG_CARDS_IF"));
    QVERIFY(watch >= 0);
    RawHelper helper;
    const std::vector<Reply> replies = helper.exchange(probeMessage(m_host, quint16(count), given));
    QVERIFY(!replies.empty() && replies.back().kind == ReplyKind::End);
    // Exactly one Error, then End.
    QCOMPARE(int(replies.size()), 2);
    QCOMPARE(replies.front().error, ErrorKind::BadRequest);
    QVERIFY2(QString::fromStdString(replies.front().text).contains(says),
             replies.front().text.c_str());
    // Nothing went out.
    char frame[2048];
    // Non-blocking, so -1 means the queue is empty: no frame reached the cards' side.
    QCOMPARE(::recv(watch, frame, sizeof frame, 0), ssize_t(-1));
    ::close(watch);

    // The link does not ask for more than the helper takes.
    CardLink link;
    QVector<quint32> addresses;
    // The link gets exactly `count` addresses. With 0 or 1025 it must refuse before asking the
    // helper; with 1024 it must go through.
    for (int i = 0; i < count; ++i)
        addresses << ipv4("10.204.0.0") + quint32(i);
    const ProbeResult refused = link.probeAddresses(m_host, addresses, WINDOW);
    QCOMPARE(refused.error.kind == LinkError::None, count >= 1 && count <= 1024);
}

void tst_arpprobe::onlyAUsableInterface_data() {
    QTest::addColumn<QString>("interface");
    QTest::newRow("loopback") << "lo";
    QTest::newRow("no such interface") << "nosuch0";
    // An Ethernet interface of the segment's host namespace (a veth pair made here, and
    // gone with it), left down.
    QTest::newRow("an interface that is down") << "ua" + env("SEG_ID");
}

void tst_arpprobe::onlyAUsableInterface() {
    QFETCH(QString, interface);
    // The veth end is created but never brought up. adapterMac must still find it, so the refusal
    // below is for being down, not for being missing.
    if (interface.startsWith(QLatin1String("ua"))) {
        QCOMPARE(QProcess::execute(QStringLiteral("ip"),
                                   {QStringLiteral("link"), QStringLiteral("add"), interface,
                                    QStringLiteral("type"), QStringLiteral("veth"),
                                    QStringLiteral("peer"), QStringLiteral("name"),
                                    QStringLiteral("ub") + env("SEG_ID")}),
                 0);
        QVERIFY(CardLink::adapterMac(interface).has_value());
    }
    // Runs on every way out, including a failed QCOMPARE. Deleting one veth end also removes its
    // peer.
    const auto removeDummy = qScopeGuard([&interface] {
        if (interface.startsWith(QLatin1String("ua")))
            QProcess::execute(QStringLiteral("ip"),
                              {QStringLiteral("link"), QStringLiteral("del"), interface});
    });
    CardLink link;
    const ProbeResult host = link.probeAddresses(interface, {ipv4("10.203.0.2")}, WINDOW);
    // All three rows, loopback, missing and down, get the same kind and text.
    QCOMPARE(host.error.kind, LinkError::NoSuchInterface);
    QVERIFY2(host.error.text.contains(QStringLiteral("not an up Ethernet interface")),
             qPrintable(host.error.text));
    QVERIFY(host.answered.isEmpty());
}

void tst_arpprobe::pacedAsADiscovery() {
    // Probes count as discoveries of their interface: at most 4 in a second, then Busy
    // with nothing sent. On the second pair, which no other test probes.
    const int watch = cardsSideSocket(env("SEG_CARDS_IF2"));
    QVERIFY(watch >= 0);
    CardLink link;
    QList<LinkError::Kind> kinds;
    for (int i = 0; i < 5; ++i)
        kinds << link.probeAddresses(env("SEG_HOST_IF2"), {ipv4("10.203.0.60") + quint32(i)},
                                     std::chrono::milliseconds(1))
                     .error.kind;
    QCOMPARE(kinds.count(LinkError::None), 4);
    QCOMPARE(kinds.last(), LinkError::Busy);
    int sent = 0;
    char frame[2048];
    sockaddr_ll from{};
    socklen_t length = sizeof from;
    // recvfrom overwrites `length`, so it is reset before each call. Frames the cards' side sent
    // itself are skipped as outgoing.
    while (::recvfrom(watch, frame, sizeof frame, 0, reinterpret_cast<sockaddr *>(&from), &length) >
           0) {
        sent += from.sll_pkttype != PACKET_OUTGOING ? 1 : 0;
        length = sizeof from;
    }
    ::close(watch);
    // Four frames for the four that went through; the Busy probe sent nothing.
    QCOMPARE(sent, 4);
}

QTEST_GUILESS_MAIN(tst_arpprobe)
#include "tst_arpprobe.moc"
