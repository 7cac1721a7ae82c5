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
    SCAN_OK = 0,                    // request sent, capture ended
    SCAN_SEND_FAILED = 3,           // the request could not be sent; the list is unchanged
    SCAN_CAPTURE_FAILED = -1,       // the interface could not be opened; see lastError()
    SCAN_FILTER_COMPILE_FAILED = -3,
    SCAN_FILTER_SET_FAILED = -4,
    SCAN_HELPER_FAILED = -5,        // the capture helper could not be run or failed
};

// Why the last scan or command exchange failed, with the capture library's own words.
struct LinkError {
    enum Kind {
        None,
        PermissionDenied,   // this user may not capture (see the README)
        NoSuchInterface,
        CaptureFailed,      // any other reason the interface could not be opened
        NoAdapterAddress,   // the interface has no Ethernet address (any more)
        FilterFailed,
        SendFailed,
        ReadFailed,         // read error, or no final answer in time
        Refused,            // the card answered 4
        HelperFailed,       // the capture helper is missing, could not start, or failed
    };
    Kind kind = None;
    QString text;
};

using DeviceList = QVector<std::shared_ptr<upsdevice>>;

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
    QStringList helperInterfaces();
    CaptureHelper::Clock::time_point deadline(std::chrono::milliseconds window);
    void fail(LinkError::Kind kind, const QString &text);
    void failHelper(const CaptureHelper::Outcome &outcome);
    void failReply(const capture::Reply &reply);

    CaptureHelper m_helper;
    std::optional<CaptureHelper::Clock::time_point> m_armedAt;
    DeviceList m_devices;
    int m_interfaceCount = 0;
    int m_interfaceIndex = 0;
    QString m_interfaceName;
    LinkError m_lastError;
    InterfaceLister m_lister;
};
