/*
 * Builds an ARP probe request for the capture helper and folds the helper's replies into one
 * ProbeResult. request() checks the interface and the address list and turns host-order numbers
 * into four-byte arrays. take() is fed each reply as it arrives, and finish() is called once with
 * the request's outcome. A rejected request leaves its reason in result.error instead of returning
 * a request.
 */
#include "probecollector.h"

#include <algorithm>

namespace {

// Most significant byte first: 0xC0A80001 gives {0xC0, 0xA8, 0x00, 0x01}, the dotted order of
// 192.168.0.1.
capture::Ipv4Address bytesOf(quint32 address) {
    return {std::uint8_t(address >> 24), std::uint8_t(address >> 16), std::uint8_t(address >> 8),
            std::uint8_t(address)};
}

// The inverse of bytesOf, so an answered address compares equal to the number the caller probed.
quint32 numberOf(const capture::Ipv4Address &address) {
    return quint32(address[0]) << 24 | quint32(address[1]) << 16 | quint32(address[2]) << 8 |
           quint32(address[3]);
}

// Kinds with no LinkError of their own (None, BadRequest and CaptureFailed) all become
// CaptureFailed.
LinkError::Kind kindOf(capture::ErrorKind error) {
    switch (error) {
    case capture::ErrorKind::PermissionDenied:
        return LinkError::PermissionDenied;
    case capture::ErrorKind::NoSuchInterface:
        return LinkError::NoSuchInterface;
    case capture::ErrorKind::SendFailed:
        return LinkError::SendFailed;
    case capture::ErrorKind::ReadFailed:
        return LinkError::ReadFailed;
    case capture::ErrorKind::InterfaceGone:
        return LinkError::InterfaceGone;
    case capture::ErrorKind::Busy:
        return LinkError::Busy;
    case capture::ErrorKind::NoSlot:
        return LinkError::NoSlot;
    case capture::ErrorKind::None:
    case capture::ErrorKind::BadRequest:
    case capture::ErrorKind::CaptureFailed:
        break;
    }
    return LinkError::CaptureFailed;
}

} // namespace

std::optional<capture::Request> ProbeCollector::request(const QString &interfaceName,
                                                        const QVector<quint32> &addresses,
                                                        std::chrono::milliseconds window) {
    if (interfaceName.isEmpty()) {
        result.error = {LinkError::NoSuchInterface, QStringLiteral("no interface given")};
        return std::nullopt;
    }
    // Both ends are checked: an empty list and one above MAX_PROBE_ADDRESSES are refused before
    // anything is sent.
    if (addresses.isEmpty() || std::size_t(addresses.size()) > capture::MAX_PROBE_ADDRESSES) {
        result.error = {LinkError::CaptureFailed,
                        QStringLiteral("a probe of %1 addresses (1 to %2)")
                            .arg(addresses.size())
                            .arg(capture::MAX_PROBE_ADDRESSES)};
        return std::nullopt;
    }
    capture::Request request;
    request.kind = capture::RequestKind::Probe;
    request.interfaceName = interfaceName.toStdString();
    // A window out of range is pulled to the helper's bounds, not refused: a zero window becomes
    // MIN_DEADLINE_MS.
    request.deadlineMs = std::uint32_t(
        std::clamp<long long>(window.count(), capture::MIN_DEADLINE_MS, capture::MAX_DEADLINE_MS));
    for (const quint32 address : addresses)
        request.addresses.push_back(bytesOf(address));
    return request;
}

std::chrono::milliseconds ProbeCollector::duration(const capture::Request &request) {
    // There is one gap more than there are addresses, rounded up to whole milliseconds. Were the
    // gap 1500 µs, 3 addresses would give 4 × 1500 = 6000 µs, or 6 ms, and the deadline is then
    // added.
    const auto sending = std::chrono::microseconds(capture::PROBE_GAP_US) *
                         (std::int64_t(request.addresses.size()) + 1);
    return std::chrono::ceil<std::chrono::milliseconds>(sending) +
           std::chrono::milliseconds(request.deadlineMs);
}

void ProbeCollector::take(const capture::Reply &reply) {
    if (reply.kind == capture::ReplyKind::Error) {
        // Only the first error is kept and later ones are dropped. The interface name is prefixed
        // unless the helper's text already holds it.
        if (result.error.kind == LinkError::None) {
            QString text = QString::fromStdString(reply.text);
            const QString name = QString::fromStdString(reply.interfaceName);
            if (!name.isEmpty() && !text.contains(name))
                text = name + QStringLiteral(": ") + text;
            result.error = {kindOf(reply.error), text};
        }
        return;
    }
    // Replies other than errors and answers carry nothing for the result.
    if (reply.kind != capture::ReplyKind::Answered)
        return;
    const quint32 address = numberOf(reply.address);
    // An address claimed again, even by another MAC, keeps its first MAC and its first position.
    const bool known = std::any_of(
        result.answered.begin(), result.answered.end(),
        [address](const ProbeResult::Answered &answered) { return answered.address == address; });
    if (!known)
        result.answered.append({address, reply.mac});
}

void ProbeCollector::finish(const CaptureHelper::Outcome &outcome) {
    if (outcome.failure == CaptureHelper::Failure::None)
        return;
    // A helper failure makes the whole probe void: the answers gathered so far are dropped, and
    // the failure replaces any error a reply reported.
    result.answered.clear();
    result.error = {outcome.failure == CaptureHelper::Failure::NotPermitted
                        ? LinkError::PermissionDenied
                        : LinkError::HelperFailed,
                    outcome.text};
}
