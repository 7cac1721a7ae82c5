/*
 * Wraps the card link for the command line. searchAll asks a Busy interface again, once, after the
 * pace interval, and merges its cards by key. search() turns failures into problem lines, each
 * said once through sayOnce, and marks the session incomplete(). searchOne and searchFor build on
 * search(). command() sends to a card out of the interface it answered on.
 */
#include "linksession.h"

#include "cardselector.h"
#include "exitstatus.h"
#include "failuretext.h"

#include <QElapsedTimer>
#include <QHash>
#include <QThread>

#include <algorithm>

LinkSession::LinkSession(Console &console, CardLink &link, const QString &onlyInterface)
    : m_console(console), m_link(link), m_onlyInterface(onlyInterface) {}

// When no interface was reached there is nothing to list, so the reason is said and nothing is
// returned. Partial failures keep the result but mark the session incomplete.
std::optional<SearchResult> LinkSession::search() {
    SearchResult result = searchAll(m_link, m_onlyInterface);
    if (result.reached == 0) {
        m_incomplete = true;
        sayOnce(FailureText::reason(result.error));
        return std::nullopt;
    }
    for (const SearchResult::Failure &failure : qAsConst(result.failures)) {
        m_incomplete = true;
        sayOnce(failureLine(failure));
    }
    return result;
}

QString LinkSession::failureLine(const SearchResult::Failure &failure) {
    if (failure.interfaceName.isEmpty())
        return FailureText::reason(failure.error);
    return tr("interface %1 could not be searched: %2")
        .arg(failure.interfaceName, FailureText::reason(failure.error));
}

// If the search took 300 ms, the retry sleeps 700 ms. If it took 1200 ms, the retry does not
// sleep. An empty interface name among the busy ones means the whole request was refused. That
// case repeats the full search and returns the new result alone.
SearchResult LinkSession::searchAll(CardLink &link, const QString &onlyInterface) {
    QElapsedTimer started;
    started.start();
    SearchResult result = link.searchAll(onlyInterface);
    QStringList busy; // each interface once; empty: the whole request
    for (const SearchResult::Failure &failure : qAsConst(result.failures)) {
        if (failure.error.kind == LinkError::Busy && !busy.contains(failure.interfaceName))
            busy << failure.interfaceName;
    }
    if (busy.isEmpty())
        return result;
    const qint64 wait = PACE_MS - started.elapsed();
    if (wait > 0)
        QThread::msleep(static_cast<unsigned long>(wait));
    if (busy.contains(QString()))
        return link.searchAll(onlyInterface); // nothing went out: the whole search again

    QHash<QString, int> index; // card key -> position in result.cards
    for (int i = 0; i < result.cards.size(); ++i)
        index.insert(result.cards.at(i).key(), i);
    // Each busy interface is searched by itself. Its old failures are replaced by the retry's
    // failures, and its reached count is added. A card already known is updated through foundAgain
    // rather than listed twice.
    for (const QString &name : qAsConst(busy)) {
        const SearchResult again = link.searchAll(name);
        result.failures.erase(std::remove_if(result.failures.begin(), result.failures.end(),
                                             [&name](const SearchResult::Failure &failure) {
                                                 return failure.interfaceName == name;
                                             }),
                              result.failures.end());
        result.failures += again.failures;
        result.reached += again.reached;
        for (const FoundCard &card : again.cards) {
            const auto known = index.constFind(card.key());
            if (known != index.constEnd()) {
                result.cards[*known].foundAgain(card);
                continue;
            }
            index.insert(card.key(), result.cards.size());
            result.cards << card;
        }
    }
    // The overall error is recomputed from the first failure left, or is empty when the retries
    // cleared them all.
    result.error = result.failures.isEmpty() ? LinkError() : result.failures.first().error;
    return result;
}

// Problems are compared by exact text. The same interface failing for a different reason is said
// again.
void LinkSession::sayOnce(const QString &problem) {
    if (m_said.contains(problem))
        return;
    m_said.insert(problem);
    m_console.problem(Console::sentence(problem));
}

// The status is set to 1 first so that every early return carries it. When matchOne fails but the
// selector still matches cards, the name was ambiguous, so the status becomes 2.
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

// An `ms` of 0 gives exactly one search. If a later search reaches no interface, everything
// gathered so far is dropped and nothing is returned.
std::optional<SearchResult> LinkSession::searchFor(qint64 ms) {
    QElapsedTimer timer;
    timer.start();
    std::optional<SearchResult> merged = search();
    if (!merged)
        return std::nullopt;
    QHash<QString, int> index; // card key -> position in merged->cards
    for (int i = 0; i < merged->cards.size(); ++i)
        index.insert(merged->cards.at(i).key(), i);
    while (timer.elapsed() < ms) {
        const std::optional<SearchResult> next = search();
        if (!next)
            return std::nullopt;
        for (const FoundCard &card : next->cards) {
            const auto known = index.constFind(card.key());
            if (known != index.constEnd()) {
                // Its latest record; conflicting replies of any search stay said.
                merged->cards[*known].foundAgain(card);
                continue;
            }
            index.insert(card.key(), merged->cards.size());
            merged->cards << card;
        }
    }
    return merged;
}

// Sends the command code with an empty record payload. It is addressed by the card's MAC on the
// interface it answered on.
CommandResult LinkSession::command(const FoundCard &card, int code) {
    return m_link.command(card.interfaceName, card.record->mac(), code, RecordBytes{});
}
