#pragma once
// The link as the command line uses it: searches on every usable interface (or the
// one asked for) and commands to one card out of the interface it answered on, with
// every failure of the link said as one problem line.

#include "console.h"
#include "upslink.h"

#include <QCoreApplication>
#include <QString>

#include <optional>

class LinkSession {
    Q_DECLARE_TR_FUNCTIONS(LinkSession)

public:
    LinkSession(Console &console, const QString &onlyInterface);

    upslink &link() { return m_link; }
    QString onlyInterface() const { return m_onlyInterface; }

    // One search. Nothing (and the reason said) when the request went out nowhere;
    // an interface that failed beside others that worked is said and the search counts.
    std::optional<SearchResult> search();
    // Searches back to back until at least `ms` have passed (one search at least);
    // a card that answers more than one of them is listed once, with its latest record.
    std::optional<SearchResult> searchFor(qint64 ms);

    // Sends one command to one card; its outcome as a text when it failed.
    bool command(const FoundCard &card, int code, QString &failure, LinkError::Kind &kind);

    // The link's failure in the words of the command line.
    static QString errorText(const LinkError &error);

private:
    Console &m_console;
    QString m_onlyInterface;
    upslink m_link;
};
