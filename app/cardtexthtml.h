#pragma once
// What the main window's text panel shows: the status line of the last search (with the
// filter's count and the open plan's) and the details of a card, card texts escaped.

#include "cardlink.h"
#include "siteplan.h"

#include <QCoreApplication>

class CardFilterModel;
class CardListModel;

class CardTextHtml {
    Q_DECLARE_TR_FUNCTIONS(MainWindow)

public:
    // With the open plan's counts, as idevuva-cli check gives them, under the plan's
    // file name `planName`.
    static QString status(const SearchResult &last, const CardListModel &cards,
                          const CardFilterModel &view, const QString &planName);
    // The open plan's line: its file name, then how many cards are as planned, differ,
    // are missing (naming them) and are not in the plan, each count with its word agreeing.
    static QString planCounts(const PlanComparison &comparison, const QString &planName);
    static QString details(const FoundCard &card, const CardListModel &cards);
    // How many cards the last search listed (one or more).
    static QString foundCount(int listed);
};
