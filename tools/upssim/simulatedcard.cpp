/*
 * Decides what one simulated card sends back, driven by its CardSetup modes and by a working copy
 * of its record that starts as setup.record. Discoveries and commands each pass mode and restart
 * checks. They then get the setup's noise frames followed by one reply: the current record with
 * the reply code in its command byte. Only apply() and restarted() change the record, and a
 * factory reset returns it to setup.record.
 */
#include "simulatedcard.h"
#include "cardframe.h"
#include "commandtable.h"

#include <algorithm>

namespace {

EthernetFrame toFrame(const FrameBytes &frame) {
    return EthernetFrame(frame.begin(), frame.end());
}

// Source and destination share the offset because a request carries each field where the record
// keeps it.
void copyField(RecordBytes &to, const RecordBytes &from, int offset, int size) {
    std::copy_n(from.begin() + offset, size, to.begin() + offset);
}

} // namespace

SimulatedCard::SimulatedCard(CardSetup setup)
    : m_setup(std::move(setup)), m_record(m_setup.record) {}

MacAddress SimulatedCard::mac() const {
    MacAddress mac{};
    std::copy_n(m_record.begin() + recordfield::MAC, mac.size(), mac.begin());
    return mac;
}

std::vector<EthernetFrame> SimulatedCard::answerDiscovery(const MacAddress &requester) {
    std::vector<EthernetFrame> frames;
    // m_sawDiscovery is set before any mode check. With discovery=late, only the very first
    // discovery goes unanswered, even if it arrived during a restart.
    const bool first = !m_sawDiscovery;
    m_sawDiscovery = true;
    if (m_setup.discovery == DiscoveryMode::Late && first)
        return frames;
    // With UntilCommand, the card stops answering discoveries once it has answered any command, a
    // refusal included.
    if (m_restarting || m_setup.discovery == DiscoveryMode::Silent ||
        (m_setup.discovery == DiscoveryMode::UntilCommand && m_answeredCommand))
        return frames;
    appendNoise(frames, requester);
    frames.push_back(reply(requester, CMD_DISCOVER_REPLY));
    // Only the reply's header, addresses included, is replaced by one naming discoverySource as
    // sender; the record bytes after CARD_HEADER_SIZE stay as they were.
    if (m_setup.discoverySource) {
        const FrameBytes header =
            cardframe::build(addressee(requester), *m_setup.discoverySource, RecordBytes{});
        std::copy_n(header.begin(), CARD_HEADER_SIZE, frames.back().begin());
    }
    // The copy is the reply as adjusted above; the noise frames are not sent twice.
    if (m_setup.discovery == DiscoveryMode::Twice)
        frames.push_back(frames.back());
    return frames;
}

std::vector<EthernetFrame> SimulatedCard::answerCommand(const RecordBytes &request,
                                                        const MacAddress &requester) {
    std::vector<EthernetFrame> frames;
    const std::uint8_t code = request[recordfield::COMMAND];
    // These cases return before m_answeredCommand is set, so an unanswered command does not end
    // discovery answers in UntilCommand mode.
    if (!commandtable::isUnicastCommand(code) || m_restarting || m_setup.reply == ReplyMode::Silent)
        return frames;

    std::uint8_t answer = REPLY_REFUSED;
    // Pretend skips apply() only for set-network; every other command in that mode is carried out
    // as usual.
    if (m_setup.reply == ReplyMode::Pretend && code == CMD_SET_NETWORK) {
        answer = REPLY_DONE; // says done, changes nothing
    } else if (m_setup.reply != ReplyMode::Refuse) {
        answer = apply(request);
        // reply=seven answers 7 (the factory-reset code) where a healthy card answers 3.
        if (m_setup.reply == ReplyMode::Seven && answer == REPLY_DONE)
            answer = CMD_FACTORY_RESET;
    }
    appendNoise(frames, requester);
    frames.push_back(reply(requester, answer));
    m_answeredCommand = true;
    return frames;
}

