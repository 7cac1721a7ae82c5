#pragma once
// Serves the program's requests over the channel, one at a time and in order: lists
// the usable interfaces, discovers cards, sends one command to one card, probes which
// of a list of addresses some host answers ARP for (paced as a discovery of its
// interface, its ARP probes spread one a millisecond, only its probed addresses'
// claims passed on). Every frame
// it sends is built here, and no more often than pacing.h allows (beyond that the
// request is answered Busy, and so it is when the machine's helpers together are at
// their bounds; NoSlot when every capture slot of the machine is held: machinelimits.h);
// every frame it reports is a 178-byte card frame that came in from the wire.

#include "captureprotocol.h"
#include "commandtable.h"
#include "interfacecapture.h"
#include "machinelimits.h"
#include "pacing.h"

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CaptureServer {
public:
    CaptureServer(int channel, MachineLimits &limits) : m_channel(channel), m_limits(limits) {}
    // Answers one message with its replies and End; false once the program's end of
    // the channel is gone, or when the helper must end (the machine's limits are there
    // but cannot be used: every request is answered so, and nothing is sent).
    bool serve(const std::uint8_t *data, std::size_t size);

private:
    enum class Verdict { Ignore, Report, ReportAndStop };
    using Match = std::function<Verdict(const FrameBytes &)>;
    // What becomes of a frame of an answerer, as the command's row says.
    static Verdict verdictOf(const commandtable::CommandInfo &info, std::uint8_t code);

    void list();
    // One usable interface named in an Interface reply to the request under way.
    void sendInterface(const std::string &name, const MacAddress &mac);
    void discover(const capture::Request &request);
    void command(const capture::Request &request);
    void probe(const capture::Request &request);
    // The machine's limits: a slot held, and the send counted in the shared pacing;
    // false (after a Busy or NoSlot reply) when either says no.
    bool machineAllows(const std::string &name, bool discovery);
    // The interface's capture, open, current and emptied of earlier frames; nothing
    // (after an error reply) when it cannot be had.
    InterfaceCapture *ready(const std::string &name, unsigned index, const MacAddress &mac);
    // Reports the frames `match` accepts until it says stop or the deadline passes.
    void collect(std::vector<std::string> names, std::chrono::steady_clock::time_point deadline,
                 const Match &match);
    // Closes a capture that failed to read and says whether its interface went away.
    void lose(const std::string &name);
    // Tells each of `names` whose interface is gone (or another now) as gone.
    void checkStillThere(const std::vector<std::string> &names);
    void send(const capture::Reply &reply);
    void sendError(const std::string &name, capture::ErrorKind error, const std::string &text);

    int m_channel;
    bool m_open = true;
    bool m_ending = false;
    std::uint32_t m_id = 0;
    std::map<std::string, std::unique_ptr<InterfaceCapture>> m_captures;
    pacing::Pacer m_pacer;
    MachineLimits &m_limits;
};
