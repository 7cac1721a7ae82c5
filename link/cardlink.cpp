#include "cardlink.h"

#include "cardframe.h"
#include "interfaceinfo.h"
#include "linkqueue.h"

#include <QHash>
#include <QTimer>

#include <algorithm>

namespace {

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
    case capture::ErrorKind::None:
    case capture::ErrorKind::BadRequest:
    case capture::ErrorKind::CaptureFailed:
        break;
    }
    return LinkError::CaptureFailed;
}

// Errors that come before the request went out: nothing was asked of the cards.
bool beforeSending(capture::ErrorKind error) {
    return error != capture::ErrorKind::ReadFailed && error != capture::ErrorKind::InterfaceGone;
}

LinkError errorOf(const capture::Reply &reply) {
    QString text = QString::fromStdString(reply.text);
    const QString name = QString::fromStdString(reply.interfaceName);
    if (!name.isEmpty() && !text.contains(name))
        text = name + QStringLiteral(": ") + text;
    return {kindOf(reply.error), text};
}

LinkError helperError(const CaptureHelper::Outcome &outcome) {
    return {outcome.failure == CaptureHelper::Failure::NotPermitted ? LinkError::PermissionDenied
                                                                    : LinkError::HelperFailed,
            outcome.text};
}

// A request's window as the helper takes it (1 ms to 10 s): what the request waits, and
// what a NoAnswer reports, is what the helper was asked for.
std::chrono::milliseconds bounded(std::chrono::milliseconds window) {
    return std::chrono::milliseconds(
        std::clamp<long long>(window.count(), capture::MIN_DEADLINE_MS, capture::MAX_DEADLINE_MS));
}

std::uint32_t deadlineMs(std::chrono::milliseconds window) {
    return std::uint32_t(bounded(window).count());
}

capture::Request commandRequest(const QString &interfaceName, const MacAddress &destination,
                                int code, const RecordBytes &record,
                                std::chrono::milliseconds window) {
    capture::Request request;
    request.kind = capture::RequestKind::Command;
    request.interfaceName = interfaceName.toStdString();
    request.deadlineMs = deadlineMs(window);
    request.destination = destination;
    request.code = std::uint8_t(code & 0xFF);
    request.record = record;
    request.record[recordfield::COMMAND] = request.code;
    return request;
}

} // namespace

// What one search gathers from the helper's replies: the cards (one per MAC address and
// interface, with its latest record) and the interfaces the request could not go out on.
class CardLink::SearchCollector {
public:
    SearchResult result;

    // A reply to the discovery: the card it brought (new or again), or nullptr.
    const FoundCard *take(const capture::Reply &reply) {
        if (reply.kind == capture::ReplyKind::Error) {
            noteError(reply);
            return nullptr;
        }
        if (reply.kind != capture::ReplyKind::Frame ||
            reply.record[recordfield::COMMAND] != CMD_DISCOVER_REPLY)
            return nullptr;
        FoundCard card{std::make_shared<CardRecord>(reply.record),
                       QString::fromStdString(reply.interfaceName)};
        const QString key = card.key();
        const auto known = m_index.constFind(key);
        if (known != m_index.constEnd()) {
            result.cards[*known] = card; // the same card again: its latest record
            return &result.cards[*known];
        }
        m_index.insert(key, result.cards.size());
        result.cards.append(card);
        return &result.cards.last();
    }

    // The end of the request: how many interfaces it reached, or the helper's failure.
    void finish(const CaptureHelper::Outcome &outcome) {
        if (outcome.failure != CaptureHelper::Failure::None) {
            result.error = helperError(outcome);
            result.cards.clear();
            result.reached = 0;
            return;
        }
        result.reached = m_failed.contains(QStringLiteral("*"))
                             ? 0
                             : std::max(0, result.interfaces - int(m_failed.size()));
    }

private:
    void noteError(const capture::Reply &reply) {
        if (result.error.kind == LinkError::None)
            result.error = errorOf(reply);
        if (!beforeSending(reply.error))
            return;
        const QString name = reply.interfaceName.empty()
                                 ? QStringLiteral("*") // the whole request
                                 : QString::fromStdString(reply.interfaceName);
        if (!m_failed.contains(name))
            m_failed << name;
    }

