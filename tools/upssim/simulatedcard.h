#pragma once
// One simulated card: its configuration, its current record, and what it answers to a
// discovery or to a command addressed to it. No I/O; the answers are frames to send.

#include "cardsetup.h"

#include <cstdint>
#include <vector>

// A complete Ethernet frame as it goes on the wire (no padding, no checksum).
using EthernetFrame = std::vector<std::uint8_t>;

class SimulatedCard {
public:
    explicit SimulatedCard(CardSetup setup);

    // The card's current address; a write-identity command changes it.
    MacAddress mac() const;
    const RecordBytes &record() const { return m_record; }
    const CardSetup &setup() const { return m_setup; }
    int delayMs() const { return m_setup.delayMs; }

    // The frames answering a discovery from `requester`: the noise, then one reply
    // (two with discovery=twice, none with discovery=silent).
    std::vector<EthernetFrame> answerDiscovery(const MacAddress &requester);

    // Carries out a command addressed to this card and returns the frames answering it:
    // the noise, then the reply. Codes that are not a unicast command of the
    // command table get no answer.
    std::vector<EthernetFrame> answerCommand(const RecordBytes &request,
                                             const MacAddress &requester);

    // The frames a meddling card sends when it sees a command meant for another card:
    // its reply code in its own record (nothing when it does not meddle).
    std::vector<EthernetFrame> answerOthersCommand(const RecordBytes &request,
                                                   const MacAddress &requester) const;

    // A firmware image has come in (valid: its header and hash check out): the card
    // restarts, answering nothing until restarted() (never, with firmware-reboot=never).
    void startRestart() { m_restarting = true; }
    // Back from the restart: with a valid image and firmware-after, the new version.
    void restarted(bool validImage);
    bool isRestarting() const { return m_restarting; }

private:
    void appendNoise(std::vector<EthernetFrame> &frames, const MacAddress &requester) const;
    EthernetFrame reply(const MacAddress &requester, std::uint8_t code) const;
    // The destination of the card's frames answering `requester`.
    MacAddress addressee(const MacAddress &requester) const;
    // Changes the state as the command asks; returns the code a healthy card replies.
    std::uint8_t apply(const RecordBytes &request);

    CardSetup m_setup;
    RecordBytes m_record;
    bool m_answeredCommand = false;
    bool m_sawDiscovery = false; // discovery=late: the first one went unanswered
    bool m_restarting = false;
};
