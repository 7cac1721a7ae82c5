/*
 * Serves one message at a time: it decodes the request, runs the listing, discovery, command or
 * ARP probe, then releases the machine slot and always closes with an End reply carrying the same
 * id. Discovery and command first pass the helper's own pacer, then the machine's limits. They
 * then take a card capture from m_captures, which outlives a request until the slot is released,
 * send one built frame, and let collect poll the channel and the captures until the deadline or a
 * stop verdict. The probe opens its own ARP capture for the request alone. Failures go out as
 * Error replies; m_open falls once the channel is gone and ends every loop.
 */
#include "captureserver.h"

#include "arpcapture.h"
#include "cardframe.h"
#include "commandtable.h"
#include "interfaceinfo.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>

namespace {

using namespace capture;
using Clock = std::chrono::steady_clock;

// An interface that can carry card frames: up, not loopback, with a 6-byte Ethernet
// address. The index is the kernel's number; a re-created interface gets a new one.
struct UsableInterface {
    std::string name;
    MacAddress mac{};
    // Compared with a fresh reading to tell the same interface from a new one of the same name
    // (probe, lose, checkStillThere).
    unsigned index = 0;
};

// The interface of this name when it is usable now.
std::optional<UsableInterface> usableInterface(const std::string &name) {
    // A name that fails the check is unusable without any read of the interface.
    if (!isValidInterfaceName(name))
        return std::nullopt;
    const std::optional<InterfaceInfo> info = readInterfaceInfo(name);
    // Every condition must hold; an interface without an Ethernet address (no mac) is refused like
    // one that is down.
    if (!info || !info->up || info->loopback || !info->mac)
        return std::nullopt;
    return UsableInterface{name, *info->mac, info->index};
}

// Every usable interface, in the kernel's order. (Not the capture library's list: it
// asks the kernel through netlink and other sockets the helper's filter refuses.)
std::optional<std::vector<UsableInterface>> usableInterfaces(std::string *error) {
    const std::optional<std::vector<std::string>> names = interfaceNames();
    // The text is built from errno right after the failed read; error is written only on this
    // path.
    if (!names) {
        *error = std::string("/proc/self/net/dev: ") + std::strerror(errno);
        return std::nullopt;
    }
    std::vector<UsableInterface> list;
    for (const std::string &name : *names) {
        // An interface that turns unusable between the listing and its check is skipped without a
        // reply.
        if (std::optional<UsableInterface> usable = usableInterface(name))
            list.push_back(*usable);
    }
    return list;
}

// A frame the helper may pass on: addressed to the interface it came in on, or to every
// host. Whatever else reaches the capture (another host's traffic on a shared or
// mirrored segment, or with the interface made promiscuous by someone else) is not
// this program's to see.
bool isAddressedHere(const FrameBytes &frame, const MacAddress &interfaceMac) {
    MacAddress destination{};
    // Only the 6 destination bytes are compared. For example, ff:ff:ff:ff:ff:ff or the interface's
    // own address passes, while a group address such as 01:00:5e:… does not.
    std::copy_n(frame.begin() + cardframe::DESTINATION, destination.size(), destination.begin());
    const MacAddress broadcast{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    return destination == interfaceMac || destination == broadcast;
}

std::string busyText(const char *what) {
    // busyText("x") gives "busy: x, nothing sent".
    return std::string("busy: ") + what + ", nothing sent";
}

} // namespace

bool CaptureServer::serve(const std::uint8_t *data, std::size_t size) {
    std::string why;
    const std::optional<Request> request = decodeRequest(data, size, &why);
    // Set before any reply goes out, even when decoding fails, so the Error and End replies carry
    // whatever id peekId can read.
    m_id = request ? request->id : peekId(data, size);
    // Checked before the request is looked at, so every request gets this CaptureFailed reply and
    // serve returns false.
    if (!m_limits.failure().empty()) {
        // The machine's limits are there but could not be opened: nothing is sent, and
        // the helper ends after saying why.
        sendError(std::string(), ErrorKind::CaptureFailed,
                  "the machine's limits on sending cannot be used (" + m_limits.failure() +
                      "), nothing sent");
        m_ending = true;
    } else if (!request)
        sendError(std::string(), ErrorKind::BadRequest, why);
    else if (request->kind == RequestKind::ListInterfaces)
        list();
    else if (request->kind == RequestKind::Discover)
        discover(*request);
    else if (request->kind == RequestKind::Probe)
        probe(*request);
    else
        command(*request);
    // A slot is held while a request runs, and its captures with it.
    if (m_limits.releaseSlot())
        m_captures.clear();
    // End goes out after every request, errors included, so the program knows no more replies of
    // this id follow.
    Reply end;
    end.id = m_id;
    send(end);
    return m_open && !m_ending;
}

// What the helper does with a frame of an answerer, as the command's row says.
CaptureServer::Verdict CaptureServer::verdictOf(const commandtable::CommandInfo &info,
                                                std::uint8_t code) {
    // Done and Refused break out to ReportAndStop. Reply gives Report, so collect reports the
    // frame and goes on listening.
    switch (commandtable::answerOf(info, code)) {
    case commandtable::Answer::Ignore:
        return Verdict::Ignore;
    case commandtable::Answer::Reply:
        return Verdict::Report;
    case commandtable::Answer::Done:
    case commandtable::Answer::Refused:
        break;
    }
    return Verdict::ReportAndStop;
}

void CaptureServer::list() {
    std::string error;
    const auto interfaces = usableInterfaces(&error);
    // An error reply only when the listing fails; with no usable interface the answer is End
    // alone.
    if (!interfaces)
        return sendError(std::string(), ErrorKind::CaptureFailed, error);
    for (const UsableInterface &interface : *interfaces)
        sendInterface(interface.name, interface.mac);
}

void CaptureServer::sendInterface(const std::string &name, const MacAddress &mac) {
    Reply reply;
    reply.kind = ReplyKind::Interface;
    reply.id = m_id;
    reply.interfaceName = name;
    reply.mac = mac;
    send(reply);
}

void CaptureServer::discover(const Request &request) {
    std::vector<UsableInterface> targets;
    // An empty name means every usable interface; only then are the kept captures pruned to that
    // list.
    if (request.interfaceName.empty()) {
        std::string error;
        auto interfaces = usableInterfaces(&error);
        if (!interfaces)
            return sendError(std::string(), ErrorKind::CaptureFailed, error);
        targets = std::move(*interfaces);
        // Captures of interfaces that are gone (or no longer usable) are closed.
        for (auto it = m_captures.begin(); it != m_captures.end();) {
            const bool listed =
                std::any_of(targets.begin(), targets.end(), [&](const UsableInterface &usable) {
                    return usable.name == it->first;
                });
            // erase returns the next element, so no entry is skipped.
            it = listed ? std::next(it) : m_captures.erase(it);
        }
    } else if (std::optional<UsableInterface> usable = usableInterface(request.interfaceName)) {
        targets.push_back(*usable);
    } else {
        return sendError(request.interfaceName, ErrorKind::NoSuchInterface,
                         "not an up Ethernet interface");
    }

    // Only interfaces whose discovery frame went out are waited on. When it stays empty, collect
    // returns at once and nothing is checked.
    std::vector<std::string> listening;
    for (const UsableInterface &target : targets) {
        // The answer names each interface the discovery goes out on, before its frames.
        sendInterface(target.name, target.mac);
        // The helper's own pacing is checked before machineAllows, so a locally refused interface
        // neither takes a slot nor counts in the shared pacing.
        if (!m_pacer.mayDiscover(target.name, Clock::now())) {
            sendError(target.name, ErrorKind::Busy,
                      busyText("more than 4 discoveries in a second on this interface"));
            continue;
        }
        if (!machineAllows(target.name, true))
            continue;
        // ready has already sent its own error reply when it returns null.
        InterfaceCapture *capture = ready(target.name, target.index, target.mac);
        if (capture == nullptr)
            continue;
        const MacAddress broadcast{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
        if (!capture->send(cardframe::build(broadcast, target.mac, RecordBytes{}))) {
            sendError(target.name, ErrorKind::SendFailed, capture->error());
            continue;
        }
        // Counted only after a successful send.
        m_pacer.discovered(target.name, Clock::now());
        listening.push_back(target.name);
    }
    // The deadline is measured from after the last interface's send, not from the request's
    // arrival.
    collect(listening, Clock::now() + std::chrono::milliseconds(request.deadlineMs),
            [](const FrameBytes &frame) {
                // Any source may answer a discovery; only the code decides the verdict, by
                // CMD_DISCOVER's row.
                return verdictOf(*commandtable::find(CMD_DISCOVER), cardframe::codeOf(frame));
            });
}

void CaptureServer::command(const Request &request) {
    // This budget is helper-wide, not per interface.
    if (!m_pacer.mayCommand(Clock::now()))
        return sendError(request.interfaceName, ErrorKind::Busy,
                         busyText("more than 1000 commands in a second"));
    const std::optional<UsableInterface> target = usableInterface(request.interfaceName);
    if (!target)
        return sendError(request.interfaceName, ErrorKind::NoSuchInterface,
                         "not an up Ethernet interface");
    if (!machineAllows(target->name, false))
        return;
    InterfaceCapture *capture = ready(target->name, target->index, target->mac);
    if (capture == nullptr)
        return;
    // A copy with the command code written into its COMMAND field; this same record is what
    // mayAnswer judges replies against.
    RecordBytes record = request.record;
    record[recordfield::COMMAND] = request.code;
    if (!capture->send(cardframe::build(request.destination, target->mac, record)))
        return sendError(target->name, ErrorKind::SendFailed, capture->error());
    m_pacer.commanded(Clock::now());

    // The codec accepted the code: it has its row, which says who may answer.
    const commandtable::CommandInfo &info = *commandtable::find(request.code);
    // The lambda refers to info, request and record by reference; they live until collect returns.
    collect({target->name}, Clock::now() + std::chrono::milliseconds(request.deadlineMs),
            [&](const FrameBytes &frame) {
                // A frame from a source the row does not allow to answer is dropped before its
                // code is looked at.
                if (!commandtable::mayAnswer(info, request.destination, record,
                                             cardframe::sourceOf(frame)))
                    return Verdict::Ignore;
                return verdictOf(info, cardframe::codeOf(frame));
            });
}

void CaptureServer::probe(const Request &request) {
    // One usable interface, as a discovery names it; paced as one of its discoveries.
    const std::optional<UsableInterface> target = usableInterface(request.interfaceName);
    if (!target)
        return sendError(request.interfaceName, ErrorKind::NoSuchInterface,
                         "not an up Ethernet interface");
    // The same per-interface budget as discover, so probes and discoveries together count against
    // it.
    if (!m_pacer.mayDiscover(target->name, Clock::now()))
        return sendError(target->name, ErrorKind::Busy,
                         busyText("more than 4 discoveries or probes in a second on this "
                                  "interface"));
    if (!machineAllows(target->name, true))
        return;
    // This capture lives only for this request and is not kept in m_captures.
    ArpCapture::Opened opened = ArpCapture::open(target->name, target->mac);
    if (!opened.capture)
        return sendError(target->name, opened.error, opened.text);
    ArpCapture &capture = *opened.capture;

    // Sending walks addresses by index, so a repeated address is probed each time but answered
    // once. For example, [a, a, b] sends three probes and gives at most two Answered replies.
    const std::set<Ipv4Address> probed(request.addresses.begin(), request.addresses.end());
    std::set<Ipv4Address> answered;
    const std::chrono::microseconds gap(PROBE_GAP_US);
    std::size_t sent = 0;
    Clock::time_point nextSend = Clock::now();
    Clock::time_point deadline = Clock::time_point::max();
    // Counted before the first send, so a probe that then fails to send still uses its budget.
    m_pacer.discovered(target->name, nextSend);
    while (m_open) {
        Clock::time_point now = Clock::now();
        // The probes go out one a gap, each built here.
        if (sent < request.addresses.size() && now >= nextSend) {
            if (!capture.send(arpframe::probe(target->mac, request.addresses[sent])))
                return sendError(target->name, ErrorKind::SendFailed, capture.error());
            ++sent;
            nextSend += gap;
        }
        // The window starts once the last probe is out.
        if (sent == request.addresses.size() && deadline == Clock::time_point::max())
            deadline = Clock::now() + std::chrono::milliseconds(request.deadlineMs);
        now = Clock::now();
        if (now >= deadline)
            break;
        // Rounded up so poll does not return just before the wake time and spin; a wake time
        // already past gives 0.
        const Clock::time_point wake = sent < request.addresses.size() ? nextSend : deadline;
        const auto ms = std::max<long long>(
            0, std::chrono::ceil<std::chrono::milliseconds>(wake - now).count());
        std::array<pollfd, 2> fds{{{m_channel, POLLRDHUP, 0}, {capture.fd(), POLLIN, 0}}};
        // An interrupted poll is retried with a freshly computed timeout.
        if (::poll(fds.data(), fds.size(), int(ms)) < 0) {
            if (errno == EINTR)
                continue;
            return sendError(std::string(), ErrorKind::ReadFailed,
                             std::string("poll: ") + std::strerror(errno));
        }
        // Any event on the channel (hang-up or error) ends the probe without further replies; the
        // End in serve is then not sent either, since m_open is false.
        if (fds[0].revents != 0) {
            m_open = false;
            return;
        }
        if (fds[1].revents == 0)
            continue;
        arpframe::Claim claim;
        ArpCapture::Read read;
        // Every claim already buffered is taken; the loop ends on Empty or Failed.
        while ((read = capture.next(claim)) == ArpCapture::Read::Claim) {
            // Only the probed addresses' claims, each address once.
            if (probed.count(claim.address) == 0 || !answered.insert(claim.address).second)
                continue;
            Reply reply;
            reply.kind = ReplyKind::Answered;
            reply.id = m_id;
            reply.interfaceName = target->name;
            reply.mac = claim.mac;
            reply.address = claim.address;
            send(reply);
        }
        if (read == ArpCapture::Read::Failed) {
            // A read failure counts as the interface gone when it is no longer usable or now has
            // another kernel index.
            const std::optional<UsableInterface> still = usableInterface(target->name);
            return sendError(target->name,
                             still && still->index == target->index ? ErrorKind::ReadFailed
                                                                    : ErrorKind::InterfaceGone,
                             capture.error());
        }
    }
}

bool CaptureServer::machineAllows(const std::string &name, bool discovery) {
    // The slot is taken before the pacing is counted and stays held until serve releases it, even
    // when the pacing then says no.
    if (!m_limits.holdSlot()) {
        sendError(name, ErrorKind::NoSlot,
                  "no free capture slot on this machine: each is held by a request of another "
                  "helper, nothing sent");
        return false;
    }
    // A discovery is counted per interface, a command machine-wide.
    switch (discovery ? m_limits.discover(name) : m_limits.command()) {
    case MachineLimits::Pace::Go:
        return true;
    case MachineLimits::Pace::Bounded:
        sendError(name, ErrorKind::Busy,
                  busyText(discovery ? "more than 4 discoveries in a second on this interface by "
                                       "the helpers of this machine"
                                     : "more than 1000 commands in a second by the helpers of "
                                       "this machine"));
        return false;
    case MachineLimits::Pace::Held:
        sendError(name, ErrorKind::Busy,
                  busyText("the machine's pacing state stayed locked by another process"));
        return false;
    case MachineLimits::Pace::Unusable:
        // Unusable, or any value outside the cases, ends in the Busy reply with the state's error.
        break;
    }
    sendError(
        name, ErrorKind::Busy,
        busyText(("the machine's pacing state cannot be used: " + m_limits.stateError()).c_str()));
    return false;
}

InterfaceCapture *CaptureServer::ready(const std::string &name, unsigned index,
                                       const MacAddress &mac) {
    // A capture left from before the interface went away (read error, or a new
    // interface under the same name) is closed and opened again, once.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // operator[] creates an empty entry; every failure path erases it, because collect and
        // lose use at() and dereference the pointer.
        std::unique_ptr<InterfaceCapture> &capture = m_captures[name];
        // A capture whose interface now has another index or address is stale and closed.
        if (capture && (capture->index() != index || capture->mac() != mac))
            capture.reset();
        if (!capture) {
            InterfaceCapture::Opened opened = InterfaceCapture::open(name, index, mac);
            if (!opened.capture) {
                m_captures.erase(name);
                sendError(name, opened.error, opened.text);
                return nullptr;
            }
            capture = std::move(opened.capture);
        }
        // Frames that came in before the request are not its replies.
        if (capture->drain())
            return capture.get();
        // Only a second failed drain is reported. The first one closes the capture and loops once
        // to reopen it quietly.
        if (attempt == 1)
            sendError(name, ErrorKind::ReadFailed, capture->error());
        capture.reset();
    }
    // Reached only after both attempts failed, leaving no null entry behind.
    m_captures.erase(name);
    return nullptr;
}

void CaptureServer::collect(std::vector<std::string> names, Clock::time_point deadline,
                            const Match &match) {
    bool stop = false;
    while (m_open && !stop && !names.empty()) {
        const Clock::duration left = deadline - Clock::now();
        if (left <= Clock::duration::zero())
            break;
        // The channel is watched too: the program gone ends the request at once.
        std::vector<pollfd> fds{{m_channel, POLLRDHUP, 0}};
        for (const std::string &name : names)
            fds.push_back({m_captures.at(name)->fd(), POLLIN, 0});
        // Rounded up: 0.3 ms left gives 1 ms, not a 0 ms poll that would spin.
        const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
        if (::poll(fds.data(), fds.size(), int(ms)) < 0) {
            if (errno == EINTR)
                continue;
            sendError(std::string(), ErrorKind::ReadFailed,
                      std::string("poll: ") + std::strerror(errno));
            return;
        }
        if (fds[0].revents != 0) {
            m_open = false;
            return;
        }
        // Walks backwards, so erasing names[i] leaves the lower entries still to be visited
        // matched with their fds.
        for (std::size_t i = names.size(); i-- > 0 && !stop;) {
            if (fds[i + 1].revents == 0)
                continue;
            InterfaceCapture &capture = *m_captures.at(names[i]);
            FrameBytes frame;
            InterfaceCapture::Read read = InterfaceCapture::Read::Empty;
            // Reads until the capture is empty. A frame addressed elsewhere is skipped before
            // match sees it.
            while (!stop && (read = capture.next(frame)) == InterfaceCapture::Read::Frame) {
                if (!isAddressedHere(frame, capture.mac()))
                    continue;
                const Verdict verdict = match(frame);
                if (verdict == Verdict::Ignore)
                    continue;
                Reply reply;
                reply.kind = ReplyKind::Frame;
                reply.id = m_id;
                reply.interfaceName = names[i];
                reply.mac = cardframe::sourceOf(frame);
                reply.record = cardframe::recordOf(frame);
                send(reply);
                // Also stops when this send found the channel closed.
                stop = verdict == Verdict::ReportAndStop || !m_open;
            }
            // A failed capture is dropped from the wait, and lose reports it; the request goes on
            // with the rest.
            if (!stop && read == InterfaceCapture::Read::Failed) {
                lose(names[i]);
                names.erase(names.begin() + std::ptrdiff_t(i));
            }
        }
    }
    // Skipped after a stop or a closed channel; only the remaining names are checked.
    if (m_open && !stop)
        checkStillThere(names);
}

void CaptureServer::checkStillThere(const std::vector<std::string> &names) {
    // A capture does not always hear that its interface went away (the socket's error
    // can be taken before the capture library looks): each one left is checked once at
    // the end of the request.
    for (const std::string &name : names) {
        const std::optional<UsableInterface> now = usableInterface(name);
        // The same index means the same interface, still usable.
        if (now && now->index == m_captures.at(name)->index())
            continue;
        m_captures.erase(name);
        sendError(name, ErrorKind::InterfaceGone, "the interface went away during the request");
    }
}

void CaptureServer::lose(const std::string &name) {
    // Index and error text are read before erase destroys the capture.
    const unsigned index = m_captures.at(name)->index();
    const std::string text = m_captures.at(name)->error();
    m_captures.erase(name);
    const std::optional<UsableInterface> now = usableInterface(name);
    const bool gone = !now || now->index != index;
    sendError(name, gone ? ErrorKind::InterfaceGone : ErrorKind::ReadFailed, text);
}

void CaptureServer::send(const Reply &reply) {
    const std::vector<std::uint8_t> bytes = encodeReply(reply);
    // MSG_NOSIGNAL keeps a closed channel from raising SIGPIPE; EINTR retries, and any other
    // failure closes m_open, after which every later send is skipped.
    while (m_open && ::send(m_channel, bytes.data(), bytes.size(), MSG_NOSIGNAL) < 0) {
        if (errno != EINTR)
            m_open = false;
    }
}

// An empty name marks an error of the whole request rather than of one interface.
void CaptureServer::sendError(const std::string &name, ErrorKind error, const std::string &text) {
    Reply reply;
    reply.kind = ReplyKind::Error;
    reply.id = m_id;
    reply.interfaceName = name;
    reply.error = error;
    reply.text = text;
    send(reply);
}
