#include "firmwareupload.h"

#include "firmwareimage.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QNetworkSession>
#include <QTcpSocket>
#include <QThread>

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

#include <algorithm>
#include <functional>

namespace {

constexpr char CARD_ERROR_ANSWER = 1;
// The worker waits in slices of this length, so that a stop request ends it soon.
constexpr int SLICE_MS = 50;

} // namespace

// What the worker thread gets: its own copies, the stop flag, and a way to report
// progress (posted to the object's thread).
struct FirmwareUpload::Transfer {
    QString fileName;
    std::optional<QHostAddress> host;
    quint16 port = PORT;
    int waitMs = WAIT_MS;
    const std::atomic<bool> *stop = nullptr;
    std::function<void(int)> reportProgress;

    bool stopped() const { return stop->load(std::memory_order_relaxed); }

    // A blocking wait of up to `ms` in slices: `step(sliceMs)` returns true when the
    // wait is over; false when it timed out or a stop was requested.
    bool waitFor(int ms, const std::function<bool(int)> &step) const {
        QElapsedTimer clock;
        clock.start();
        while (!stopped()) {
            const qint64 left = ms - clock.elapsed();
            if (left <= 0)
                return false;
            if (step(int(std::min<qint64>(left, SLICE_MS))))
                return true;
        }
        return false;
    }
};

FirmwareUpload::FirmwareUpload(QObject *parent) : QObject(parent) {
    // For queued connections and signal spies that carry the outcome.
    qRegisterMetaType<FirmwareUpload::Outcome>();
    // A socket's first connection registers this type; registered here, on the object's
    // own thread, workers that connect at the same moment do not race to register it
    // (which Qt reports on standard error).
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    qRegisterMetaType<QSharedPointer<QNetworkSession>>();
    QT_WARNING_POP
}

FirmwareUpload::~FirmwareUpload() {
    stopWorker();
}

bool FirmwareUpload::start(const QString &fileName, const std::optional<QHostAddress> &host,
                           quint16 port) {
    if (m_thread != nullptr)
        return false;
    m_stop.store(false);
    const unsigned generation = ++m_generation;
    auto transfer = std::make_shared<Transfer>();
    transfer->fileName = fileName;
    transfer->host = host;
    transfer->port = port;
    transfer->waitMs = m_waitMs;
    transfer->stop = &m_stop;
    // Posted to this object's thread; nothing arrives once the object is gone (its
    // destructor waits for the worker first, and drops what is still posted).
    transfer->reportProgress = [this, generation](int percent) {
        QMetaObject::invokeMethod(
            this, [this, generation, percent] { workerProgress(generation, percent); },
            Qt::QueuedConnection);
    };
    m_thread.reset(QThread::create([this, generation, transfer] {
        const Outcome outcome = run(*transfer);
        QMetaObject::invokeMethod(
            this, [this, generation, outcome] { workerDone(generation, outcome); },
            Qt::QueuedConnection);
    }));
    m_thread->start();
    return true;
}

void FirmwareUpload::cancel() {
    if (m_thread == nullptr)
        return;
    stopWorker();
    emit finished(Outcome::Cancelled);
}

void FirmwareUpload::stopWorker() {
    if (m_thread == nullptr)
        return;
    m_stop.store(true);
    m_thread->wait();
    m_thread.reset();
    ++m_generation; // what the worker posted last is not for anyone now
}

void FirmwareUpload::workerProgress(unsigned generation, int percent) {
    if (generation == m_generation && m_thread != nullptr)
        emit progress(percent);
}

void FirmwareUpload::workerDone(unsigned generation, Outcome outcome) {
    if (generation != m_generation || m_thread == nullptr)
        return;
    m_thread->wait(); // it has posted this as its last act
    m_thread.reset();
    emit finished(outcome);
}

namespace {

// Waits up to the transfer's wait for the connection under way, in slices so that a stop request
// ends the wait soon. The socket's own wait cannot be sliced (a wait that times out
// gives the connection up), so the slices watch its descriptor, and the socket's
// wait runs only once the descriptor says the attempt has ended.
bool waitConnected(const FirmwareUpload::Transfer &transfer, QTcpSocket &socket) {
    QElapsedTimer clock;
    clock.start();
    while (socket.state() == QAbstractSocket::ConnectingState && !transfer.stopped()) {
        const qint64 left = transfer.waitMs - clock.elapsed();
        if (left <= 0)
            return false;
        pollfd watched{int(socket.socketDescriptor()), POLLOUT, 0};
        if (watched.fd < 0)
            return socket.waitForConnected(int(left));
        if (::poll(&watched, 1, int(std::min<qint64>(left, SLICE_MS))) > 0)
            return socket.waitForConnected(
                int(std::max<qint64>(1, transfer.waitMs - clock.elapsed())));
    }
    return socket.state() == QAbstractSocket::ConnectedState;
}

} // namespace

FirmwareUpload::Outcome FirmwareUpload::run(Transfer &transfer) {
    FirmwareImage image(transfer.fileName);
    const FirmwareImage::Status status = image.check();
    switch (status) {
    case FirmwareImage::Status::Valid:
        break;
    case FirmwareImage::Status::CannotOpen:
    case FirmwareImage::Status::NotRegular:
    case FirmwareImage::Status::TooLarge:
        return Outcome::CannotOpen;
    case FirmwareImage::Status::InvalidHeader:
    case FirmwareImage::Status::ReadError:
        return Outcome::InvalidHeader;
    case FirmwareImage::Status::InvalidHash:
        return Outcome::InvalidHash;
    }
    if (transfer.stopped())
        return Outcome::Cancelled;

    QTcpSocket socket;
    // Unbuffered: each piece goes to the system as it is written, and the answers are
    // read as they come (see sendImage()).
    if (transfer.host)
        socket.connectToHost(*transfer.host, transfer.port,
                             QIODevice::ReadWrite | QIODevice::Unbuffered);
    const bool connected = transfer.host && waitConnected(transfer, socket);
    if (!connected) {
        image.close();
        socket.abort();
        if (transfer.stopped())
            return Outcome::Cancelled;
        return Outcome::NoConnection;
    }

    const Outcome outcome = sendImage(transfer, image, socket);
    image.close();
    socket.disconnectFromHost();
    socket.abort();
    return outcome;
}

