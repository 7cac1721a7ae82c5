#include "upslink.h"

#include "adapteraddress.h"

#include <QDebug>

#include <pcap/pcap.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr char CAPTURE_FILTER[] = "ether proto 0x4444";
constexpr bpf_u_int32 FILTER_NETMASK = 0x00FFFFFF;
constexpr int READ_TIMEOUT_MS = 1000;
// Frames are 178 bytes; anything longer is rejected by its captured length anyway.
// A small snapshot keeps each slot of the immediate-mode ring small, so the buffer
// holds thousands of replies.
constexpr int SNAPSHOT_LENGTH = 256;
constexpr int CAPTURE_BUFFER_BYTES = 16 * 1024 * 1024;
constexpr auto WATCHDOG_TICK = std::chrono::milliseconds(1000);
constexpr auto WATCHDOG_DELAY = std::chrono::milliseconds(2000);

std::unique_ptr<upslink> &singleton()
{
    static std::unique_ptr<upslink> link;
    return link;
}

[[noreturn]] void fatal(const char *what, const char *reason)
{
    std::fprintf(stderr, "idevuva: %s: %s\n", what, reason);
    std::exit(1);
}

// The capture library's list, kept to the interfaces that can carry card frames.
QStringList enumerateCaptureInterfaces()
{
    char error[PCAP_ERRBUF_SIZE] = {};
    pcap_if_t *all = nullptr;
    if (pcap_findalldevs(&all, error) != 0)
        fatal("pcap_findalldevs", error);
    QStringList names;
    for (pcap_if_t *dev = all; dev != nullptr; dev = dev->next) {
        if ((dev->flags & PCAP_IF_UP) == 0 || (dev->flags & PCAP_IF_LOOPBACK) != 0)
            continue;
        const QString name = QString::fromUtf8(dev->name);
        if (readAdapterAddress(name))
            names << name;
    }
    pcap_freealldevs(all);
    return names;
}

LinkError::Kind kindOfActivation(int status)
{
    switch (status) {
    case PCAP_ERROR_PERM_DENIED:
    case PCAP_ERROR_PROMISC_PERM_DENIED:
        return LinkError::PermissionDenied;
    case PCAP_ERROR_NO_SUCH_DEVICE:
        return LinkError::NoSuchInterface;
    default:
        return LinkError::CaptureFailed;
    }
}

} // namespace

upslink *upslink::instance()
{
    auto &link = singleton();
    if (!link)
        link = std::make_unique<upslink>();
    return link.get();
}

void upslink::release()
{
    singleton().reset();
}

upslink::upslink() : m_lister(enumerateCaptureInterfaces)
{
    m_watchdog = std::thread(&upslink::watchdogLoop, this);
}

upslink::~upslink()
{
    {
        std::lock_guard<std::mutex> lock(m_watchdogMutex);
        m_stopping = true;
    }
    m_watchdogWake.notify_all();
    m_watchdog.join();
    for (pcap *capture : m_closing)
        pcap_close(capture);
}

void upslink::setInterfaceLister(InterfaceLister lister)
{
    m_lister = lister ? std::move(lister) : InterfaceLister(enumerateCaptureInterfaces);
}

QStringList upslink::listInterfaces() const
{
    return m_lister();
}

int upslink::countInterfaces()
{
    const QStringList names = listInterfaces();
    int count = 0;
    for (const QString &name : names) {
        ++count;
        qDebug() << "Counting..." << name << "   " << count;
    }
    m_interfaceCount = count;
    return count;
}

QString upslink::selectInterface()
{
    const QStringList names = listInterfaces();
    QString chosen;
    for (int position = 0; position < names.size(); ++position) {
        chosen = names.at(position);
        qDebug() << chosen << "  scan  " << position;
        if (position == m_interfaceIndex)
            break;
    }
    return chosen;
}

void upslink::setInterfaceName(const QString &name)
{
    qDebug() << "setting  " << name;
    m_interfaceName = name;
}

QString upslink::interfaceName() const
{
    qDebug() << "getting  " << m_interfaceName;
    return m_interfaceName;
}

void upslink::nextInterface()
{
    ++m_interfaceIndex;
    if (m_interfaceIndex > m_interfaceCount - 1)
        m_interfaceIndex = 0;
}

void upslink::armWatchdog()
{
    std::lock_guard<std::mutex> lock(m_watchdogMutex);
    watchdogArmed = true;
    m_armedAt = std::chrono::steady_clock::now();
}

