/*
 * Builds one SimulatedCard per card setup and, for each received frame, asks every card in turn
 * for its answer frames. A frame that cardframe::read rejects gets no answers; a discovery goes to
 * every card, and any other command goes to the card whose address is the frame's destination or,
 * as someone else's command, to every other card.
 */
#include "cardsimulator.h"
#include "cardframe.h"

#include <algorithm>

CardSimulator::CardSimulator(const std::vector<CardSetup> &setups) {
    m_cards.reserve(setups.size());
    for (const CardSetup &setup : setups)
        m_cards.emplace_back(setup);
}

std::vector<CardSimulator::Answer> CardSimulator::receive(const std::uint8_t *frame,
                                                          std::size_t length) {
    std::vector<Answer> answers;
    const std::optional<RecordBytes> request = cardframe::read(frame, length);
    if (!request)
        return answers;

    MacAddress destination{};
    MacAddress requester{};
    // The frame starts with the destination address, followed by the source address; the source
    // becomes the requester that answers are sent back to.
    std::copy_n(frame, destination.size(), destination.begin());
    std::copy_n(frame + destination.size(), requester.size(), requester.begin());

    const bool discovery = (*request)[recordfield::COMMAND] == CMD_DISCOVER;
    for (SimulatedCard &card : m_cards) {
        Answer answer;
        answer.delayMs = card.delayMs();
        if (discovery)
            answer.frames = card.answerDiscovery(requester);
        else if (card.mac() == destination)
            answer.frames = card.answerCommand(*request, requester);
        else
            answer.frames = card.answerOthersCommand(*request, requester);
        // Cards with nothing to send are left out, so the result can be shorter than the card
        // list.
        if (!answer.frames.empty())
            answers.push_back(std::move(answer));
    }
    return answers;
}
