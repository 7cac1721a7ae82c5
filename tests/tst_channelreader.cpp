// The reader of the capture helper's channel on a thread of its own: what it hands on,
// in which order, where it stops, and that a full store resumes once taken from. A
// socket pair stands for the helper; no network.

#include "channelreader.h"

#include <QtTest>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <thread>

namespace {

using Kind = CaptureHelper::Message::Kind;

constexpr std::uint32_t ID = 7;

std::vector<std::uint8_t> frame(std::uint32_t id, std::uint8_t serialByte) {
    capture::Reply reply;
    reply.kind = capture::ReplyKind::Frame;
    reply.id = id;
    reply.interfaceName = "veth0";
    reply.record[0] = serialByte;
    return capture::encodeReply(reply);
}

std::vector<std::uint8_t> end(std::uint32_t id) {
    capture::Reply reply;
    reply.kind = capture::ReplyKind::End;
    reply.id = id;
    return capture::encodeReply(reply);
}

// The helper's end of a channel.
struct Channel {
    int ends[2] = {-1, -1};
    Channel() { ::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends); }
    ~Channel() {
        closeHelperEnd();
        if (ends[0] >= 0)
            ::close(ends[0]);
    }
    int program() const { return ends[0]; }
    bool send(const std::vector<std::uint8_t> &bytes) const {
        return ::send(ends[1], bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size());
    }
    void closeHelperEnd() {
        if (ends[1] >= 0)
            ::close(ends[1]);
        ends[1] = -1;
    }
};

bool readable(int fd, int ms) {
    pollfd ready{fd, POLLIN, 0};
    return ::poll(&ready, 1, ms) == 1;
}

// Takes until a message that ends the reading, or `ms` pass.
std::vector<CaptureHelper::Message> takeAll(ChannelReader &reader, int ms = 5000) {
    std::vector<CaptureHelper::Message> all;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        for (CaptureHelper::Message &message : reader.take(1000)) {
            const bool last = message.kind != Kind::Reply;
            all.push_back(std::move(message));
            if (last)
                return all;
        }
        readable(reader.readyFd(), 20);
    }
    return all;
}

} // namespace

class tst_channelreader : public QObject {
    Q_OBJECT

private slots:
    void handsOnInOrder_data();
    void handsOnInOrder();
    void nothingAfterTheEndIsRead();
    void aFullStoreResumes();
    void stopsWhileWaiting();
};

// What the helper sends ("F<n>": a frame of this request, "O": another request's frame,
// "E": the End, "X": a malformed message, "V": another release's, "C": the helper's end
// closed) and what the reader hands on ("R<n>": a reply, then the kind that ends it).
void tst_channelreader::handsOnInOrder_data() {
    QTest::addColumn<QStringList>("sent");
    QTest::addColumn<QStringList>("handed");
    QTest::newRow("replies, then the end")
        << QStringList{"F1", "F2", "F3", "E"} << QStringList{"R1", "R2", "R3", "ended"};
    QTest::newRow("another request's frames are skipped")
        << QStringList{"O", "F1", "O", "F2", "E"} << QStringList{"R1", "R2", "ended"};
    QTest::newRow("the helper goes") << QStringList{"F1", "C"} << QStringList{"R1", "closed"};
    QTest::newRow("a malformed message ends it")
        << QStringList{"F1", "X", "F2"} << QStringList{"R1", "malformed"};
    QTest::newRow("another release's message ends it")
        << QStringList{"V", "F1"} << QStringList{"other version"};
}

void tst_channelreader::handsOnInOrder() {
    QFETCH(QStringList, sent);
    QFETCH(QStringList, handed);
    Channel channel;
    ChannelReader reader;
    QVERIFY(reader.start(channel.program(), ID));
    for (const QString &what : sent) {
        if (what.startsWith('F'))
            QVERIFY(channel.send(frame(ID, std::uint8_t(what.mid(1).toInt()))));
        else if (what == "O")
            QVERIFY(channel.send(frame(ID - 1, 99)));
        else if (what == "E")
            QVERIFY(channel.send(end(ID)));
        else if (what == "X")
            QVERIFY(channel.send({capture::PROTOCOL_VERSION, 0x77, 0, 0, 0, 0}));
        else if (what == "V")
            QVERIFY(channel.send({std::uint8_t(capture::PROTOCOL_VERSION + 1), 4, 7, 0, 0, 0}));
        else if (what == "C")
            channel.closeHelperEnd();
    }
    QVERIFY2(readable(reader.readyFd(), 5000), "no signal that messages wait");
    QStringList got;
    for (const CaptureHelper::Message &message : takeAll(reader)) {
        switch (message.kind) {
        case Kind::Reply:
            got << QStringLiteral("R%1").arg(message.reply.record[0]);
            break;
        case Kind::Ended:
            got << "ended";
            break;
        case Kind::Closed:
            got << "closed";
            break;
        case Kind::Malformed:
            got << "malformed";
            break;
        case Kind::OtherVersion:
            got << "other version";
            break;
        default:
            got << QStringLiteral("kind %1").arg(int(message.kind));
        }
    }
    QCOMPARE(got, handed);
    reader.stop();
}