std::vector<EthernetFrame> SimulatedCard::answerOthersCommand(const RecordBytes &request,
                                                              const MacAddress &requester) const {
    std::vector<EthernetFrame> frames;
    if (!m_setup.meddleCode || request[recordfield::COMMAND] == CMD_DISCOVER)
        return frames;
    // The meddling reply carries no noise and is built from this card's own record, addressed the
    // way addressee() chooses.
    frames.push_back(reply(requester, std::uint8_t(*m_setup.meddleCode)));
    return frames;
}

std::uint8_t SimulatedCard::apply(const RecordBytes &request) {
    using namespace recordfield;
    switch (request[COMMAND]) {
    case CMD_SET_NETWORK:
        copyField(m_record, request, DHCP_DISABLED, 1);
        copyField(m_record, request, IP, 4);
        copyField(m_record, request, MASK, 4);
        copyField(m_record, request, GATEWAY, 4);
        copyField(m_record, request, USER, TEXT_SIZE);
        copyField(m_record, request, PASSWORD, TEXT_SIZE);
        copyField(m_record, request, PASSWORD_PROTECTED, 1);
        return REPLY_DONE;
    case CMD_WRITE_IDENTITY:
        copyField(m_record, request, SERIAL_NUMBER, TEXT_SIZE);
        // Writing the identity changes the MAC, so mac() and the source of every later frame
        // change with it.
        copyField(m_record, request, MAC, int(MacAddress().size()));
        return REPLY_DONE;
    case CMD_FACTORY_RESET:
        // The whole record, MAC included, goes back to its configured state.
        m_record = m_setup.record;
        return CMD_FACTORY_RESET; // a factory reset is confirmed with its own code
    // Every other code that passes isUnicastCommand changes nothing and replies done.
    default:                      // CMD_REBOOT
        return REPLY_DONE;
    }
}

MacAddress SimulatedCard::addressee(const MacAddress &requester) const {
    const MacAddress broadcast{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    return m_setup.answerTo == AnswerTo::Broadcast ? broadcast : requester;
}

void SimulatedCard::restarted(bool validImage) {
    m_restarting = false;
    const std::string &after = m_setup.firmware.after;
    // The restart ends in every case. Without a valid image or a firmware-after text, the record
    // keeps its old version.
    if (!validImage || after.empty())
        return;
    // The version field as the card line writes it: the text, zeros after it.
    const std::size_t size = std::min<std::size_t>(after.size(), recordfield::TEXT_SIZE);
    // For example, "2.1" writes three bytes and leaves the rest of the TEXT_SIZE field zero. A
    // longer text is cut to TEXT_SIZE bytes with no zero after it.
    std::fill_n(m_record.begin() + recordfield::FIRMWARE_VERSION, recordfield::TEXT_SIZE, 0);
    std::copy_n(after.begin(), size, m_record.begin() + recordfield::FIRMWARE_VERSION);
}

void SimulatedCard::appendNoise(std::vector<EthernetFrame> &frames,
                                const MacAddress &requester) const {
    const MacAddress source = mac();
    const MacAddress destination = addressee(requester);
    for (const NoiseItem &item : m_setup.noise) {
        if (item.kind == NoiseItem::Kind::Command) {
            // A noise command frame carries a zeroed record with only the command byte set to
            // item.value.
            RecordBytes record{};
            record[recordfield::COMMAND] = std::uint8_t(item.value);
            frames.push_back(toFrame(cardframe::build(destination, source, record)));
            continue;
        }
        // A frame of the given length: the header of a card frame, then zeros.
        const FrameBytes header = cardframe::build(destination, source, RecordBytes{});
        // item.value is the whole frame length, header included.
        EthernetFrame frame(std::size_t(item.value), 0);
        std::copy_n(header.begin(), CARD_HEADER_SIZE, frame.begin());
        frames.push_back(std::move(frame));
    }
}

EthernetFrame SimulatedCard::reply(const MacAddress &requester, std::uint8_t code) const {
    // The record is copied, so setting the code leaves m_record untouched.
    RecordBytes record = m_record;
    record[recordfield::COMMAND] = code;
    return toFrame(cardframe::build(addressee(requester), mac(), record));
}