    QStringList m_failed;
    QHash<QString, int> m_index; // card key -> position in result.cards
};

// What one command gathers: the frames of the card asked (the helper passes on no
// others) until the first final answer.
class CardLink::CommandCollector {
public:
    CommandCollector(const RecordBytes &sent, std::chrono::milliseconds window) : m_window(window) {
        result.record = sent;
    }

    CommandResult result;

    void take(const capture::Reply &reply) {
        if (reply.kind == capture::ReplyKind::Error) {
            if (result.error.kind == LinkError::None)
                result.error = errorOf(reply);
            return;
        }
        if (reply.kind != capture::ReplyKind::Frame || m_final)
            return;
        result.record = reply.record;
        const std::uint8_t code = reply.record[recordfield::COMMAND];
        if (cardframe::isFinalReply(code)) {
            m_final = true;
            m_finalCode = code;
        }
    }

    void finish(const CaptureHelper::Outcome &outcome) {
        if (outcome.failure != CaptureHelper::Failure::None) {
            result.done = false;
            result.error = helperError(outcome);
            return;
        }
        result.done = m_final && cardframe::isDoneReply(m_finalCode);
        if (result.done) {
            result.error = {};
        } else if (m_final) {
            result.error = {LinkError::Refused, QString(), m_finalCode};
        } else if (result.error.kind == LinkError::None) {
            result.error.kind = LinkError::NoAnswer;
            result.error.window = m_window;
        }
    }

private:
    std::chrono::milliseconds m_window;
    bool m_final = false;
    std::uint8_t m_finalCode = 0;
};

CardLink::CardLink(const QString &helperPath)
    : m_helper(helperPath), m_queue(std::make_unique<LinkQueue>(m_helper)) {}

CardLink::~CardLink() = default;

void CardLink::setInterfaceLister(InterfaceLister lister) {
    m_lister = std::move(lister);
}

QStringList CardLink::usableInterfaces(LinkError *error) {
    if (m_lister)
        return m_lister();
    capture::Request request;
    request.kind = capture::RequestKind::ListInterfaces;
    QStringList names;
    LinkError failure;
    const CaptureHelper::Outcome outcome =
        m_helper.run(request, CaptureHelper::Clock::now(), [&](const capture::Reply &reply) {
            if (reply.kind == capture::ReplyKind::Interface)
                names << QString::fromStdString(reply.interfaceName);
            else if (reply.kind == capture::ReplyKind::Error && failure.kind == LinkError::None)
                failure = errorOf(reply);
        });
    if (outcome.failure != CaptureHelper::Failure::None)
        failure = helperError(outcome);
    if (error != nullptr)
        *error = failure;
    return names;
}

std::optional<MacAddress> CardLink::adapterMac(const QString &name) {
    const std::optional<InterfaceInfo> info = readInterfaceInfo(name.toStdString());
    return info ? info->mac : std::nullopt;
}

capture::Request CardLink::discoverRequest(const QStringList &names,
                                           const QString &onlyInterface) const {
    capture::Request request;
    request.kind = capture::RequestKind::Discover;
    // Every usable interface at once, unless one is asked for (or the only one listed
    // by a test's enumeration).
    if (!onlyInterface.isEmpty())
        request.interfaceName = onlyInterface.toStdString();
    else if (m_lister && names.size() == 1)
        request.interfaceName = names.first().toStdString();
    return request;
}

SearchResult CardLink::searchAll(const QString &onlyInterface, std::chrono::milliseconds window) {
    window = bounded(window);
    const auto until = CaptureHelper::Clock::now() + window;
    SearchCollector search;
    const QStringList names = onlyInterface.isEmpty() ? usableInterfaces(&search.result.error)
                                                      : QStringList{onlyInterface};
    search.result.interfaces = names.size();
    if (names.isEmpty())
        return search.result;
    capture::Request request = discoverRequest(names, onlyInterface);
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(until - CaptureHelper::Clock::now());
    request.deadlineMs = deadlineMs(left);
    search.finish(m_helper.run(request, until,
                               [&search](const capture::Reply &reply) { search.take(reply); }));
    return search.result;
}

