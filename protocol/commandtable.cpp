/*
 * Two helpers over the COMMANDS table: one lists the unicast command codes as text, the other
 * decides from a row's Answerer which source address may answer a request.
 */
#include "commandtable.h"

#include <algorithm>

namespace commandtable {

std::string unicastCodesText() {
    std::string text;
    std::size_t listed = 0;
    std::size_t count = 0;
    // The unicast rows are counted first so the loop knows which code is last and puts " and "
    // before it instead of a comma, e.g. four codes give "2, 5, 6 and 7".
    for (const CommandInfo &info : COMMANDS)
        count += info.pacing == Pacing::Command ? 1 : 0;
    for (const CommandInfo &info : COMMANDS) {
        if (info.pacing != Pacing::Command)
            continue;
        if (listed > 0)
            text += listed + 1 == count ? " and " : ", ";
        text += std::to_string(info.code);
        ++listed;
    }
    return text;
}

bool mayAnswer(const CommandInfo &info, const MacAddress &destination, const RecordBytes &sent,
               const MacAddress &source) {
    switch (info.answerer) {
    case Answerer::AnyCard:
        return true;
    case Answerer::CardAsked:
        return source == destination;
    case Answerer::CardAskedOrNewMac:
        break;
    }
    // CardAskedOrNewMac reaches here: besides the card asked, a source equal to the six bytes at
    // record offset 64 (the MAC the request writes) may answer.
    return source == destination ||
           std::equal(source.begin(), source.end(), sent.begin() + recordfield::MAC);
}

} // namespace commandtable