void upslink::watchdogLoop()
{
    std::unique_lock<std::mutex> lock(m_watchdogMutex);
    while (!m_stopping) {
        m_watchdogWake.wait_for(lock, WATCHDOG_TICK, [this] { return m_stopping || !m_closing.empty(); });
        if (!m_closing.empty()) {
            // Closing a capture waits for the kernel (tens of milliseconds); it is done
            // here so that a command's answer reaches the caller at once.
            std::vector<pcap *> closing;
            closing.swap(m_closing);
            lock.unlock();
            for (pcap *capture : closing)
                pcap_close(capture);
            lock.lock();
        }
        if (m_stopping || !watchdogArmed)
            continue;
        // A flag armed at t is acted on at the first tick at or after t + 2 s, so the
        // capture is broken between t + 2 s and t + 3 s.
        if (std::chrono::steady_clock::now() - m_armedAt < WATCHDOG_DELAY)
            continue;
        watchdogArmed = false;
        if (captureHandle != nullptr)
            pcap_breakloop(captureHandle);
    }
}

void upslink::attachCapture(pcap *capture)
{
    std::lock_guard<std::mutex> lock(m_watchdogMutex);
    captureHandle = capture;
}

void upslink::closeCapture(pcap *capture)
{
    {
        // The watchdog must never reach a capture that is gone, and a break meant for
        // this capture must not land on the next one.
        std::lock_guard<std::mutex> lock(m_watchdogMutex);
        if (captureHandle == capture)
            captureHandle = nullptr;
        watchdogArmed = false;
        m_closing.push_back(capture);
    }
    m_watchdogWake.notify_all();
}

void upslink::fail(LinkError::Kind kind, const QString &text)
{
    m_lastError = {kind, text};
    qDebug() << "link failure:" << text;
}

void upslink::failCall(LinkError::Kind kind, const char *call, pcap *capture)
{
    fail(kind, QStringLiteral("%1: %2").arg(QLatin1String(call), QString::fromLocal8Bit(pcap_geterr(capture))));
}

pcap *upslink::openCapture(const QString &name)
{
    char error[PCAP_ERRBUF_SIZE] = {};
    pcap_t *capture = pcap_create(name.toUtf8().constData(), error);
    if (capture == nullptr) {
        fail(LinkError::CaptureFailed, QStringLiteral("pcap_create: %1").arg(QString::fromLocal8Bit(error)));
        return nullptr;
    }
    pcap_set_snaplen(capture, SNAPSHOT_LENGTH);
    pcap_set_promisc(capture, 1);
    pcap_set_timeout(capture, READ_TIMEOUT_MS);
    pcap_set_immediate_mode(capture, 1);
    pcap_set_buffer_size(capture, CAPTURE_BUFFER_BYTES);
    const int status = pcap_activate(capture);
    if (status < 0) {
        QString reason = QString::fromLocal8Bit(pcap_geterr(capture));
        if (reason.isEmpty())
            reason = QString::fromLocal8Bit(pcap_statustostr(status));
        fail(kindOfActivation(status), QStringLiteral("%1: %2").arg(name, reason));
        pcap_close(capture);
        return nullptr;
    }
    // Only frames that came in from the wire can be a card's answer; frames that this
    // or another program on the machine sends out are not.
    if (pcap_setdirection(capture, PCAP_D_IN) != 0) {
        failCall(LinkError::CaptureFailed, "pcap_setdirection", capture);
        pcap_close(capture);
        return nullptr;
    }
    return capture;
}

std::optional<MacAddress> upslink::adapterMac(const QString &name) const
{
    return readAdapterAddress(name);
}

bool upslink::prepareCapture(pcap *&capture, MacAddress &source)
{
    const QString name = interfaceName();
    capture = openCapture(name);
    if (capture == nullptr)
        return false;
    attachCapture(capture);
    const std::optional<MacAddress> mac = adapterMac(name);
    if (!mac) {
        fail(LinkError::NoAdapterAddress,
             QStringLiteral("%1: no Ethernet address").arg(name));
        closeCapture(capture);
        capture = nullptr;
        return false;
    }
    source = *mac;
    return true;
}

int upslink::installFilter(pcap *capture)
{
    bpf_program program{};
    if (pcap_compile(capture, &program, CAPTURE_FILTER, 1, FILTER_NETMASK) != 0) {
        failCall(LinkError::FilterFailed, "pcap_compile", capture);
        return SCAN_FILTER_COMPILE_FAILED;
    }
    const int rc = pcap_setfilter(capture, &program);
    pcap_freecode(&program);
    if (rc != 0) {
        failCall(LinkError::FilterFailed, "pcap_setfilter", capture);
        return SCAN_FILTER_SET_FAILED;
    }
    return SCAN_OK;
}

