#pragma once
// The card table's context menu: the entries of the selected card (its web page, its
// first settings, a new search), then, after a separator, copies of its serial, MAC and
// IP to the clipboard.

#include "foundcard.h"

#include <QCoreApplication>

#include <functional>

class QMenu;
class QWidget;

class CardMenu {
    Q_DECLARE_TR_FUNCTIONS(MainWindow)

public:
    // A menu that deletes itself once closed; `card` without a record: nothing to copy.
    static QMenu *make(QWidget *window, const FoundCard &card, const std::function<void()> &openWeb,
                       const std::function<void()> &openSettings,
                       const std::function<void()> &search);
    // A card's row as text: serial, MAC and IP separated by tabs.
    static QString rowText(const CardRecord &card);
};
