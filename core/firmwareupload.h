#pragma once
// The firmware upload to one card, without a window: the image file is checked (header
// and hash), then, when it passes, sent over TCP to the card piece by piece, one answer
// byte per piece. The transfer runs on a worker thread of its own, so the thread that
// starts it (the GUI's) never waits for the card; progress() and finished() reach that
// thread through its event loop. A file that fails the check sends nothing.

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
    bool isRunning() const { return m_thread != nullptr; }
    // The longest wait for the connection and for each answer of the uploads started
    // from now on.
    void setWait(int ms) { m_waitMs = ms; }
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
    static Outcome sendImage(Transfer &transfer, FirmwareImage &image, QTcpSocket &socket);
    // Called on this object's thread by the worker's posts.
    void workerProgress(unsigned generation, int percent);
    void workerDone(unsigned generation, Outcome outcome);
    void stopWorker();

    std::unique_ptr<QThread> m_thread;
    std::atomic<bool> m_stop{false}; // set to end the worker early; read by the worker
    unsigned m_generation = 0;       // which upload the worker's posts belong to
    int m_waitMs = WAIT_MS;
};
