#pragma once
// All cards played on one interface: decides, for every received frame, which frames
// go out and after which delay. No I/O.

#include "simulatedcard.h"

#include <cstddef>
#include <vector>

class CardSimulator {
public:
    // The frames one card sends in answer to one request, after its delay.
    struct Answer {
        int delayMs = 0;
        std::vector<EthernetFrame> frames;
    };

    explicit CardSimulator(const std::vector<CardSetup> &setups);

    // A received frame (starting at the destination address) and its length on the
    // wire. Only a 178-byte card frame gets answers: a discovery (code 0, any
    // destination) from every card, any other code from the card(s) it is addressed to.
    // The answers are in card order.
    std::vector<Answer> receive(const std::uint8_t *frame, std::size_t length);

    const std::vector<SimulatedCard> &cards() const { return m_cards; }
    SimulatedCard &card(std::size_t index) { return m_cards.at(index); }

private:
    std::vector<SimulatedCard> m_cards;
};
