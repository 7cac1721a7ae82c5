#include "firmwareupload.h"

#include "firmwareimage.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QTcpSocket>
#include <QThread>

#include <poll.h>

#include <algorithm>
#include <functional>

namespace {

constexpr char CARD_ERROR_ANSWER = 1;
// The worker waits in slices of this length, so that a stop request ends it soon.
constexpr int SLICE_MS = 50;

// Everything the card has sent so far.
void readAnswers(QTcpSocket &socket, QByteArray &answers) {
    char chunk[64];
    qint64 n = 0;
    do {
        n = socket.read(chunk, sizeof chunk);
        if (n > 0)
            answers.append(chunk, int(n));
    } while (n == qint64(sizeof chunk));
}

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
struct Sending {
    using Outcome = FirmwareUpload::Outcome;

    FirmwareUpload::Transfer &transfer;
    FirmwareImage &image;
    QTcpSocket &socket;
    quint64 size = quint64(image.size());
    quint64 total = 0;
    QByteArray answers; // answer bytes that no piece has taken yet
    int shown = -1;     // the last progress value reported
    // The first sign of a lost connection: later calls overwrite the socket's error.
    QString lostBecause;

    bool connectedNow() const { return socket.state() == QAbstractSocket::ConnectedState; }
    void noteLoss() {
        if (lostBecause.isEmpty() && !connectedNow())
            lostBecause = socket.errorString();
    }
    Outcome lost() {
        if (lostBecause.isEmpty())
            lostBecause = socket.errorString();
        qDebug() << "connection lost:" << lostBecause;
        return Outcome::ConnectionLost;
    }

    // Sends the next piece and takes its answer; an outcome when the upload ends here.
    std::optional<Outcome> sendPiece() {
        char buffer[FirmwareImage::PIECE_SIZE];
        if (transfer.stopped())
            return Outcome::Cancelled;
        const qint64 count = image.readPiece(buffer);
        if (count < 0)
            return Outcome::FileUnreadable;
        noteLoss();
        const qint64 written = connectedNow() ? socket.write(buffer, count) : -1;
        if (written != count)
            return lost();
        total += quint64(written);

        // Only data that comes after this piece ends the wait; every byte that came is
        // kept, and each piece takes one. A wait that ends with the connection ends too.
        const bool answered = transfer.waitFor(transfer.waitMs, [this](int ms) {
            return socket.waitForReadyRead(ms) || !connectedNow();
        });
        if (answered)
            readAnswers(socket, answers);
        if (transfer.stopped())
            return Outcome::Cancelled;
        noteLoss();
        if (!answers.isEmpty()) {
            // An answer that came in before the connection ended still counts.
            const char answer = answers.at(0);
            answers.remove(0, 1);
            if (answer == CARD_ERROR_ANSWER)
                return Outcome::CardError;
        } else if (!connectedNow()) {
            return lost(); // the card is gone without answering this piece
        }
        const int percent = int(total * 100 / size);
        if (percent != shown) {
            shown = percent;
            transfer.reportProgress(percent);
        }
        return std::nullopt;
    }

    // After the last piece: the last bytes must have left before the connection is
    // closed, and answers still unread would turn the orderly close into a reset.
    Outcome finish() {
        while (socket.bytesToWrite() > 0 && transfer.waitFor(transfer.waitMs, [this](int ms) {
            return socket.waitForBytesWritten(ms);
        })) {
        }
        if (transfer.stopped())
            return Outcome::Cancelled;
        if (socket.bytesToWrite() > 0)
            return lost();
        readAnswers(socket, answers);
        if (!image.handedOutAsChecked())
            return Outcome::FileChanged;
        return Outcome::Done;
    }
};

} // namespace

FirmwareUpload::Outcome FirmwareUpload::sendImage(Transfer &transfer, FirmwareImage &image,
                                                  QTcpSocket &socket) {
    Sending sending{transfer, image, socket, quint64(image.size()), 0, QByteArray(), -1, QString()};
    while (!image.atEnd()) {
        if (const std::optional<Outcome> ended = sending.sendPiece())
            return *ended;
    }
    return sending.finish();
}