// The next request's messages stay in the channel for the reader of that request.
void tst_channelreader::nothingAfterTheEndIsRead() {
    Channel channel;
    ChannelReader reader;
    QVERIFY(reader.start(channel.program(), ID));
    QVERIFY(channel.send(end(ID)));
    QVERIFY(channel.send(frame(ID + 1, 5)));
    QCOMPARE(takeAll(reader).size(), std::size_t(1));
    reader.stop();
    QVERIFY(reader.start(channel.program(), ID + 1));
    QVERIFY(channel.send(end(ID + 1)));
    const std::vector<CaptureHelper::Message> next = takeAll(reader);
    QCOMPARE(next.size(), std::size_t(2));
    QCOMPARE(int(next.front().kind), int(Kind::Reply));
    QCOMPARE(int(next.front().reply.record[0]), 5);
    reader.stop();
}

// More messages than the reader holds: it stops reading (the helper waits) and goes
// on once some are taken; every one arrives, in order.
void tst_channelreader::aFullStoreResumes() {
    Channel channel;
    ChannelReader reader;
    QVERIFY(reader.start(channel.program(), ID));
    const int count = int(ChannelReader::MAX_WAITING) + 5000;
    // The helper sends without blocking: when the channel has no room while the store
    // holds its most, the reader has stopped reading, and the helper waits for room.
    std::atomic<bool> blockedWhileFull{false};
    std::atomic<bool> allSent{false};
    std::thread helper([&] {
        const auto sendOne = [&](const std::vector<std::uint8_t> &bytes) {
            for (;;) {
                const ssize_t sent = ::send(channel.ends[1], bytes.data(), bytes.size(),
                                            MSG_NOSIGNAL | MSG_DONTWAIT);
                if (sent == ssize_t(bytes.size()))
                    return true;
                if (sent >= 0 || errno != EAGAIN)
                    return false;
                // No room: look again at the store until the reader makes room (the
                // socket says it has room only once three quarters of it are free).
                pollfd room{channel.ends[1], POLLOUT, 0};
                for (int tries = 0; tries < 2000; ++tries) {
                    if (reader.waiting() >= ChannelReader::MAX_WAITING)
                        blockedWhileFull = true;
                    if (::poll(&room, 1, 10) == 1)
                        break;
                }
                if (!(room.revents & POLLOUT))
                    return false;
            }
        };
        for (int i = 0; i < count; ++i) {
            if (!sendOne(frame(ID, std::uint8_t(i % 251))))
                return;
        }
        sendOne(end(ID));
        allSent = true;
    });
    // Nothing is taken until the store is full and the helper waits for room.
    QTRY_VERIFY_WITH_TIMEOUT(blockedWhileFull || allSent, 20000);
    const bool wasFull = blockedWhileFull && !allSent;
    const std::size_t held = reader.waiting();
    int replies = 0;
    bool inOrder = true;
    bool ended = false;
    QElapsedTimer clock;
    clock.start();
    while (!ended && clock.elapsed() < 20000) {
        for (const CaptureHelper::Message &message : reader.take(4096)) {
            if (message.kind == Kind::Ended) {
                ended = true;
                break;
            }
            inOrder = inOrder && message.reply.record[0] == std::uint8_t(replies % 251);
            ++replies;
        }
        readable(reader.readyFd(), 20);
    }
    if (!ended) {
        // The helper waits for room that never comes: free it before waiting for it.
        reader.stop();
        ::shutdown(channel.program(), SHUT_RDWR);
    }
    helper.join();
    QVERIFY2(wasFull, "the helper sent everything: the store took it all");
    QVERIFY2(held >= ChannelReader::MAX_WAITING &&
                 held < ChannelReader::MAX_WAITING + ChannelReader::SLICE,
             qPrintable(QStringLiteral("%1 messages held").arg(held)));
    QVERIFY2(ended, qPrintable(QStringLiteral("%1 of %2 replies, no end").arg(replies).arg(count)));
    QCOMPARE(replies, count);
    QVERIFY(inOrder);
    reader.stop();
}

void tst_channelreader::stopsWhileWaiting() {
    Channel channel;
    ChannelReader reader;
    QVERIFY(reader.start(channel.program(), ID));
    QVERIFY(channel.send(frame(ID, 1)));
    QVERIFY(readable(reader.readyFd(), 5000));
    reader.stop(); // waiting in poll for more: returns, and drops what waits
    QVERIFY(!reader.isRunning());
    QVERIFY(reader.take(10).empty());
    QVERIFY(!readable(reader.readyFd(), 0));
}

QTEST_GUILESS_MAIN(tst_channelreader)
#include "tst_channelreader.moc"
