#pragma once
// A card simulator started by a test inside the segment's cards namespace, on one
// of its interfaces, with the cards the test describes; stopped when it goes.

#include "upsdevice.h"

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// One frame the simulator received, as its log tells it.
struct ReceivedFrame {
    int length = 0;
    QString destination;
    QString source;
    int code = -1;
    QByteArray payload; // the record for a 178-byte frame
};

class SimulatedCards {
public:
    // The segment's environment (SEG_*) decides where the simulator runs; `pair` 2
    // puts it on the second veth pair.
    explicit SimulatedCards(const QStringList &cardLines, int pair = 1);
    // The same on another interface of the cards namespace (one a test made). Without
    // cards the simulator only listens and logs.
    SimulatedCards(const QStringList &cardLines, const QString &cardsInterface);
    ~SimulatedCards();
    SimulatedCards(const SimulatedCards &) = delete;
    SimulatedCards &operator=(const SimulatedCards &) = delete;

    bool isReady() const { return m_ready; }
    QString error() const { return m_error; }
    QList<ReceivedFrame> received() const;
    void stop();

    // True when the test runs inside a segment made by tools/segment.sh.
    static bool segmentAvailable();
    // The host end of the given pair.
    static QString hostInterface(int pair = 1);
    // Sends one frame with the given code out of the host end of the first pair,
    // from a process other than the program, as a stray frame on the segment. Its
    // source is `source`, or the host end's own address when empty.
    static bool injectFromHost(int code, const QString &destination,
                               const QString &source = QString());
    // Waits up to `ms` for the log to hold at least `count` frames.
    bool waitReceived(int count, int ms = 3000) const;

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_logPath;
    QProcess m_process;
    bool m_ready = false;
    QString m_error;
};
