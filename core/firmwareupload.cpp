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
// The longest wait for the card's own close once the image is through.
constexpr int CLOSE_WAIT_MS = 500;

} // namespace

// What the worker thread gets: its own copies, the stop flag, and a way to report
// progress (posted to the object's thread).
struct FirmwareUpload::Transfer {
    QString fileName;
    QByteArray bytes;       // the image itself, checked by the caller (fromBytes)
    bool fromBytes = false; // else the file is checked and read piece by piece
    std::optional<QHostAddress> host;
    quint16 port = PORT;
    int waitMs = WAIT_MS;
    int deadlineBaseMs = DEADLINE_BASE_MS;
    int deadlinePerPieceMs = DEADLINE_MS_PER_PIECE;
    qint64 deadline = -1; // ms from `clock`'s start, once the image's size is known
    QElapsedTimer clock;  // from the start of the connection
    const std::atomic<bool> *stop = nullptr;
    std::function<void(int)> reportProgress;

    bool stopped() const { return stop->load(std::memory_order_relaxed); }
    bool pastDeadline() const { return deadline >= 0 && clock.elapsed() >= deadline; }

    // A blocking wait of up to `ms` (never past the deadline) in slices: `step(sliceMs)`
    // returns true when the wait is over; false when it timed out or a stop was requested.
    bool waitFor(int ms, const std::function<bool(int)> &step) const {
        QElapsedTimer waited;
        waited.start();
        while (!stopped()) {
            qint64 left = ms - waited.elapsed();
            if (deadline >= 0)
                left = std::min(left, deadline - clock.elapsed());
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

qint64 FirmwareUpload::deadlineMs(qint64 imageSize, int baseMs, int perPieceMs) {
    const qint64 pieces = (imageSize + FirmwareImage::PIECE_SIZE - 1) / FirmwareImage::PIECE_SIZE;
    return qint64(baseMs) + pieces * perPieceMs;
}

bool FirmwareUpload::start(const QString &fileName, const std::optional<QHostAddress> &host,
                           quint16 port) {
    if (m_thread != nullptr)
        return false;
    auto transfer = std::make_shared<Transfer>();
    transfer->fileName = fileName;
    transfer->host = host;
    transfer->port = port;
    return startTransfer(transfer);
}

bool FirmwareUpload::start(const QByteArray &image, const std::optional<QHostAddress> &host,
                           quint16 port) {
    if (m_thread != nullptr)
        return false;
    auto transfer = std::make_shared<Transfer>();
    transfer->bytes = image; // shared with the caller's copy, never written to
    transfer->fromBytes = true;
    transfer->host = host;
    transfer->port = port;
    return startTransfer(transfer);
}

bool FirmwareUpload::startTransfer(const std::shared_ptr<Transfer> &transfer) {
    m_stop.store(false);
    const unsigned generation = ++m_generation;
    transfer->waitMs = m_waitMs;
    transfer->deadlineBaseMs = m_deadlineBaseMs;
    transfer->deadlinePerPieceMs = m_deadlinePerPieceMs;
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

namespace {

FirmwareUpload::Outcome checkOutcome(FirmwareImage::Status status) {
    using Outcome = FirmwareUpload::Outcome;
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
    return Outcome::Done;
}

} // namespace

namespace {

// The image is through: the end of the connection tells the card so. The card's own
// close is awaited a moment (CLOSE_WAIT_MS at most), so that the upload ends once the
// card has taken the end of its image, not while that is still on its way (a search
// started at once would find the card as it was). What it still sends is dropped.
void awaitCardsClose(const FirmwareUpload::Transfer &transfer, int fd) {
    if (fd < 0 || ::shutdown(fd, SHUT_WR) != 0)
        return;
    transfer.waitFor(CLOSE_WAIT_MS, [fd](int ms) {
        pollfd watched{fd, POLLIN, 0};
        if (::poll(&watched, 1, ms) <= 0)
            return false;
        char chunk[256];
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
        return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
    });
}

} // namespace

FirmwareUpload::Outcome FirmwareUpload::run(Transfer &transfer) {
    // The image: the bytes given, or the file checked and then read piece by piece.
    std::optional<FirmwareImage> file;
    qint64 size = transfer.bytes.size();
    if (transfer.fromBytes) {
        if (const Outcome checked = checkOutcome(FirmwareImage::checkBytes(transfer.bytes));
            checked != Outcome::Done)
            return checked;
    } else {
        file.emplace(transfer.fileName);
        if (const Outcome checked = checkOutcome(file->check()); checked != Outcome::Done)
            return checked;
        size = file->size();
    }
    if (transfer.stopped())
        return Outcome::Cancelled;
    transfer.clock.start();
    transfer.deadline = deadlineMs(size, transfer.deadlineBaseMs, transfer.deadlinePerPieceMs);

    QTcpSocket socket;
    // Unbuffered: each piece goes to the system as it is written, and the answers are
    // read as they come (see sendImage()).
    if (transfer.host)
        socket.connectToHost(*transfer.host, transfer.port,
                             QIODevice::ReadWrite | QIODevice::Unbuffered);
    const bool connected = transfer.host && waitConnected(transfer, socket);
    if (!connected) {
        if (file)
            file->close();
        socket.abort();
        if (transfer.stopped())
            return Outcome::Cancelled;
        return Outcome::NoConnection;
    }

    const Outcome outcome = sendImage(transfer, file ? &*file : nullptr, socket);
    if (file)
        file->close();
    if (outcome == Outcome::Done)
        awaitCardsClose(transfer, int(socket.socketDescriptor()));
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
    FirmwareImage *file; // none: the transfer's bytes
    int fd = -1;
    quint64 size = 0;
    quint64 total = 0;
    QByteArray answers;  // answer bytes that no piece has taken yet
    int owed = 0;        // pieces sent whose answer has not come yet
    int shown = -1;      // the last progress value reported
    bool closed = false; // the card ended the connection (or it failed)
    // The first sign of a lost connection.
    QString lostBecause;

    bool atEnd() const { return total >= size; }
    qint64 pieces() const {
        return qint64((size + FirmwareImage::PIECE_SIZE - 1) / FirmwareImage::PIECE_SIZE);
    }

    // The next piece, from the file or the bytes; -1 when the file cannot be read.
    qint64 readPiece(char *buffer) {
        if (file != nullptr)
            return file->readPiece(buffer);
        const qint64 count =
            std::min<qint64>(FirmwareImage::PIECE_SIZE, qint64(size) - qint64(total));
        std::memcpy(buffer, transfer.bytes.constData() + total, size_t(count));
        return count;
    }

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
    // Why a wait or a write ended without what it waited for.
    std::optional<Outcome> interrupted() const {
        if (transfer.stopped())
            return Outcome::Cancelled;
        if (transfer.pastDeadline())
            return Outcome::TooSlow;
        return std::nullopt;
    }

    // The answer bytes the card has sent so far, without waiting; notes the end. At most
    // ANSWER_READ_LIMIT bytes a call, and never more kept than the image has pieces (more
    // could answer nothing): what a card streams beyond stays in the kernel's buffer.
    void readAnswers() {
        char chunk[256];
        int read = 0;
        const int room = int(std::min<qint64>(pieces(), FirmwareImage::MAX_SIZE));
        while (read < FirmwareUpload::ANSWER_READ_LIMIT && answers.size() < room &&
               !transfer.stopped()) {
            const size_t wanted =
                size_t(std::min<int>({int(sizeof chunk), FirmwareUpload::ANSWER_READ_LIMIT - read,
                                      room - answers.size()}));
            const ssize_t n = ::recv(fd, chunk, wanted, MSG_DONTWAIT);
            if (n > 0) {
                answers.append(chunk, int(n));
                read += int(n);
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

    // Waits (up to the answer wait) until an answer byte is there or the connection ends.
    void awaitAnswer() {
        if (!answers.isEmpty())
            return;
        transfer.waitFor(transfer.waitMs, [this](int ms) {
            if (!waitReady(POLLIN, ms))
                return false;
            readAnswers();
            return !answers.isEmpty() || closed;
        });
    }

    // Takes the answers of the pieces owed, up to `count`; CardError at a refusal.
    std::optional<Outcome> takeAnswers(int count) {
        while (count > 0 && owed > 0 && !answers.isEmpty()) {
            const char answer = answers.at(0);
            answers.remove(0, 1);
            --owed;
            --count;
            if (answer == CARD_ERROR_ANSWER)
                return Outcome::CardError;
        }
        return std::nullopt;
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
        if (const std::optional<Outcome> ended = interrupted())
            return ended;
        const qint64 count = readPiece(buffer);
        if (count <= 0)
            return Outcome::FileUnreadable;
        if (closed || !writeAll(buffer, count)) {
            if (const std::optional<Outcome> ended = interrupted())
                return ended;
            return lost();
        }
        total += quint64(count);
        ++owed;

        // Only data that comes after this piece ends the wait; every byte that came is
        // kept. The piece takes one, and a late answer of an earlier piece takes its own
        // too. A wait that ends with the connection ends too.
        awaitAnswer();
        if (transfer.stopped())
            return Outcome::Cancelled;
        // An answer that came in before the connection ended still counts.
        if (const std::optional<Outcome> refused = takeAnswers(owed))
            return refused;
        if (owed > 0 && closed)
            return lost(); // the card is gone without answering this piece
        if (owed > 0 && transfer.pastDeadline())
            return Outcome::TooSlow;
        if (owed >= FirmwareUpload::SILENT_PIECES_LIMIT) {
            qDebug() << "no answer to" << owed << "pieces";
            return Outcome::NoAnswer;
        }
        const int percent = int(total * 100 / size);
        if (percent != shown) {
            shown = percent;
            transfer.reportProgress(percent);
        }
        return std::nullopt;
    }

    // After the last piece: every byte has gone to the kernel already. A piece still
    // unanswered gets one more wait; answers still unread are read, so that the orderly
    // close is not turned into a reset.
    Outcome finish() {
        if (transfer.stopped())
            return Outcome::Cancelled;
        if (owed > 0 && !closed) {
            transfer.waitFor(transfer.waitMs, [this](int ms) {
                if (!waitReady(POLLIN, ms))
                    return false;
                readAnswers();
                return int(answers.size()) >= owed || closed;
            });
        } else {
            readAnswers();
        }
        if (const std::optional<Outcome> refused = takeAnswers(owed))
            return *refused;
        if (owed > 0) {
            if (const std::optional<Outcome> ended = interrupted())
                return *ended;
            qDebug() << "no answer to" << owed << "pieces at the end";
            return closed ? lost() : Outcome::NoAnswer;
        }
        if (file != nullptr && !file->handedOutAsChecked())
            return Outcome::FileChanged;
        return Outcome::Done;
    }
};

} // namespace

FirmwareUpload::Outcome FirmwareUpload::sendImage(Transfer &transfer, FirmwareImage *image,
                                                  QTcpSocket &socket) {
    Sending sending{transfer,
                    image,
                    int(socket.socketDescriptor()),
                    quint64(image != nullptr ? image->size() : transfer.bytes.size()),
                    0,
                    QByteArray(),
                    0,
                    -1,
                    false,
                    QString()};
    while (!sending.atEnd()) {
        if (const std::optional<Outcome> ended = sending.sendPiece())
            return *ended;
    }
    return sending.finish();
}
