/*
 * Drives the capture helper for the cards on the network: single-interface scans, command
 * exchanges and searches over all interfaces. The blocking calls run one helper request each
 * through CaptureHelper::run and report into m_lastError. The Async variants hand jobs to a
 * LinkQueue and report through callbacks from the event loop. The current interface is picked by
 * an index that nextInterface() wraps at the count from countInterfaces(). A time armed by
 * armWatchdog() is spent by the next blocking call that takes a deadline.
 */
#include "upslink.h"

#include "adapteraddress.h"
#include "linkqueue.h"

#include <QDebug>
#include <QHash>
#include <QTimer>

#include <algorithm>

namespace {

// There is one link for the process; release() destroys it, and the next instance() builds a fresh
// one.
std::unique_ptr<upslink> &singleton() {
    static std::unique_ptr<upslink> link;
    return link;
}

// Unlike the probe's mapping, InterfaceGone counts as a read failure here, and every other kind,
// Busy and NoSlot included, becomes CaptureFailed.
LinkError::Kind kindOf(capture::ErrorKind error) {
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
bool beforeSending(capture::ErrorKind error) {
    // A read failure or a vanished interface comes after sending; every other kind, SendFailed
    // included, means the request did not go out.
    return error != capture::ErrorKind::ReadFailed && error != capture::ErrorKind::InterfaceGone;
}

LinkError errorOf(const capture::Reply &reply) {
    QString text = QString::fromStdString(reply.text);
    const QString name = QString::fromStdString(reply.interfaceName);
    // The name is added once: a text that already holds it is left alone.
    if (!name.isEmpty() && !text.contains(name))
        text = name + QStringLiteral(": ") + text;
    return {kindOf(reply.error), text};
}

// A card is its MAC address on one interface.
QString cardKey(const MacAddress &mac, const QString &interfaceName) {
    // A card seen on two interfaces gives two keys that differ after the '%', so it is listed
    // twice.
    return upsdevice::macToText(mac) + QLatin1Char('%') + interfaceName;
}

} // namespace

upslink *upslink::instance() {
    auto &link = singleton();
    if (!link)
        link = std::make_unique<upslink>();
    return link.get();
}

void upslink::release() {
    singleton().reset();
}

// The queue keeps a reference to this link's helper, so blocking and queued requests go to the
// same helper.
upslink::upslink(const QString &helperPath)
    : m_helper(helperPath), m_queue(std::make_unique<LinkQueue>(m_helper)) {}

upslink::~upslink() = default;

void upslink::setInterfaceLister(InterfaceLister lister) {
    m_lister = std::move(lister);
}

// Error replies and a helper failure each go to m_lastError, the later overwriting the earlier.
// The names gathered before a failure are still returned.
QStringList upslink::helperInterfaces() {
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

QStringList upslink::listInterfaces() {
    // An installed lister replaces the helper's enumeration entirely.
    return m_lister ? m_lister() : helperInterfaces();
}

int upslink::countInterfaces() {
    // Cleared first, so any listing error left in m_lastError belongs to this call.
    m_lastError = {};
    const QStringList names = listInterfaces();
    int count = 0;
    for (const QString &name : names) {
        ++count;
        qDebug() << "Counting..." << name << "   " << count;
    }
    // Stored for nextInterface() to wrap at; the index itself is not brought back into range here.
    m_interfaceCount = count;
    return count;
}

QString upslink::selectInterface() {
    const QStringList names = listInterfaces();
    QString chosen;
    // Returns the name at m_interfaceIndex. An index past the end, or a negative one, gives the
    // last name, and an empty list gives an empty string. With {a, b, c} and index 5, the result
    // is c.
    for (int position = 0; position < names.size(); ++position) {
        chosen = names.at(position);
        qDebug() << chosen << "  scan  " << position;
        if (position == m_interfaceIndex)
            break;
    }
    return chosen;
}

void upslink::setInterfaceName(const QString &name) {
    qDebug() << "setting  " << name;
    m_interfaceName = name;
}

QString upslink::interfaceName() const {
    qDebug() << "getting  " << m_interfaceName;
    return m_interfaceName;
}

void upslink::nextInterface() {
    // Wraps at the m_interfaceCount of the last countInterfaces(): with 3 interfaces, 2 goes to 0,
    // and with none counted the index stays 0.
    ++m_interfaceIndex;
    if (m_interfaceIndex > m_interfaceCount - 1)
        m_interfaceIndex = 0;
}

void upslink::armWatchdog() {
    m_armedAt = CaptureHelper::Clock::now();
}

CaptureHelper::Clock::time_point upslink::deadline(std::chrono::milliseconds window) {
    // Armed at t with a 3 s window, the deadline is t + 3 s however late the call starts; unarmed,
    // it is now plus the window.
    const auto start = m_armedAt.value_or(CaptureHelper::Clock::now());
    m_armedAt.reset(); // arming counts for one scan or exchange
    return start + window;
}

std::optional<MacAddress> upslink::adapterMac(const QString &name) const {
    return readAdapterAddress(name);
}

void upslink::fail(LinkError::Kind kind, const QString &text) {
    m_lastError = {kind, text};
    qDebug() << "link failure:" << text;
}

// NotPermitted is reported as PermissionDenied, and every other helper failure as HelperFailed.
void upslink::failHelper(const CaptureHelper::Outcome &outcome) {
    fail(outcome.failure == CaptureHelper::Failure::NotPermitted ? LinkError::PermissionDenied
                                                                 : LinkError::HelperFailed,
         outcome.text);
}

void upslink::failReply(const capture::Reply &reply) {
    const LinkError error = errorOf(reply);
    fail(error.kind, error.text);
}

namespace {

std::uint32_t windowMs(CaptureHelper::Clock::time_point deadline) {
    // The milliseconds left are clamped, so a deadline already past still gives the helper
    // MIN_DEADLINE_MS.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - CaptureHelper::Clock::now())
                          .count();
    return std::uint32_t(
        std::clamp<long long>(left, capture::MIN_DEADLINE_MS, capture::MAX_DEADLINE_MS));
}

} // namespace

int upslink::scanDevices() {
    m_lastError = {};
    // The deadline is taken before the interface list is read, so listing time counts against the
    // scan window.
    const auto until = deadline(SCAN_WINDOW);
    setInterfaceName(selectInterface());
    // A listing error ends the scan before anything is sent; only PermissionDenied is reported as
    // a capture failure.
    if (m_lastError.kind != LinkError::None)
        return m_lastError.kind == LinkError::PermissionDenied ? SCAN_CAPTURE_FAILED
                                                               : SCAN_HELPER_FAILED;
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
    const CaptureHelper::Outcome outcome =
        m_helper.run(request, until, [&](const capture::Reply &reply) {
            if (reply.kind == capture::ReplyKind::Frame) {
                qDebug() << "CAPTURED!"
                         << "CMD RECEIVED BROADCAST" << reply.record[recordfield::COMMAND];
                // Other frames seen on the interface, such as command frames, are not cards.
                if (reply.record[recordfield::COMMAND] != CMD_DISCOVER_REPLY)
                    return;
                qDebug() << "Add new device to list";
                found.append(std::make_shared<upsdevice>(reply.record));
            } else if (reply.kind == capture::ReplyKind::Error) {
                failReply(reply);
                // Only an error that came before any card stands for a request that never went
                // out. The last such error decides the code.
                if (beforeSending(reply.error) && found.isEmpty())
                    failedBeforeSending = reply.error;
            }
        });
    if (outcome.failure != CaptureHelper::Failure::None) {
        failHelper(outcome);
        return outcome.failure == CaptureHelper::Failure::NotPermitted ? SCAN_CAPTURE_FAILED
                                                                       : SCAN_HELPER_FAILED;
    }
    if (failedBeforeSending) // the request never went out: the list stays as it was
        return *failedBeforeSending == capture::ErrorKind::SendFailed ? SCAN_SEND_FAILED
                                                                      : SCAN_CAPTURE_FAILED;
    // A read error ends the scan; the cards collected until then are its result.
    m_devices = found;
    // The return is SCAN_OK even when a read error left m_lastError set, and an empty list
    // replaces the earlier one.
    return SCAN_OK;
}

bool upslink::sendCommandOn(const QString &cardInterface, const MacAddress &destination, int code,
                            DeviceRecord &record) {
    // The switch is kept: later sendCommand() calls also use the card's interface until
    // setInterfaceName is called again.
    if (!cardInterface.isEmpty() && cardInterface != m_interfaceName)
        setInterfaceName(cardInterface);
    return sendCommand(destination, code, record);
}

bool upslink::sendCommand(const MacAddress &destination, int code, DeviceRecord &record) {
    m_lastError = {};
    // Spends an armed time, as scanDevices() does.
    const auto until = deadline(ANSWER_WINDOW);
    qDebug() << "send command to " << interfaceName();
    // Only the low byte of code is sent. It is written into the caller's record before any check,
    // so the record changes even when nothing is sent.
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
    CommandResult result;
    // The result starts as the sent record, so a command with no answer hands the caller back what
    // was sent.
    result.record = record;
    bool final = false;
    const CaptureHelper::Outcome outcome =
        m_helper.run(request, until,
                     [&](const capture::Reply &reply) { takeCommandReply(result, reply, final); });
    if (outcome.failure != CaptureHelper::Failure::None) {
        result.error = helperError(outcome);
        result.done = false;
    } else {
        finishCommand(result, final);
    }
    // The caller's record becomes the last frame up to the final answer, or what was sent when no
    // frame came.
    record = result.record;
    if (!result.done)
        fail(result.error.kind, result.error.text);
    return result.done;
}

LinkError upslink::helperError(const CaptureHelper::Outcome &outcome) {
    return {outcome.failure == CaptureHelper::Failure::NotPermitted ? LinkError::PermissionDenied
                                                                    : LinkError::HelperFailed,
            outcome.text};
}

// Used by both the blocking and the queued commands. The first error is kept, frames after the
// final one are ignored, and each earlier frame replaces the record. REPLY_DONE and
// CMD_FACTORY_RESET end the command as done, REPLY_REFUSED as refused.
void upslink::takeCommandReply(CommandResult &result, const capture::Reply &reply, bool &final) {
    if (reply.kind == capture::ReplyKind::Error) {
        if (result.error.kind == LinkError::None)
            result.error = errorOf(reply);
        return;
    }
    if (reply.kind != capture::ReplyKind::Frame || final)
        return;
    result.record = reply.record;
    const std::uint8_t code = reply.record[recordfield::COMMAND];
    qDebug() << "CMD RECEIVED" << code;
    if (code == REPLY_DONE || code == CMD_FACTORY_RESET || code == REPLY_REFUSED) {
        final = true;
        result.done = code != REPLY_REFUSED;
    }
}

// A done command drops any error a reply reported. Otherwise a final answer means refusal, and
// without one the first reply error stands, or ReadFailed when the card said nothing.
void upslink::finishCommand(CommandResult &result, bool final) {
    if (result.done) {
        result.error = {};
        return;
    }
    if (final)
        result.error = {LinkError::Refused, QStringLiteral("the card refused the command")};
    else if (result.error.kind == LinkError::None)
        result.error = {LinkError::ReadFailed, QStringLiteral("no answer from the card")};
}

// An empty interface name asks the helper for every interface; names matters only when a lister is
// installed.
capture::Request upslink::discoverRequest(const QStringList &names,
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

// What one search gathers from the helper's replies: the cards (one per MAC address and
// interface, with its latest record) and the interfaces the request could not go out on.
class upslink::SearchCollector {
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
        // The interface comes from the reply, so a request over all interfaces still tells where
        // each card answered.
        FoundCard card{std::make_shared<upsdevice>(reply.record),
                       QString::fromStdString(reply.interfaceName)};
        const QString key = cardKey(card.device->mac(), card.interfaceName);
        const auto known = m_index.constFind(key);
        if (known != m_index.constEnd()) {
            result.cards[*known] = card; // the same card again: its latest record
            return &result.cards[*known];
        }
        // A new key is indexed at the position the card is about to take. A returned pointer
        // points into result.cards and stays valid only until the next append.
        m_index.insert(key, result.cards.size());
        result.cards.append(card);
        return &result.cards.last();
    }

    // The end of the request: how many interfaces it reached, or the helper's failure.
    void finish(const CaptureHelper::Outcome &outcome) {
        // A helper failure voids the search: the cards found so far are dropped, and its error
        // replaces any reply error.
        if (outcome.failure != CaptureHelper::Failure::None) {
            result.error = helperError(outcome);
            result.cards.clear();
            return;
        }
        // Each distinct interface that failed before sending is taken off the count, so 3
        // interfaces with one send failure give 2. A failure of the whole request gives 0.
        result.reached = m_failed.contains(QStringLiteral("*"))
                             ? 0
                             : std::max(0, result.interfaces - int(m_failed.size()));
    }

private:
    void noteError(const capture::Reply &reply) {
        if (result.error.kind == LinkError::None)
            result.error = errorOf(reply);
        // Read failures come after sending, so they are kept as the error but do not lower
        // reached.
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

SearchResult upslink::searchAll(const QString &onlyInterface) {
    SearchCollector search;
    // Taken before listing, as in scanDevices().
    const auto until = deadline(SCAN_WINDOW);
    m_lastError = {};
    // A named interface skips the listing and is used as the only name, without being checked
    // against the list.
    const QStringList names =
        onlyInterface.isEmpty() ? listInterfaces() : QStringList{onlyInterface};
    search.result.interfaces = names.size();
    if (names.isEmpty()) {
        // This is the listing's error, which is None when the listing simply found no interfaces.
        search.result.error = m_lastError;
        return search.result;
    }
    capture::Request request = discoverRequest(names, onlyInterface);
    request.deadlineMs = windowMs(until);
    search.finish(m_helper.run(request, until,
                               [&search](const capture::Reply &reply) { search.take(reply); }));
    return search.result;
}

bool upslink::isBusy() const {
    return m_queue->isBusy();
}

void upslink::searchAllAsync(QObject *context, std::function<void(const FoundCard &)> onCard,
                             std::function<void(const SearchResult &)> onDone) {
    // One collector is shared by every callback and lives until the last of them is dropped.
    struct Search : SearchCollector {
        QStringList names;
    };
    auto search = std::make_shared<Search>();

    // Searches every interface, since discoverRequest gets no single one. The queue counts the
    // window from when the request is sent, not from an armed time.
    auto discover = [this, context, search, onCard, onDone] {
        LinkQueue::Job job;
        job.request = discoverRequest(search->names, QString());
        job.window = SCAN_WINDOW;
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
            // An empty list is still reported from the event loop, so onDone never runs inside
            // this call.
            QTimer::singleShot(0, context, [search, onDone] { onDone(search->result); });
            return;
        }
        discover();
    };

    // With a lister the names are known at once, and only the discovery is queued.
    if (m_lister) {
        search->names = m_lister();
        listed();
        return;
    }
    LinkQueue::Job job;
    job.request.kind = capture::RequestKind::ListInterfaces;
    // The listing gets the shortest window the helper allows.
    job.window = std::chrono::milliseconds(capture::MIN_DEADLINE_MS);
    job.context = context;
    // The listing's first error reply is kept, and it is what onDone sees if no names came.
    job.onReply = [search](const capture::Reply &reply) {
        if (reply.kind == capture::ReplyKind::Interface)
            search->names << QString::fromStdString(reply.interfaceName);
        else if (reply.kind == capture::ReplyKind::Error &&
                 search->result.error.kind == LinkError::None)
            search->result.error = errorOf(reply);
    };
    // On success the discovery is queued from inside this callback. The listing job has already
    // left the queue, so the discovery can start right away.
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

void upslink::sendCommandAsync(QObject *context, const QString &cardInterface,
                               const MacAddress &destination, int code, const DeviceRecord &record,
                               std::function<void(const CommandResult &)> onDone) {
    auto result = std::make_shared<CommandResult>();
    result->record = record;
    result->record[recordfield::COMMAND] = std::uint8_t(code & 0xFF);
    // Falling back to the current interface does not change it, unlike sendCommandOn().
    const QString name = cardInterface.isEmpty() ? m_interfaceName : cardInterface;
    qDebug() << "send command to " << name;
    if (name.isEmpty()) {
        result->error = {LinkError::NoSuchInterface, QStringLiteral("no interface chosen")};
        // Reported from the event loop, as every queued outcome is.
        QTimer::singleShot(0, context, [result, onDone] { onDone(*result); });
        return;
    }
    // Shared by both callbacks, as result is, since they run after this call returns.
    auto final = std::make_shared<bool>(false);
    LinkQueue::Job job;
    job.request.kind = capture::RequestKind::Command;
    job.request.interfaceName = name.toStdString();
    job.request.destination = destination;
    job.request.code = result->record[recordfield::COMMAND];
    job.request.record = result->record;
    // No armed time is spent: the queue counts ANSWER_WINDOW from when the request is sent.
    job.window = ANSWER_WINDOW;
    job.context = context;
    job.onReply = [result, final](const capture::Reply &reply) {
        takeCommandReply(*result, reply, *final);
    };
    job.onDone = [result, final, onDone](const CaptureHelper::Outcome &outcome) {
        if (outcome.failure != CaptureHelper::Failure::None) {
            result->error = helperError(outcome);
            result->done = false;
        } else {
            finishCommand(*result, *final);
        }
        onDone(*result);
    };
    m_queue->enqueue(std::move(job));
}
