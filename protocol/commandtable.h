#pragma once
// Each code the program sends to the cards, described once: its name, which replies
// answer it, which of those end the exchange and which of those say the card carried it
// out, which card may answer, and how the capture helper paces it. The codec's check, the
// helper's reply filter, the link's collector and the card simulator all read this table,
// so a new command is a new row here (and a case in the simulator's behaviour). The
// helper's ARP probe of addresses is no card command: captureprotocol.h describes it in
// the same terms. Plain C++.

#include "cardprotocol.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>

namespace commandtable {

// A set of reply codes: some codes (each below 64), or every code.
class CodeSet {
public:
    constexpr CodeSet(std::initializer_list<std::uint8_t> codes) {
        for (const std::uint8_t code : codes)
            m_bits |= std::uint64_t(1) << code;
    }
    static constexpr CodeSet every() {
        CodeSet all{};
        all.m_every = true;
        return all;
    }
    constexpr bool contains(std::uint8_t code) const {
        return m_every || (code < 64 && ((m_bits >> code) & 1) != 0);
    }
    // True when every code of this set is in `other`.
    constexpr bool within(const CodeSet &other) const {
        return other.m_every || (!m_every && (m_bits & ~other.m_bits) == 0);
    }

private:
    std::uint64_t m_bits = 0;
    bool m_every = false;
};

// Which card's frames answer a command.
enum class Answerer : std::uint8_t {
    AnyCard,   // a broadcast: every card on the segment
    CardAsked, // only the card the frame went to
    // The card asked, or the address the request's MAC field writes: a card whose
    // identity is written may answer from its new address.
    CardAskedOrNewMac,
};

// How the capture helper paces the frames of a command.
enum class Pacing : std::uint8_t {
    Discovery, // a broadcast, at most 4 a second on each interface
    Command,   // a frame to one card, at most 1000 a second in all
};

struct CommandInfo {
    std::uint8_t code;
    const char *name;
    CodeSet reported; // the frames of an answerer passed on to the program
    CodeSet final;    // of those, the ones that end the exchange
    CodeSet success;  // of those, the ones that say the command was carried out
    Answerer answerer;
    Pacing pacing;
};

// A unicast exchange ends on done (3) or refused (4), and also on 7: the factory reset
// confirms itself with its own code, and a card may answer 7 to any command it carried
// out, so 7 ends every unicast exchange with success, exactly like 3. Cards in the field
// answer 7 to a reboot and to new settings; taking it as a failure would report a change
// that was made as one that was not. Every frame of the card asked is passed on (its
// record is the latest the program knows); the others keep the exchange waiting.
constexpr CodeSet UNICAST_FINAL{REPLY_DONE, REPLY_REFUSED, CMD_FACTORY_RESET};
constexpr CodeSet UNICAST_SUCCESS{REPLY_DONE, CMD_FACTORY_RESET};

inline constexpr CommandInfo COMMANDS[] = {
    // A discovery collects the replies of every card until its window ends.
    {CMD_DISCOVER, "discover", {CMD_DISCOVER_REPLY}, {}, {}, Answerer::AnyCard, Pacing::Discovery},
    {CMD_SET_NETWORK, "set network", CodeSet::every(), UNICAST_FINAL, UNICAST_SUCCESS,
     Answerer::CardAsked, Pacing::Command},
    {CMD_WRITE_IDENTITY, "write identity", CodeSet::every(), UNICAST_FINAL, UNICAST_SUCCESS,
     Answerer::CardAskedOrNewMac, Pacing::Command},
    {CMD_REBOOT, "reboot", CodeSet::every(), UNICAST_FINAL, UNICAST_SUCCESS, Answerer::CardAsked,
     Pacing::Command},
    {CMD_FACTORY_RESET, "factory reset", CodeSet::every(), UNICAST_FINAL, UNICAST_SUCCESS,
     Answerer::CardAsked, Pacing::Command},
};

constexpr bool consistent() {
    for (const CommandInfo &info : COMMANDS) {
        if (!info.success.within(info.final) || !info.final.within(info.reported))
            return false;
        if ((info.pacing == Pacing::Discovery) != (info.answerer == Answerer::AnyCard))
            return false; // only a broadcast is answered by any card
    }
    return true;
}
static_assert(consistent(), "a command's successes end it, and its final replies are reported");

// The row of a code the program sends; nullptr for any other code.
constexpr const CommandInfo *find(std::uint8_t code) {
    for (const CommandInfo &info : COMMANDS) {
        if (info.code == code)
            return &info;
    }
    return nullptr;
}

// True for a code the capture helper sends to one card at the program's request.
constexpr bool isUnicastCommand(std::uint8_t code) {
    const CommandInfo *info = find(code);
    return info != nullptr && info->pacing == Pacing::Command;
}

// The codes isUnicastCommand() accepts, for a refusal's text: "2, 5, 6 and 7".
std::string unicastCodesText();

// What a reply code is to an exchange of `info`'s command.
enum class Answer {
    Ignore,  // not an answer to it: the exchange keeps waiting
    Reply,   // an answer that does not end the exchange
    Done,    // the final answer: carried out
    Refused, // the final answer: not carried out
};
constexpr Answer answerOf(const CommandInfo &info, std::uint8_t reply) {
    if (!info.reported.contains(reply))
        return Answer::Ignore;
    if (!info.final.contains(reply))
        return Answer::Reply;
    return info.success.contains(reply) ? Answer::Done : Answer::Refused;
}

// True when a frame from `source` may answer `info`'s command sent to `destination` with
// the request record `sent`.
bool mayAnswer(const CommandInfo &info, const MacAddress &destination, const RecordBytes &sent,
               const MacAddress &source);

} // namespace commandtable
