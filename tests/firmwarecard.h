#pragma once
// A card's firmware service played by the card simulator inside the segment's cards
// namespace (at its address SEG_CARDS_IP, TCP port 5270), started by a test with the
// behaviour it asks for, and what it received. Or simulated cards on the segment's cards
// interface that each serve their own firmware service at their own address (card lines
// with firmware-serve=on): their addresses are put on that interface, and their event
// lines, the frames they received and the connections each had are read back.

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

class FirmwareCard {
public:
    // `options` are the simulator's --firmware-* behaviour options, such as
    // {"--firmware-error-at", "2"}.
    explicit FirmwareCard(const QStringList &options = {});
    // Cards from `cardLines`; every address in `addresses` is put on the cards interface.
    FirmwareCard(const QStringList &cardLines, const QStringList &addresses);
    ~FirmwareCard();
    FirmwareCard(const FirmwareCard &) = delete;
    FirmwareCard &operator=(const FirmwareCard &) = delete;

    bool isReady() const { return m_ready; }
    QString error() const { return m_error; }
    // The bytes of the latest connection, as the card received them.
    QByteArray received() const;
    // The service's event lines so far ("connection 1 piece 2 bytes=1024 answer=00", ...),
    // without the "firmware: " prefix.
    QStringList events() const;
    // Waits until an event line starts with `start` (such as "connection 1 piece 1 ");
    // false when none did within `timeoutMs`. It reads only the simulator's output, so
    // another thread may wait while the test's own thread is blocked in an upload.
    bool waitForEvent(const QString &start, int timeoutMs) const;
    int connections() const;
    // Cards mode: the connections the card at `address` accepted.
    int connectionsTo(const QString &address) const;
    // Cards mode: the event lines of the card at `address` ("connection 1 image valid
    // after 204800 bytes", ...).
    QStringList eventsOf(const QString &address) const;
    // Cards mode: the most connections open at once over all cards.
    int mostOpenAtOnce() const;
    // Cards mode: the card frames the simulator received (searches and commands).
    int framesReceived() const;
    void stop();

    // The card's address inside the segment.
    static QString address();

private:
    QByteArray output() const;
    bool waitReady();
    // Every firmware event line of the cards mode: the card's address and the event.
    QList<QPair<QString, QString>> cardEvents() const;

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_storePath;
    QString m_logPath;
    QString m_outputPath; // the simulator's output goes to a file: a pipe could fill
                          // while the window blocks in an upload and stall the card
    QProcess m_process;
    bool m_ready = false;
    QString m_error;
};
