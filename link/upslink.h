#pragma once
// The process-wide link to the cards: the choice of capture interface, the list of
// cards found by the last scan, and the two exchanges (discovery scan and command).
// The link itself holds no right to capture: every frame goes in and out through the
// capture helper, a small program of its own that the link starts and talks to.

#include "capturehelper.h"
#include "upsdevice.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// Results of scanDevices().
enum : int {
    SCAN_OK = 0,              // request sent, capture ended
    SCAN_SEND_FAILED = 3,     // the request could not be sent; the list is unchanged
    SCAN_CAPTURE_FAILED = -1, // the interface could not be opened; see lastError()
    SCAN_FILTER_COMPILE_FAILED = -3,
    SCAN_FILTER_SET_FAILED = -4,
    SCAN_HELPER_FAILED = -5, // the capture helper could not be run or failed
};

// Why the last scan or command exchange failed, with the capture library's own words.
struct LinkError {
    enum Kind {
        None,
        PermissionDenied, // this user may not capture (see the README)
        NoSuchInterface,
        CaptureFailed,    // any other reason the interface could not be opened
        NoAdapterAddress, // the interface has no Ethernet address (any more)
        FilterFailed,
        SendFailed,
        ReadFailed,   // read error, or no final answer in time
        Refused,      // the card answered 4
        HelperFailed, // the capture helper is missing, could not start, or failed
    };
    Kind kind = None;
    QString text;
};

using DeviceList = QVector<std::shared_ptr<upsdevice>>;

// A card as one search found it: its record and the interface its reply came in on
// (commands to it go out of that interface).
struct FoundCard {
    std::shared_ptr<upsdevice> device;
    QString interfaceName;
};

// One search on every usable interface at once.
struct SearchResult {
    int interfaces = 0;       // usable interfaces
    int reached = 0;          // interfaces the request went out on
    QVector<FoundCard> cards; // in order of first reply; a card (MAC and interface)
                              // that answers twice is one entry with its latest record
    LinkError error;          // the first failure, when there was one
};

// One command's outcome.
struct CommandResult {
    bool done = false;     // the card answered 3 or 7
    DeviceRecord record{}; // the last frame from the card (the request when none came)
    LinkError error;       // why not, when not done
};

class LinkQueue;
class QObject;

class upslink {
public:
    // The single link of the program, created on first use.
    static upslink *instance();
    // Destroys the single link (the main window does this as it goes); a later
    // instance() call creates a new one.
    static void release();

    // `helperPath` overrides where the capture helper is looked for.
    explicit upslink(const QString &helperPath = QString());
    ~upslink();
    upslink(const upslink &) = delete;
    upslink &operator=(const upslink &) = delete;

    // Interfaces that can carry card frames: up, not loopback, with a 6-byte Ethernet
    // address, as the capture helper lists them.
    int countInterfaces();
    QString selectInterface();
    void setInterfaceName(const QString &name);
    QString interfaceName() const;
    void nextInterface();
    int interfaceIndex() const { return m_interfaceIndex; }

    // Starts the time of the next scan or exchange: a scan collects replies until
    // 2.5 s after this call, an exchange waits for its answer until 3 s after it.
    // Without it, they count from their own start.
    void armWatchdog();

    // The interface's own Ethernet address (no privilege needed to read it).
    std::optional<MacAddress> adapterMac(const QString &name) const;

    // The cards of the last scan, in order of arrival. Shared so that a window may keep
    // a card's record for as long as it needs it, whatever later scans do.
    DeviceList devices() const { return m_devices; }

    int scanDevices();
    // Sends one command to one card and waits for its final reply: true for 3 or 7,
    // false for 4, for a capture, send or helper failure, and when no final answer
    // comes in time. Only frames from the card asked count (for a MAC write, also from
    // the address being written); each of them overwrites `record`. Frames of other
    // senders are ignored.
    bool sendCommand(const MacAddress &destination, int code, DeviceRecord &record);
    // The same, out of the interface the card was found on (it becomes the link's
    // interface); the current one when `cardInterface` is empty.
    bool sendCommandOn(const QString &cardInterface, const MacAddress &destination, int code,
                       DeviceRecord &record);

    LinkError lastError() const { return m_lastError; }

    // Every usable interface searched at once (or only `onlyInterface`): the request
    // is broadcast on each, and replies are collected until 2.5 s after the call (or
    // after armWatchdog()). Blocks; for tools and tests.
    SearchResult searchAll(const QString &onlyInterface = QString());

    // The same and a command, without blocking: the calling thread's event loop
    // delivers each card as its reply comes in (`onCard`) and the outcome (`onDone`).
    // Requests run one after the other; nothing is delivered once `context` is gone.
    // A command's deadline counts from when it is sent (3 s), as a search's window
    // (2.5 s) does.
    void searchAllAsync(QObject *context, std::function<void(const FoundCard &)> onCard,
                        std::function<void(const SearchResult &)> onDone);
    void sendCommandAsync(QObject *context, const QString &cardInterface,
                          const MacAddress &destination, int code, const DeviceRecord &record,
                          std::function<void(const CommandResult &)> onDone);
    // True while an asynchronous request runs or waits.
    bool isBusy() const;

    // Test seam: replaces the enumeration of capture interfaces.
    using InterfaceLister = std::function<QStringList()>;
    void setInterfaceLister(InterfaceLister lister);
    // The helper's process while it runs, -1 otherwise (for tests).
    pid_t helperPid() const { return m_helper.pid(); }

    // How long after arming a scan collects replies, and an exchange waits.
    static constexpr std::chrono::milliseconds SCAN_WINDOW{2500};
    static constexpr std::chrono::milliseconds ANSWER_WINDOW{3000};

private:
    QStringList listInterfaces();
    capture::Request discoverRequest(const QStringList &names, const QString &onlyInterface) const;
    class SearchCollector;
    static LinkError helperError(const CaptureHelper::Outcome &outcome);
    static void takeCommandReply(CommandResult &result, const capture::Reply &reply, bool &final);
    static void finishCommand(CommandResult &result, bool final);
    QStringList helperInterfaces();
    CaptureHelper::Clock::time_point deadline(std::chrono::milliseconds window);
    void fail(LinkError::Kind kind, const QString &text);
    void failHelper(const CaptureHelper::Outcome &outcome);
    void failReply(const capture::Reply &reply);

    CaptureHelper m_helper;
    std::unique_ptr<LinkQueue> m_queue; // after the helper: goes first
    std::optional<CaptureHelper::Clock::time_point> m_armedAt;
    DeviceList m_devices;
    int m_interfaceCount = 0;
    int m_interfaceIndex = 0;
    QString m_interfaceName;
    LinkError m_lastError;
    InterfaceLister m_lister;
};
