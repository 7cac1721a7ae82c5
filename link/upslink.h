#pragma once
// The process-wide link to the cards: the choice of capture interface, the list of
// cards found by the last scan, the watchdog that ends every capture a few seconds
// after it was armed, and the two exchanges (discovery scan and command).

#include "upsdevice.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

struct pcap;

// Results of scanDevices().
enum : int {
    SCAN_OK = 0,                    // request sent, capture ended
    SCAN_SEND_FAILED = 3,           // the request could not be sent; the list is unchanged
    SCAN_CAPTURE_FAILED = -1,       // the interface could not be opened; see lastError()
    SCAN_FILTER_COMPILE_FAILED = -3,
    SCAN_FILTER_SET_FAILED = -4,
};

// Why the last scan or command exchange failed, with the capture library's own words.
struct LinkError {
    enum Kind {
        None,
        PermissionDenied,   // capturing needs root or cap_net_raw + cap_net_admin
        NoSuchInterface,
        CaptureFailed,      // any other reason the interface could not be opened
        NoAdapterAddress,   // the interface has no Ethernet address (any more)
        FilterFailed,
        SendFailed,
        ReadFailed,         // read error, or no final answer before the watchdog
        Refused,            // the card answered 4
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

    upslink();
    ~upslink();
    upslink(const upslink &) = delete;
    upslink &operator=(const upslink &) = delete;

    // Interfaces that can carry card frames: up, not loopback, with a 6-byte Ethernet
    // address, in the order the capture library lists them.
    int countInterfaces();
    QString selectInterface();
    void setInterfaceName(const QString &name);
    QString interfaceName() const;
    void nextInterface();
    int interfaceIndex() const { return m_interfaceIndex; }

    // The capture opened after this call is broken 2 to 3 s later.
    void armWatchdog();

    // Opens the interface for live capture; nullptr on failure (see lastError()).
    // The caller owns the capture and closes it with pcap_close().
    pcap *openCapture(const QString &name);
    std::optional<MacAddress> adapterMac(const QString &name) const;

    // The cards of the last scan, in order of arrival. Shared so that a window may keep
    // a card's record for as long as it needs it, whatever later scans do.
    DeviceList devices() const { return m_devices; }

    int scanDevices();
    // Sends one command to one card and waits for its final reply: true for 3 or 7,
    // false for 4, for a capture, filter, send or read failure, and when the watchdog
    // ends the wait. Only frames from the card asked count (for a MAC write, also from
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

private:
    QStringList listInterfaces() const;
    bool prepareCapture(pcap *&capture, MacAddress &source);
    int installFilter(pcap *capture); // SCAN_OK or a SCAN_FILTER_* status
    void attachCapture(pcap *capture);
    void closeCapture(pcap *capture);
    void fail(LinkError::Kind kind, const QString &text);
    // A failed capture-library call, in the library's own words.
    void failCall(LinkError::Kind kind, const char *call, pcap *capture);
    void watchdogLoop();

    // Shared with the watchdog thread, under m_watchdogMutex.
    mutable std::mutex m_watchdogMutex;
    std::condition_variable m_watchdogWake;
    bool watchdogArmed = false;
    std::chrono::steady_clock::time_point m_armedAt;
    pcap *captureHandle = nullptr;
    std::vector<pcap *> m_closing; // ended captures, closed by the watchdog thread
    bool m_stopping = false;

    DeviceList m_devices;
    int m_interfaceCount = 0;
    int m_interfaceIndex = 0;
    QString m_interfaceName;
    LinkError m_lastError;
    InterfaceLister m_lister;

    std::thread m_watchdog; // last: started once everything above exists
};
