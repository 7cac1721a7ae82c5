#pragma once
// The description of one simulated card as read from its card line: the record it
// starts with (and returns to on a factory reset) and how it behaves on the wire.

#include "cardrecord.h"
#include "firmwarebehaviour.h"

#include <optional>
#include <vector>

// How a card answers the commands addressed to it.
enum class ReplyMode {
    Normal,  // as a healthy card: 3 when done (7 for a factory reset)
    Refuse,  // always 4, and the card's state stays as it is
    Silent,  // never answers
    Seven,   // 7 where a healthy card answers 3; the state still changes
    Pretend, // answers 3 to a network-settings command but keeps its old settings;
             // every other command as Normal
};

// How a card answers a discovery.
enum class DiscoveryMode {
    Normal, // one reply
    Twice,  // two identical replies
    Silent, // no reply
    // One reply until the card has answered a command, then none (a card that restarts
    // after its settings and is still starting when it is looked for again).
    UntilCommand,
    // No reply to the first discovery, one to every later one (a sender that joins while
    // a run is under way).
    Late,
};

// Where a card sends its answers: the protocol leaves it open, and the program must
// take either.
enum class AnswerTo {
    Requester, // to the source address of the request
    Broadcast, // to FF:FF:FF:FF:FF:FF
};

// One extra frame sent just before an answer.
struct NoiseItem {
    enum class Kind {
        Length,  // a frame of `value` bytes with EtherType 0x4444 and a zero payload
        Command, // a 178-byte frame whose record is zero except command byte `value`
    };
    Kind kind = Kind::Length;
    int value = 0;
};

struct CardSetup {
    RecordBytes record{}; // the configured record; its command byte is zero
    ReplyMode reply = ReplyMode::Normal;
    DiscoveryMode discovery = DiscoveryMode::Normal;
    AnswerTo answerTo = AnswerTo::Requester;
    int delayMs = 0; // wait before every answer
    // A misbehaving neighbour: when set, the card also answers this code to every
    // command addressed to another card (from its own address, to the requester).
    std::optional<int> meddleCode;
    std::vector<NoiseItem> noise; // sent in this order before every answer
    // The source address of its discovery replies when it is not the card's own: a
    // reply whose record names one card and whose frame comes from another host.
    std::optional<MacAddress> discoverySource;
    FirmwareBehaviour firmware; // its firmware service and what an image does
};
