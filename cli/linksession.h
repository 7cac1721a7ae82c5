#pragma once
// The link as the command line uses it: searches on every usable interface (or the
// one asked for) and commands to one card out of the interface it answered on, with
// every failure said as one problem line in the core's words.

#include "cardlink.h"
#include "console.h"

#include <QSet>
#include <QString>

#include <optional>

class CardSelector;
class RecordSession;

class LinkSession {
public:
    LinkSession(Console &console, CardLink &link, const QString &onlyInterface);

    CardLink &link() { return m_link; }
    // Each search from now on is written to `record` (null: none is).
    void setRecord(RecordSession *record) { m_record = record; }
    RecordSession *record() const { return m_record; }
    QString onlyInterface() const { return m_onlyInterface; }

    // One search. Nothing (and the reason said) when the request went out nowhere;
    // an interface that failed beside others that worked is said and the search counts.
    std::optional<SearchResult> search();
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
    std::optional<SearchResult> searchOnce();

    Console &m_console;
    CardLink &m_link;
    QString m_onlyInterface;
    QSet<QString> m_said;
    RecordSession *m_record = nullptr;
};
