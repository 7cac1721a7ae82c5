#pragma once
// A card simulator started by a test inside the segment's cards namespace, on one
// of its interfaces, with the cards the test describes; stopped when it goes. And one
// request of a test to the link, blocking or not, with its outcome and its times.

#include "cardlink.h"
#include "cardrecord.h"

#include <QObject>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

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
    // How many network-settings commands the cards received.
    int settingsCommandsReceived() const;
    // Each network-settings command the cards received, in order, as "MAC: fields":
    // "02:5A:C3:90:00:0A: ip=... mask=... gateway=... dhcp=on|off protected=yes|no
    // user=... password=...".
    QStringList settingsSent() const;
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

// One search or one command of a test: through the blocking call, on a thread of its own
// so that the test can act meanwhile (delete an interface, stop the helper), or through
// the non-blocking call and this thread's event loop. Keeps the outcome and when the
// call was made and the outcome came.
class LinkRequest {
public:
    using Clock = std::chrono::steady_clock;

    LinkRequest(CardLink &link, bool nonBlocking) : m_link(link), m_nonBlocking(nonBlocking) {}
    ~LinkRequest();
    LinkRequest(const LinkRequest &) = delete;
    LinkRequest &operator=(const LinkRequest &) = delete;

    // Each starts the request (one per object) and returns at once either way. A search
    // asks every interface the link lists (its lister decides).
    void search(std::chrono::milliseconds window = CardLink::SEARCH_WINDOW);
    void command(const QString &interfaceName, const MacAddress &destination, int code,
                 const RecordBytes &record = RecordBytes{},
                 std::chrono::milliseconds window = CardLink::ANSWER_WINDOW);

    bool isDone() const { return m_done.load(std::memory_order_acquire); }
    // Waits up to `ms` for the outcome, the event loop running meanwhile.
    bool wait(int ms);
    // The outcome, once done.
    const SearchResult &searched() const { return m_searched; }
    const CommandResult &commanded() const { return m_commanded; }
    // When the call was made and when the outcome came (once done), and the seconds
    // between them (to now while not done).
    Clock::time_point started() const { return m_started; }
    Clock::time_point ended() const { return m_ended; }
    double seconds() const;

private:
    void finish();

    CardLink &m_link;
    const bool m_nonBlocking;
    std::thread m_thread;
    std::atomic<bool> m_done{false};
    SearchResult m_searched;
    CommandResult m_commanded;
    Clock::time_point m_started{};
    Clock::time_point m_ended{};
    QObject m_context; // the non-blocking call's context: nothing is delivered once it goes
};