int upslink::scanDevices()
{
    m_lastError = {};
    setInterfaceName(selectInterface());

    pcap *capture = nullptr;
    MacAddress source{};
    if (!prepareCapture(capture, source))
        return SCAN_CAPTURE_FAILED;

    const MacAddress broadcast{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    const DeviceFrame request = upsdevice::buildFrame(broadcast, source, DeviceRecord{});

    const int filterStatus = installFilter(capture);
    if (filterStatus != SCAN_OK) {
        closeCapture(capture);
        return filterStatus;
    }

    if (pcap_sendpacket(capture, request.data(), int(request.size())) != 0) {
        failCall(LinkError::SendFailed, "pcap_sendpacket", capture);
        closeCapture(capture);
        return SCAN_SEND_FAILED;
    }

    m_devices.clear();
    for (;;) {
        pcap_pkthdr *header = nullptr;
        const u_char *data = nullptr;
        const int rc = pcap_next_ex(capture, &header, &data);
        if (rc < 0)
            break;
        if (rc == 0) {
            qDebug() << "sniffer timeout";
            continue;
        }
        qDebug() << "CAPTURED!";
        const std::optional<DeviceRecord> record = upsdevice::readFrame(data, header->caplen);
        if (!record) {
            qDebug() << "PROBLEM WITH FRAME SIZE!";
            continue;
        }
        const std::uint8_t code = (*record)[recordfield::COMMAND];
        qDebug() << "CMD RECEIVED BROADCAST" << code;
        if (code == CMD_DISCOVER_REPLY) {
            qDebug() << "Add new device to list";
            m_devices.append(std::make_shared<upsdevice>(*record));
        }
    }
    closeCapture(capture);
    return SCAN_OK;
}

bool upslink::sendCommandOn(const QString &cardInterface, const MacAddress &destination, int code,
                            DeviceRecord &record)
{
    if (!cardInterface.isEmpty() && cardInterface != m_interfaceName)
        setInterfaceName(cardInterface);
    return sendCommand(destination, code, record);
}

bool upslink::sendCommand(const MacAddress &destination, int code, DeviceRecord &record)
{
    m_lastError = {};
    qDebug() << "send command to " << interfaceName();

    pcap *capture = nullptr;
    MacAddress source{};
    if (!prepareCapture(capture, source))
        return false;

    record[recordfield::COMMAND] = std::uint8_t(code & 0xFF);
    // Only the card asked may answer. After a MAC write the card may already answer
    // from the address it was just given.
    std::vector<MacAddress> answerers{destination};
    if (record[recordfield::COMMAND] == CMD_WRITE_IDENTITY) {
        MacAddress written{};
        std::copy_n(record.begin() + recordfield::MAC, written.size(), written.begin());
        answerers.push_back(written);
    }
    const DeviceFrame frame = upsdevice::buildFrame(destination, source, record);
    if (installFilter(capture) != SCAN_OK) {
        closeCapture(capture);
        return false;
    }
    if (pcap_sendpacket(capture, frame.data(), int(frame.size())) != 0) {
        failCall(LinkError::SendFailed, "pcap_sendpacket", capture);
        closeCapture(capture);
        return false;
    }

    for (;;) {
        pcap_pkthdr *header = nullptr;
        const u_char *data = nullptr;
        const int rc = pcap_next_ex(capture, &header, &data);
        if (rc < 0) {
            if (rc == PCAP_ERROR_BREAK)
                fail(LinkError::ReadFailed, QStringLiteral("no answer from the card"));
            else
                failCall(LinkError::ReadFailed, "pcap_next_ex", capture);
            closeCapture(capture);
            return false;
        }
        if (rc == 0)
            continue;
        const std::optional<DeviceRecord> reply = upsdevice::readFrame(data, header->caplen);
        if (!reply)
            continue;
        MacAddress sender{};
        std::copy_n(data + sender.size(), sender.size(), sender.begin());
        if (std::find(answerers.begin(), answerers.end(), sender) == answerers.end()) {
            qDebug() << "ignored a frame from" << upsdevice::macToText(sender);
            continue;
        }
        record = *reply;
        const std::uint8_t answer = record[recordfield::COMMAND];
        qDebug() << "CMD RECEIVED" << answer;
        if (answer == REPLY_DONE || answer == CMD_FACTORY_RESET) {
            closeCapture(capture);
            return true;
        }
        if (answer == REPLY_REFUSED) {
            fail(LinkError::Refused, QStringLiteral("the card refused the command"));
            closeCapture(capture);
            return false;
        }
    }
}
