#include "cardlink.h"

#include "commandtable.h"
#include "interfaceinfo.h"
#include "linkqueue.h"
#include "probecollector.h"

#include <QDebug>
#include <QHash>
#include <QPair>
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
    case capture::ErrorKind::NoSlot:
        return LinkError::NoSlot;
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

// The interfaces a request's answer names (Interface replies), and its first error.
struct InterfaceReplies {
    QStringList names;
    LinkError error;

    // True when the reply was an interface's or an error, and is taken here.
    bool take(const capture::Reply &reply) {
        if (reply.kind == capture::ReplyKind::Interface) {
            const QString name = QString::fromStdString(reply.interfaceName);
            if (!names.contains(name))
                names << name;
            return true;
        }
        if (reply.kind != capture::ReplyKind::Error)
            return false;
        if (error.kind == LinkError::None)
            error = errorOf(reply);
        return true;
    }
};

} // namespace

// What one search gathers from the helper's replies: the cards (one per MAC address and
// interface, with its latest record) and the interfaces the request could not go out on.
class CardLink::SearchCollector {
public:
    SearchResult result;

    // A reply to the discovery: the card it brought (new or again), or nullptr.
    const FoundCard *take(const capture::Reply &reply) {
        if (m_replies.take(reply)) {
            if (reply.kind == capture::ReplyKind::Error)
                noteFailure(reply);
            return nullptr;
        }
        if (reply.kind != capture::ReplyKind::Frame ||
            commandtable::answerOf(*commandtable::find(CMD_DISCOVER),
                                   reply.record[recordfield::COMMAND]) ==
                commandtable::Answer::Ignore)
            return nullptr;
        // A card sends its replies from its own address, the one every command goes to
        // and the only one a command's answer is taken from: a reply whose record names
        // another card's address is no card's own, and counts for none.
        if (!std::equal(reply.mac.begin(), reply.mac.end(),
                        reply.record.begin() + recordfield::MAC)) {
            qDebug() << "discovery reply from" << CardRecord::macToText(reply.mac) << "on"
                     << QString::fromStdString(reply.interfaceName)
                     << "names another address in its record: dropped";
            return nullptr;
        }
        FoundCard card;
        card.record = std::make_shared<CardRecord>(reply.record);
        card.interfaceName = QString::fromStdString(reply.interfaceName);
        return add(card);
    }

    // The end of the request: the interfaces it was to go out on and how many it reached,
    // or the helper's failure.
    void finish(const CaptureHelper::Outcome &outcome) {
        result.error = m_replies.error;
        if (outcome.failure != CaptureHelper::Failure::None) {
            result.error = helperError(outcome);
            result.cards.clear();
            result.reached = 0;
            result.failures = {{QString(), result.error}};
            return;
        }
        // A named interface that could not be used is named by its error alone.
        QStringList interfaces = m_replies.names;
        for (const QString &name : m_failed) {
            if (name != QLatin1String("*") && !interfaces.contains(name))
                interfaces << name;
        }
        result.interfaces = interfaces.size();
        result.reached = m_failed.contains(QStringLiteral("*"))
                             ? 0
                             : std::max(0, result.interfaces - int(m_failed.size()));
    }

private:
    const FoundCard *add(const FoundCard &card) {
        // The card's MAC address and interface tell it apart, as its key does; kept as
        // they are, not as the key's text, which every reply of a large site would make.
        const CardId key{CardRecord::macToNumber(card.record->mac()), card.interfaceName};
        const auto known = m_index.constFind(key);
        if (known != m_index.constEnd()) {
            // The same card again: its latest record, and any other it answered with.
            result.cards[*known].answeredAgain(card.record);
            return &result.cards[*known];
        }
        m_index.insert(key, result.cards.size());
        result.cards.append(card);
        return &result.cards.last();
    }

    // An interface the request could not go out on ("*": the whole request).
    void noteFailure(const capture::Reply &reply) {
        if (!beforeSending(reply.error))
            return;
        const QString name = reply.interfaceName.empty()
                                 ? QStringLiteral("*")
                                 : QString::fromStdString(reply.interfaceName);
        if (!m_failed.contains(name)) {
            m_failed << name;
            result.failures.append({name == QLatin1String("*") ? QString() : name, errorOf(reply)});
        }
    }