namespace {

// One image on its way to the card: piece after piece, each answered before the next.
// The socket was connected by Qt; the exchange itself goes straight through its
// descriptor (send, poll, recv), as a plain blocking client would, without Qt's buffers
// and waits in between: one piece and one answer byte at a time, the kernel's buffers
// are never full, and each call costs one system call.
struct Sending {
    using Outcome = FirmwareUpload::Outcome;

    FirmwareUpload::Transfer &transfer;
    FirmwareImage &image;
    int fd = -1;
    quint64 size = 0;
    quint64 total = 0;
    QByteArray answers;  // answer bytes that no piece has taken yet
    int shown = -1;      // the last progress value reported
    bool closed = false; // the card ended the connection (or it failed)
    // The first sign of a lost connection.
    QString lostBecause;

    void noteLoss(const QString &why) {
        closed = true;
        if (lostBecause.isEmpty())
            lostBecause = why;
    }
    Outcome lost() {
        if (lostBecause.isEmpty())
            lostBecause = QStringLiteral("the connection ended");
        qDebug() << "connection lost:" << lostBecause;
        return Outcome::ConnectionLost;
    }

    // Every answer byte the card has sent so far, without waiting; notes the end.
    void readAnswers() {
        char chunk[64];
        for (;;) {
            const ssize_t n = ::recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
            if (n > 0) {
                answers.append(chunk, int(n));
                continue;
            }
            if (n == 0)
                noteLoss(QStringLiteral("closed by the card"));
            else if (errno == EINTR)
                continue;
            else if (errno != EAGAIN && errno != EWOULDBLOCK)
                noteLoss(QString::fromLocal8Bit(std::strerror(errno)));
            return;
        }
    }

    // Waits up to `ms` for the descriptor to be ready for `events`; true when it is.
    bool waitReady(short events, int ms) const {
        pollfd watched{fd, events, 0};
        const int ready = ::poll(&watched, 1, ms);
        return ready > 0;
    }

    // Writes the whole piece (the kernel takes it at once unless its buffer is full).
    bool writeAll(const char *data, qint64 count) {
        qint64 done = 0;
        while (done < count && !closed) {
            const ssize_t n = ::send(fd, data + done, size_t(count - done), MSG_NOSIGNAL);
            if (n > 0) {
                done += n;
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                if (!transfer.waitFor(transfer.waitMs,
                                      [this](int ms) { return waitReady(POLLOUT, ms); }))
                    return false;
                continue;
            }
            noteLoss(QString::fromLocal8Bit(std::strerror(errno)));
        }
        return done == count;
    }

    // Sends the next piece and takes its answer; an outcome when the upload ends here.
    std::optional<Outcome> sendPiece() {
        char buffer[FirmwareImage::PIECE_SIZE];
        if (transfer.stopped())
            return Outcome::Cancelled;
        const qint64 count = image.readPiece(buffer);
        if (count < 0)
            return Outcome::FileUnreadable;
        if (closed || !writeAll(buffer, count)) {
            if (transfer.stopped())
                return Outcome::Cancelled;
            return lost();
        }
        total += quint64(count);

        // Only data that comes after this piece ends the wait; every byte that came is
        // kept, and each piece takes one. A wait that ends with the connection ends too.
        if (answers.isEmpty()) {
            transfer.waitFor(transfer.waitMs, [this](int ms) {
                if (!waitReady(POLLIN, ms))
                    return false;
                readAnswers();
                return !answers.isEmpty() || closed;
            });
        }
        if (transfer.stopped())
            return Outcome::Cancelled;
        if (!answers.isEmpty()) {
            // An answer that came in before the connection ended still counts.
            const char answer = answers.at(0);
            answers.remove(0, 1);
            if (answer == CARD_ERROR_ANSWER)
                return Outcome::CardError;
        } else if (closed) {
            return lost(); // the card is gone without answering this piece
        }
        const int percent = int(total * 100 / size);
        if (percent != shown) {
            shown = percent;
            transfer.reportProgress(percent);
        }
        return std::nullopt;
    }

    // After the last piece: every byte has gone to the kernel already; answers still
    // unread are read, so that the orderly close is not turned into a reset.
    Outcome finish() {
        if (transfer.stopped())
            return Outcome::Cancelled;
        readAnswers();
        if (!image.handedOutAsChecked())
            return Outcome::FileChanged;
        return Outcome::Done;
    }
};

} // namespace

FirmwareUpload::Outcome FirmwareUpload::sendImage(Transfer &transfer, FirmwareImage &image,
                                                  QTcpSocket &socket) {
    Sending sending{transfer,
                    image,
                    int(socket.socketDescriptor()),
                    quint64(image.size()),
                    0,
                    QByteArray(),
                    -1,
                    false,
                    QString()};
    while (!image.atEnd()) {
        if (const std::optional<Outcome> ended = sending.sendPiece())
            return *ended;
    }
    return sending.finish();
}
