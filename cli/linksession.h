#pragma once
// The link as the command line uses it: searches on every usable interface (or the
// one asked for) and commands to one card out of the interface it answered on, with
// every failure said as one problem line in the core's words.

#include "cardlink.h"
#include "console.h"

#include <QCoreApplication>
#include <QSet>
#include <QString>

#include <optional>

class CardSelector;

class LinkSession {
    Q_DECLARE_TR_FUNCTIONS(LinkSession)

public:
    LinkSession(Console &console, CardLink &link, const QString &onlyInterface);

    CardLink &link() { return m_link; }
    QString onlyInterface() const { return m_onlyInterface; }

    // One search (see searchAll). Nothing (and the reason said) when the request went out
    // nowhere; each interface that failed beside others that worked is said, once, with
    // why, and the search counts, but is incomplete().
    std::optional<SearchResult> search();
    // Whether an interface the session was to search (the one asked for, or any usable
    // one) could not be searched by one of its searches: a command that judges or acts
    // on every card then ends with status 1, after what it found.
    bool incomplete() const { return m_incomplete; }

    // One search of `link` on every usable interface (or `onlyInterface`). An interface
    // that was Busy (the pace of this machine's helpers) is asked again, once, when the
    // pace allows (PACE after the search began), before it counts as failed; the cards
    // it brings join the others.
    static SearchResult searchAll(CardLink &link, const QString &onlyInterface);
    static constexpr qint64 PACE_MS = 1000;
    // The line that says an interface could not be searched, and why.
    static QString failureLine(const SearchResult::Failure &failure);
    // Searches back to back until at least `ms` have passed (one search at least);
    // a card that answers more than one of them is listed once, with its latest record.
    std::optional<SearchResult> searchFor(qint64 ms);

    // The one card a command line names, and every card of the search that found it.
    struct NamedCard {
        FoundCard card;
        QVector<FoundCard> cards;
    };
    // One search, then the one card `selector` names among its cards. Nothing when the
    // search went out nowhere or no card, or more than one, answered to it (said); then
    // `status` is the exit status: 2 when the selector names more than one card, else 1.
    std::optional<NamedCard> searchOne(const CardSelector &selector, int &status);

    // Sends one command to one card, out of the interface it answered on.
    CommandResult command(const FoundCard &card, int code);

private:
    // A search's problem, said the first time only: searches back to back on an
    // interface that keeps failing say it once.
    void sayOnce(const QString &problem);

    Console &m_console;
    CardLink &m_link;
    QString m_onlyInterface;
    QSet<QString> m_said;
    bool m_incomplete = false;
};