    InterfaceReplies m_replies;
    QStringList m_failed;
    using CardId = QPair<quint64, QString>; // MAC address, interface
    QHash<CardId, int> m_index;             // card -> position in result.cards
};

// What one command gathers: the frames of the card asked (the helper decides which card
// may answer and passes on no others) until the first final answer, which the command's
// row judges.
class CardLink::CommandCollector {
public:
    CommandCollector(const capture::Request &request, std::chrono::milliseconds window)
        : m_info(commandtable::find(request.code)), m_window(window) {
        result.record = request.record;
    }

    CommandResult result;

    void take(const capture::Reply &reply) {
        if (reply.kind == capture::ReplyKind::Error) {
            if (result.error.kind == LinkError::None)
                result.error = errorOf(reply);
            return;
        }
        if (reply.kind != capture::ReplyKind::Frame || m_info == nullptr || isFinal())
            return;
        const std::uint8_t code = reply.record[recordfield::COMMAND];
        const commandtable::Answer answer = commandtable::answerOf(*m_info, code);
        if (answer == commandtable::Answer::Ignore)
            return;
        result.record = reply.record;
        m_answer = answer;
        m_finalCode = code;
    }

    void finish(const CaptureHelper::Outcome &outcome) {
        if (outcome.failure != CaptureHelper::Failure::None) {
            result.done = false;
            result.error = helperError(outcome);
            return;
        }
        result.done = m_answer == commandtable::Answer::Done;
        if (result.done) {
            result.error = {};
        } else if (m_answer == commandtable::Answer::Refused) {
            result.error = {LinkError::Refused, QString(), m_finalCode};
        } else if (result.error.kind == LinkError::None) {
            result.error.kind = LinkError::NoAnswer;
            result.error.window = m_window;
        }
    }

private:
    bool isFinal() const {
        return m_answer == commandtable::Answer::Done || m_answer == commandtable::Answer::Refused;
    }

    const commandtable::CommandInfo *m_info; // none for a code the helper refuses
    std::chrono::milliseconds m_window;
    commandtable::Answer m_answer = commandtable::Answer::Ignore;
    std::uint8_t m_finalCode = 0;
};

CardLink::CardLink(const QString &helperPath) : CardLink(helperPath, SearchScope()) {}

CardLink::CardLink(const QString &helperPath, SearchScope scope)
    : m_helper(helperPath), m_queue(std::make_unique<LinkQueue>(m_helper)),
      m_scope(std::move(scope)) {}

CardLink::~CardLink() = default;

QStringList CardLink::usableInterfaces(LinkError *error) {
    capture::Request request;
    request.kind = capture::RequestKind::ListInterfaces;
    InterfaceReplies replies;
    const CaptureHelper::Outcome outcome =
        m_helper.run(request, CaptureHelper::Clock::now(),
                     [&replies](const capture::Reply &reply) { replies.take(reply); });
    if (outcome.failure != CaptureHelper::Failure::None)
        replies.error = helperError(outcome);
    if (error != nullptr)
        *error = replies.error;
    return replies.names;
}

std::optional<MacAddress> CardLink::adapterMac(const QString &name) {
    const std::optional<InterfaceInfo> info = readInterfaceInfo(name.toStdString());
    return info ? info->mac : std::nullopt;
}

std::optional<capture::Request> CardLink::discoverRequest(const QString &onlyInterface,
                                                          std::chrono::milliseconds window) const {
    capture::Request request;
    request.kind = capture::RequestKind::Discover;
    request.deadlineMs = deadlineMs(window);
    // No name: the helper searches every usable interface and names each in its answer.
    if (!onlyInterface.isEmpty())
        request.interfaceName = onlyInterface.toStdString();
    else if (m_scope.kind == SearchScope::Kind::OneInterface)
        request.interfaceName = m_scope.interfaceName.toStdString();
    else if (m_scope.kind == SearchScope::Kind::Nowhere)
        return std::nullopt;
    return request;
}

