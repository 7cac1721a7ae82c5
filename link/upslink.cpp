#include "upslink.h"

#include "adapteraddress.h"

#include <QDebug>

namespace {

std::unique_ptr<upslink> &singleton()
{
    static std::unique_ptr<upslink> link;
    return link;
}

LinkError::Kind kindOf(capture::ErrorKind error)
{
    switch (error) {
    case capture::ErrorKind::PermissionDenied:
        return LinkError::PermissionDenied;
    case capture::ErrorKind::NoSuchInterface:
        return LinkError::NoSuchInterface;
    case capture::ErrorKind::SendFailed:
        return LinkError::SendFailed;
    case capture::ErrorKind::ReadFailed:
    case capture::ErrorKind::InterfaceGone:
        return LinkError::ReadFailed;
    case capture::ErrorKind::None:
    case capture::ErrorKind::BadRequest:
    case capture::ErrorKind::CaptureFailed:
        break;
    }
    return LinkError::CaptureFailed;
}

// Errors that come before the request went out: nothing was asked of the cards.
bool beforeSending(capture::ErrorKind error)
{
    return error != capture::ErrorKind::ReadFailed && error != capture::ErrorKind::InterfaceGone;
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

upslink::upslink(const QString &helperPath) : m_helper(helperPath) {}

upslink::~upslink() = default;

void upslink::setInterfaceLister(InterfaceLister lister)
{
    m_lister = std::move(lister);
}

QStringList upslink::helperInterfaces()
{
    capture::Request request;
    request.kind = capture::RequestKind::ListInterfaces;
    QStringList names;
    const CaptureHelper::Outcome outcome =
        m_helper.run(request, CaptureHelper::Clock::now(), [&](const capture::Reply &reply) {
            if (reply.kind == capture::ReplyKind::Interface)
                names << QString::fromStdString(reply.interfaceName);
            else if (reply.kind == capture::ReplyKind::Error)
                failReply(reply);
        });
    if (outcome.failure != CaptureHelper::Failure::None)
        failHelper(outcome);
    return names;
}

QStringList upslink::listInterfaces()
{
    return m_lister ? m_lister() : helperInterfaces();
}

int upslink::countInterfaces()
{
    m_lastError = {};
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
    m_armedAt = CaptureHelper::Clock::now();
}

CaptureHelper::Clock::time_point upslink::deadline(std::chrono::milliseconds window)
{
    const auto start = m_armedAt.value_or(CaptureHelper::Clock::now());
    m_armedAt.reset(); // arming counts for one scan or exchange
    return start + window;
}

std::optional<MacAddress> upslink::adapterMac(const QString &name) const
{
    return readAdapterAddress(name);
}

void upslink::fail(LinkError::Kind kind, const QString &text)
{
    m_lastError = {kind, text};
    qDebug() << "link failure:" << text;
}

void upslink::failHelper(const CaptureHelper::Outcome &outcome)
{
    fail(outcome.failure == CaptureHelper::Failure::NotPermitted ? LinkError::PermissionDenied
                                                                  : LinkError::HelperFailed,
         outcome.text);
}

void upslink::failReply(const capture::Reply &reply)
{
    QString text = QString::fromStdString(reply.text);
    if (!reply.interfaceName.empty() && !text.contains(QString::fromStdString(reply.interfaceName)))
        text = QString::fromStdString(reply.interfaceName) + QStringLiteral(": ") + text;
    fail(kindOf(reply.error), text);
}

namespace {

std::uint32_t windowMs(CaptureHelper::Clock::time_point deadline)
{
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - CaptureHelper::Clock::now()).count();
    return std::uint32_t(std::clamp<long long>(left, capture::MIN_DEADLINE_MS, capture::MAX_DEADLINE_MS));
}

} // namespace

int upslink::scanDevices()
{
    m_lastError = {};
    const auto until = deadline(SCAN_WINDOW);
    setInterfaceName(selectInterface());
    if (m_lastError.kind != LinkError::None)
        return m_lastError.kind == LinkError::PermissionDenied ? SCAN_CAPTURE_FAILED : SCAN_HELPER_FAILED;
    if (m_interfaceName.isEmpty()) {
        fail(LinkError::NoSuchInterface, QStringLiteral("no usable interface"));
        return SCAN_CAPTURE_FAILED;
    }

    capture::Request request;
    request.kind = capture::RequestKind::Discover;
    request.interfaceName = m_interfaceName.toStdString();
    request.deadlineMs = windowMs(until);

    DeviceList found;
    std::optional<capture::ErrorKind> failedBeforeSending;
    const CaptureHelper::Outcome outcome = m_helper.run(request, until, [&](const capture::Reply &reply) {
        if (reply.kind == capture::ReplyKind::Frame) {
            qDebug() << "CAPTURED!" << "CMD RECEIVED BROADCAST" << reply.record[recordfield::COMMAND];
            if (reply.record[recordfield::COMMAND] != CMD_DISCOVER_REPLY)
                return;
            qDebug() << "Add new device to list";
            found.append(std::make_shared<upsdevice>(reply.record));
        } else if (reply.kind == capture::ReplyKind::Error) {
            failReply(reply);
            if (beforeSending(reply.error) && found.isEmpty())
                failedBeforeSending = reply.error;
        }
    });
    if (outcome.failure != CaptureHelper::Failure::None) {
        failHelper(outcome);
        return outcome.failure == CaptureHelper::Failure::NotPermitted ? SCAN_CAPTURE_FAILED : SCAN_HELPER_FAILED;
    }
    if (failedBeforeSending) // the request never went out: the list stays as it was
        return *failedBeforeSending == capture::ErrorKind::SendFailed ? SCAN_SEND_FAILED : SCAN_CAPTURE_FAILED;
    // A read error ends the scan; the cards collected until then are its result.
    m_devices = found;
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
    const auto until = deadline(ANSWER_WINDOW);
    qDebug() << "send command to " << interfaceName();
    record[recordfield::COMMAND] = std::uint8_t(code & 0xFF);
    if (m_interfaceName.isEmpty()) {
        fail(LinkError::NoSuchInterface, QStringLiteral("no interface chosen"));
        return false;
    }

    capture::Request request;
    request.kind = capture::RequestKind::Command;
    request.interfaceName = m_interfaceName.toStdString();
    request.deadlineMs = windowMs(until);
    request.destination = destination;
    request.code = record[recordfield::COMMAND];
    request.record = record;

    // The helper passes on only the frames of the card asked (and, after a MAC write,
    // of its new address) and stops at the first final answer.
    std::optional<std::uint8_t> answer;
    const CaptureHelper::Outcome outcome = m_helper.run(request, until, [&](const capture::Reply &reply) {
        if (reply.kind == capture::ReplyKind::Error) {
            failReply(reply);
            return;
        }
        if (reply.kind != capture::ReplyKind::Frame || answer)
            return;
        record = reply.record;
        const std::uint8_t code = record[recordfield::COMMAND];
        qDebug() << "CMD RECEIVED" << code;
        if (code == REPLY_DONE || code == CMD_FACTORY_RESET || code == REPLY_REFUSED)
            answer = code;
    });
    if (outcome.failure != CaptureHelper::Failure::None) {
        failHelper(outcome);
        return false;
    }
    if (!answer) {
        if (m_lastError.kind == LinkError::None)
            fail(LinkError::ReadFailed, QStringLiteral("no answer from the card"));
        return false;
    }
    if (*answer == REPLY_REFUSED) {
        fail(LinkError::Refused, QStringLiteral("the card refused the command"));
        return false;
    }
    return true;
}
