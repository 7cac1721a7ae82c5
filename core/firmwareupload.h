#pragma once
// The firmware upload to one card, without a window: the image file is checked (header
// and hash), then, when it passes, sent over TCP to the card piece by piece, one answer
// byte per piece. The transfer runs on a worker thread of its own, so the thread that
// starts it (the GUI's) never waits for the card; progress() and finished() reach that
// thread through its event loop. A file that fails the check sends nothing.
//
// The card must answer every piece: an answer that comes after its wait is taken as the
// answer of that piece when it comes (a card busy erasing its flash may be late), but
// once SILENT_PIECES_LIMIT pieces are unanswered, or any piece still is when the image
// is through and one more wait has passed, the upload fails (NoAnswer). Each upload also
// has a deadline that grows with the image (deadlineMs()): a card that answers each piece
// just inside its wait cannot hold the upload for days.

#include <QHostAddress>
#include <QObject>
#include <QString>

#include <atomic>
#include <memory>
#include <optional>

class FirmwareImage;
class QThread;
class QTcpSocket;

class FirmwareUpload : public QObject {
    Q_OBJECT

public:
    // The cards' firmware service listens on this TCP port.
    static constexpr quint16 PORT = 5270;
    // The longest wait for the connection and for each answer, unless set otherwise.
    static constexpr int WAIT_MS = 3000;
    // Pieces left unanswered after their wait before the upload fails. One late answer
    // is a card busy writing its flash (it comes with the next pieces' and settles the
    // one owed); three owed at once is 9 s or more that the card has not kept up: a card
    // that does not take the image, or a service that reads without answering.
    static constexpr int SILENT_PIECES_LIMIT = 3;
    // The whole upload's deadline, from the start of the connection: this much, and
    // DEADLINE_MS_PER_PIECE more for each piece (KiB) of the image (a 4 MiB image: about
    // 18 minutes; 64 MiB: about 4.6 hours). A card that takes its pieces at less than
    // 4 KiB/s on average is taken for stuck.
    static constexpr int DEADLINE_BASE_MS = 60000;
    static constexpr int DEADLINE_MS_PER_PIECE = 250;
    // Answer bytes read at most in one go: a card that streams bytes without end neither
    // fills memory nor keeps the worker from its stop flag.
    static constexpr int ANSWER_READ_LIMIT = 4096;

    enum class Outcome {
        Done,           // every piece sent and answered, none refused
        CannotOpen,     // cannot be opened, not a regular file, or too large: nothing sent
        InvalidHeader,  // fewer than 12 bytes or not the magic number: nothing sent
        InvalidHash,    // the payload's hash is not the one in the header: nothing sent
        NoConnection,   // no address, or no connection within WAIT_MS: nothing sent
        CardError,      // the card answered a piece with 1
        ConnectionLost, // a write failed or the connection ended before the image was through
        FileUnreadable, // the file could not be read to the size it had when checked
        FileChanged,    // the bytes sent are not the bytes that were checked
        Cancelled,      // cancel() or the object's end stopped it
        NoAnswer,       // pieces went unanswered (SILENT_PIECES_LIMIT, or at the end)
        TooSlow,        // the upload's deadline (deadlineMs()) passed before it was through
    };
    Q_ENUM(Outcome)

    explicit FirmwareUpload(QObject *parent = nullptr);
    // Stops an upload under way and waits for its thread.
    ~FirmwareUpload() override;

    // Starts checking `fileName` and, when it passes, sending it to `host`:`port` (no
    // host: the check, then NoConnection). Returns false, and starts nothing, while an
    // earlier upload runs.
    bool start(const QString &fileName, const std::optional<QHostAddress> &host,
               quint16 port = PORT);
    // The same with the image's bytes, read and checked once by the caller
    // (FirmwareImage::load): nothing is read from a file, so many uploads of one image
    // send the same bytes. Bytes that fail the check send nothing (InvalidHeader,
    // InvalidHash).
    bool start(const QByteArray &image, const std::optional<QHostAddress> &host,
               quint16 port = PORT);
    bool isRunning() const { return m_thread != nullptr; }
    // The longest wait for the connection and for each answer of the uploads started
    // from now on.
    void setWait(int ms) { m_waitMs = ms; }
    // The deadline of the uploads started from now on: `baseMs` and `perPieceMs` for
    // each piece of the image.
    void setDeadline(int baseMs, int perPieceMs) {
        m_deadlineBaseMs = baseMs;
        m_deadlinePerPieceMs = perPieceMs;
    }
    // The deadline of an upload of `imageSize` bytes.
    static qint64 deadlineMs(qint64 imageSize, int baseMs = DEADLINE_BASE_MS,
                             int perPieceMs = DEADLINE_MS_PER_PIECE);
    // Stops the upload under way: the connection is closed and finished(Cancelled) is
    // emitted before this returns. Nothing otherwise.
    void cancel();

    // What one upload's worker thread works with (defined in the source file).
    struct Transfer;

signals:
    // The share of the image the card has taken, 0 to 100, each value once, in order.
    void progress(int percent);
    void finished(FirmwareUpload::Outcome outcome);

private:
    // The worker thread's whole run: check, connect, send.
    static Outcome run(Transfer &transfer);
    static Outcome sendImage(Transfer &transfer, FirmwareImage *image, QTcpSocket &socket);
    bool startTransfer(const std::shared_ptr<Transfer> &transfer);
    // Called on this object's thread by the worker's posts.
    void workerProgress(unsigned generation, int percent);
    void workerDone(unsigned generation, Outcome outcome);
    void stopWorker();

    std::unique_ptr<QThread> m_thread;
    std::atomic<bool> m_stop{false}; // set to end the worker early; read by the worker
    unsigned m_generation = 0;       // which upload the worker's posts belong to
    int m_waitMs = WAIT_MS;
    int m_deadlineBaseMs = DEADLINE_BASE_MS;
    int m_deadlinePerPieceMs = DEADLINE_MS_PER_PIECE;
};