CommandResult CardLink::command(const QString &interfaceName, const MacAddress &destination,
                                int code, const RecordBytes &record,
                                std::chrono::milliseconds window) {
    window = bounded(window);
    const capture::Request request =
        commandRequest(interfaceName, destination, code, record, window);
    CommandCollector command(request.record, window);
    if (interfaceName.isEmpty()) {
        command.result.error = {LinkError::NoSuchInterface, QStringLiteral("no interface given")};
        return command.result;
    }
    command.finish(m_helper.run(request, CaptureHelper::Clock::now() + window,
                                [&command](const capture::Reply &reply) { command.take(reply); }));
    return command.result;
}

bool CardLink::isBusy() const {
    return m_queue->isBusy();
}

void CardLink::searchAllAsync(QObject *context, std::function<void(const FoundCard &)> onCard,
                              std::function<void(const SearchResult &)> onDone,
                              std::chrono::milliseconds window) {
    window = bounded(window);
    struct Search : SearchCollector {
        QStringList names;
    };
    auto search = std::make_shared<Search>();

    auto discover = [this, context, search, onCard, onDone, window] {
        LinkQueue::Job job;
        job.request = discoverRequest(search->names, QString());
        job.window = window;
        job.context = context;
        job.onReply = [search, onCard](const capture::Reply &reply) {
            if (const FoundCard *card = search->take(reply))
                onCard(*card);
        };
        job.onDone = [search, onDone](const CaptureHelper::Outcome &outcome) {
            search->finish(outcome);
            onDone(search->result);
        };
        m_queue->enqueue(std::move(job));
    };

    auto listed = [search, context, discover, onDone] {
        search->result.interfaces = search->names.size();
        if (search->names.isEmpty()) {
            QTimer::singleShot(0, context, [search, onDone] { onDone(search->result); });
            return;
        }
        discover();
    };

    if (m_lister) {
        search->names = m_lister();
        listed();
        return;
    }
    LinkQueue::Job job;
    job.request.kind = capture::RequestKind::ListInterfaces;
    job.window = std::chrono::milliseconds(capture::MIN_DEADLINE_MS);
    job.context = context;
    job.onReply = [search](const capture::Reply &reply) {
        if (reply.kind == capture::ReplyKind::Interface)
            search->names << QString::fromStdString(reply.interfaceName);
        else if (reply.kind == capture::ReplyKind::Error &&
                 search->result.error.kind == LinkError::None)
            search->result.error = errorOf(reply);
    };
    job.onDone = [search, listed, onDone](const CaptureHelper::Outcome &outcome) {
        if (outcome.failure != CaptureHelper::Failure::None) {
            search->result.error = helperError(outcome);
            onDone(search->result);
            return;
        }
        listed();
    };
    m_queue->enqueue(std::move(job));
}

void CardLink::sendCommandAsync(QObject *context, const QString &interfaceName,
                                const MacAddress &destination, int code, const RecordBytes &record,
                                std::function<void(const CommandResult &)> onDone,
                                std::chrono::milliseconds window) {
    window = bounded(window);
    LinkQueue::Job job;
    job.request = commandRequest(interfaceName, destination, code, record, window);
    auto command = std::make_shared<CommandCollector>(job.request.record, window);
    if (interfaceName.isEmpty()) {
        command->result.error = {LinkError::NoSuchInterface, QStringLiteral("no interface given")};
        QTimer::singleShot(0, context, [command, onDone] { onDone(command->result); });
        return;
    }
    job.window = window;
    job.context = context;
    job.onReply = [command](const capture::Reply &reply) { command->take(reply); };
    job.onDone = [command, onDone](const CaptureHelper::Outcome &outcome) {
        command->finish(outcome);
        onDone(command->result);
    };
    m_queue->enqueue(std::move(job));
}
