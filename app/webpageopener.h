#pragma once
// A card's web page, opened in the default browser: "http://" and the card's IP
// address. The spinner turns for a moment while the browser starts. When no browser
// could be started, a message says so and shows the address as selectable text, so that
// the user can copy it into a browser of their own.

#include "foundcard.h"

#include <QCoreApplication>
#include <QUrl>

class BusySpinner;
class QLabel;

class WebPageOpener {
    // The texts are the main window's: they are translated in its context.
    Q_DECLARE_TR_FUNCTIONS(MainWindow)

public:
    // The spinner turns in `spinnerLabel`, which owns it.
    explicit WebPageOpener(QLabel *spinnerLabel);

    // Opens the page of `card`; with no card, the user is asked to pick one. Returns
    // whether a browser was started.
    bool open(const FoundCard &card);
    // The address of a card's page.
    static QUrl pageOf(const CardRecord &record);

private:
    static void tell(const QString &text, bool selectable);

    BusySpinner *m_spinner; // owned by its label
};
