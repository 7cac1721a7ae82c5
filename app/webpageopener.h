#pragma once
// A card's web page, opened in the default browser: "http://" and the card's IP
// address. The spinner turns for a moment while the browser starts. When no browser
// could be started, a message says so and shows the address as selectable text, so that
// the user can copy it into a browser of their own.
//
// The address comes from the card, and anyone on the segment can make a card report
// any: a loopback address (127.0.0.0/8) or 0.0.0.0, which lead to this computer, is never
// opened (the warning's words say why); a card on this computer's address or outside the
// networks here is opened only once the user has answered Sim to its warnings.

#include "foundcard.h"
#include "sitewarnings.h"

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

    // Opens the page of `card`, whose site warnings are `warnings`; with no card, the
    // user is asked to pick one. Returns whether a browser was started.
    bool open(const FoundCard &card, const QVector<SiteWarning> &warnings = {});
    // True for an address that leads to this computer: 127.0.0.0/8 and 0.0.0.0.
    static bool isThisComputer(quint32 address);
    // The address of a card's page.
    static QUrl pageOf(const CardRecord &record);

private:
    static void tell(const QString &text, bool selectable);
    // The question with Sim and Não (Não the default); true for Sim.
    static bool ask(const QString &text);

    BusySpinner *m_spinner; // owned by its label
};
