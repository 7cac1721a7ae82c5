#include "linksession.h"

#include "recordsession.h"

#include "cardselector.h"
#include "exitstatus.h"
#include "failuretext.h"

#include <QElapsedTimer>
#include <QHash>

LinkSession::LinkSession(Console &console, CardLink &link, const QString &onlyInterface)
    : m_console(console), m_link(link), m_onlyInterface(onlyInterface) {}

std::optional<SearchResult> LinkSession::search() {
    std::optional<SearchResult> result = searchOnce();
    if (result && m_record)
        m_record->searched(*result, m_onlyInterface);
    return result;
}

std::optional<SearchResult> LinkSession::searchOnce() {
    SearchResult result = m_link.searchAll(m_onlyInterface);
    if (result.reached == 0) {
        sayOnce(FailureText::reason(result.error));
        return std::nullopt;
    }
    if (result.error.kind != LinkError::None)
        sayOnce(FailureText::reason(result.error));
    return result;
}

void LinkSession::sayOnce(const QString &problem) {
    if (m_said.contains(problem))
        return;
    m_said.insert(problem);
    m_console.problem(Console::sentence(problem));
}

std::optional<LinkSession::NamedCard> LinkSession::searchOne(const CardSelector &selector,
                                                             int &status) {
    status = EXIT_CARD_FAILED;
    const std::optional<SearchResult> found = search();
    if (!found)
        return std::nullopt;
    QString error;
    const std::optional<FoundCard> card = selector.matchOne(found->cards, error);
    if (!card) {
        m_console.problem(Console::sentence(error));
        if (!selector.matches(found->cards).isEmpty())
            status = EXIT_BAD_INPUT;
        return std::nullopt;
    }
    status = EXIT_DONE;
    return NamedCard{*card, found->cards};
}

std::optional<SearchResult> LinkSession::searchFor(qint64 ms) {
    QElapsedTimer timer;
    timer.start();
    std::optional<SearchResult> merged = searchOnce();
    if (!merged)
        return std::nullopt;
    QHash<QString, int> index; // card key -> position in merged->cards
    for (int i = 0; i < merged->cards.size(); ++i)
        index.insert(merged->cards.at(i).key(), i);
    while (timer.elapsed() < ms) {
        const std::optional<SearchResult> next = searchOnce();
        if (!next)
            return std::nullopt;
        for (const FoundCard &card : next->cards) {
            const auto known = index.constFind(card.key());
            if (known != index.constEnd()) {
                merged->cards[*known] = card;
                continue;
            }
            index.insert(card.key(), merged->cards.size());
            merged->cards << card;
        }
    }
    // The searches back to back are one visit: recorded once, with every card.
    if (m_record)
        m_record->searched(*merged, m_onlyInterface);
    return merged;
}

CommandResult LinkSession::command(const FoundCard &card, int code) {
    return m_link.command(card.interfaceName, card.record->mac(), code, RecordBytes{});
}