void CardLink::setSearchWindow(std::chrono::milliseconds window) {
    m_searchWindow = bounded(window);
}

std::optional<std::chrono::milliseconds> CardLink::askedSearchWindow(const QString &milliseconds) {
    // Digits only: no sign, no spaces, no unit (toLongLong alone takes " 700" and "+700").
    for (const QChar c : milliseconds)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    bool isNumber = false;
    const std::chrono::milliseconds window(milliseconds.toLongLong(&isNumber));
    if (!isNumber || window < SHORTEST_ASKED_WINDOW || window > LONGEST_ASKED_WINDOW)
        return std::nullopt;
    return window;
}

SearchResult CardLink::searchAll(const QString &onlyInterface,
                                 std::optional<std::chrono::milliseconds> asked) {
    const std::chrono::milliseconds window = bounded(asked.value_or(m_searchWindow));
    SearchCollector search;
    const std::optional<capture::Request> request = discoverRequest(onlyInterface, window);
    if (!request)
        return search.result;
    search.finish(m_helper.run(*request, CaptureHelper::Clock::now() + window,
                               [&search](const capture::Reply &reply) { search.take(reply); }));
    return search.result;
}

CommandResult CardLink::command(const QString &interfaceName, const MacAddress &destination,
                                int code, const RecordBytes &record,
                                std::chrono::milliseconds window) {
    window = bounded(window);
    const capture::Request request =
        commandRequest(interfaceName, destination, code, record, window);
    CommandCollector command(request, window);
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
                              std::optional<std::chrono::milliseconds> asked) {
    const std::chrono::milliseconds window = bounded(asked.value_or(m_searchWindow));
    auto search = std::make_shared<SearchCollector>();
    const std::optional<capture::Request> request = discoverRequest(QString(), window);
    if (!request) {
        QTimer::singleShot(0, context, [search, onDone] { onDone(search->result); });
        return;
    }
    LinkQueue::Job job;
    job.request = *request;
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
}

void CardLink::sendCommandAsync(QObject *context, const QString &interfaceName,
                                const MacAddress &destination, int code, const RecordBytes &record,
                                std::function<void(const CommandResult &)> onDone,
                                std::chrono::milliseconds window) {
    window = bounded(window);
    LinkQueue::Job job;
    job.request = commandRequest(interfaceName, destination, code, record, window);
    auto command = std::make_shared<CommandCollector>(job.request, window);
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

ProbeResult CardLink::probeAddresses(const QString &interfaceName,
                                     const QVector<quint32> &addresses,
                                     std::chrono::milliseconds window) {
    ProbeCollector probe;
    const std::optional<capture::Request> request = probe.request(interfaceName, addresses, window);
    if (!request)
        return probe.result;
    probe.finish(m_helper.run(*request,
                              CaptureHelper::Clock::now() + ProbeCollector::duration(*request),
                              [&probe](const capture::Reply &reply) { probe.take(reply); }));
    return probe.result;
}

void CardLink::probeAddressesAsync(QObject *context, const QString &interfaceName,
                                   const QVector<quint32> &addresses,
                                   std::chrono::milliseconds window,
                                   std::function<void(const ProbeResult &)> onDone) {
    auto probe = std::make_shared<ProbeCollector>();
    const std::optional<capture::Request> request =
        probe->request(interfaceName, addresses, window);
    if (!request) {
        QTimer::singleShot(0, context, [probe, onDone] { onDone(probe->result); });
        return;
    }
    LinkQueue::Job job;
    job.request = *request;
    job.window = std::chrono::milliseconds(request->deadlineMs);
    job.lead = ProbeCollector::duration(*request) - job.window;
    job.context = context;
    job.onReply = [probe](const capture::Reply &reply) { probe->take(reply); };
    job.onDone = [probe, onDone](const CaptureHelper::Outcome &outcome) {
        probe->finish(outcome);
        onDone(probe->result);
    };
    m_queue->enqueue(std::move(job));
}
