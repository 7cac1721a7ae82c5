#pragma once
// What the main window's text panel shows: the status line of the last search (with the
// filter's count and the open plan's) and the details of a card, card texts escaped.

#include "cardlink.h"

#include <QCoreApplication>

class CardFilterModel;
class CardListModel;

class CardTextHtml {
    Q_DECLARE_TR_FUNCTIONS(MainWindow)

public:
    static QString status(const SearchResult &last, const CardListModel &cards,
                          const CardFilterModel &view, bool withPlan);
    static QString details(const FoundCard &card, const CardListModel &cards);
    // How many cards the last search listed (one or more).
    static QString foundCount(int listed);
    // The open plan's line: how many cards are as planned, differ, are missing.
    static QString planCounts(int asPlanned, int differing, int missing);
};
