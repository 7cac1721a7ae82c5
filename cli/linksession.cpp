#include "linksession.h"

#include <QElapsedTimer>

LinkSession::LinkSession(Console &console, const QString &onlyInterface)
    : m_console(console), m_onlyInterface(onlyInterface) {}

QString LinkSession::errorText(const LinkError &error) {
    switch (error.kind) {
    case LinkError::None:
        return tr("no network interface can carry card frames");
    case LinkError::PermissionDenied:
        return tr("no permission to capture network frames: join the group idevuva "
                  "(sudo adduser YOUR_USER idevuva) or run as root");
    case LinkError::HelperFailed:
        return tr("the capture helper failed: %1").arg(error.text);
    case LinkError::Refused:
        return tr("the card refused the command");
    case LinkError::ReadFailed:
        return error.text.isEmpty() ? tr("no answer from the card") : error.text;
    default:
        return tr("cannot use the network interface: %1").arg(error.text);
    }
}

std::optional<SearchResult> LinkSession::search() {
    m_link.armWatchdog();
    SearchResult result = m_link.searchAll(m_onlyInterface);
    if (result.reached == 0) {
        m_console.problem(errorText(result.error));
        return std::nullopt;
    }
    if (result.error.kind != LinkError::None)
        m_console.problem(errorText(result.error));
    return result;
}

std::optional<SearchResult> LinkSession::searchFor(qint64 ms) {
    QElapsedTimer timer;
    timer.start();
    std::optional<SearchResult> merged = search();
    while (merged && timer.elapsed() < ms) {
        const std::optional<SearchResult> next = search();
        if (!next)
            return std::nullopt;
        for (const FoundCard &card : next->cards) {
            bool known = false;
            for (FoundCard &seen : merged->cards) {
                if (seen.device->mac() == card.device->mac() &&
                    seen.interfaceName == card.interfaceName) {
                    seen = card;
                    known = true;
                    break;
                }
            }
            if (!known)
                merged->cards << card;
        }
    }
    return merged;
}

bool LinkSession::command(const FoundCard &card, int code, QString &failure,
                          LinkError::Kind &kind) {
    DeviceRecord record{};
    m_link.armWatchdog();
    if (m_link.sendCommandOn(card.interfaceName, card.device->mac(), code, record))
        return true;
    kind = m_link.lastError().kind;
    failure = errorText(m_link.lastError());
    return false;
}
