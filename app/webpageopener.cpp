/*
 * Opens a card's page in the browser after checking its address and its site warnings. open() is
 * the only path through it: it uses tell() for the modal messages that end it, ask() for the
 * yes-or-no question, and it starts the spinner just before asking the desktop to open the page.
 */
#include "webpageopener.h"

#include "busyspinner.h"
#include "plainmessagebox.h"

#include <QDesktopServices>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

namespace {

constexpr int WEB_SPINNER_SECONDS = 3;
const QString MESSAGE_TITLE = QStringLiteral("VARNEL SNMP Utility");

} // namespace

WebPageOpener::WebPageOpener(QLabel *spinnerLabel) : m_spinner(new BusySpinner(spinnerLabel)) {}

QUrl WebPageOpener::pageOf(const CardRecord &record) {
    return QUrl(QStringLiteral("http://") + record.ipText(), QUrl::TolerantMode);
}

bool WebPageOpener::isThisComputer(quint32 address) {
    return address == 0 || (address >> 24) == 127;
}

bool WebPageOpener::open(const FoundCard &card, const QVector<SiteWarning> &warnings) {
    if (!card.record) {
        tell(tr("Selecione um item válido"), false);
        return false;
    }
    const CardRecord &record = *card.record;
    QStringList said; // the warnings' own words
    // Address conflicts are left out of the words, so a conflict alone neither blocks the page nor
    // asks about it.
    for (const SiteWarning &warning : warnings) {
        if (warning.kind != SiteWarning::AddressConflict)
            said << SiteWarnings::sentence(warning, record);
    }
    if (isThisComputer(record.ip())) {
        // With no other warning to show, one is made from the address itself (no address, or this
        // computer's), so the message still says why the page stays shut.
        if (said.isEmpty()) {
            SiteWarning warning;
            warning.kind = record.ip() == 0 ? SiteWarning::NoAddress : SiteWarning::ComputerAddress;
            said << SiteWarnings::sentence(warning, record);
        }
        tell(said.join(QLatin1Char('\n')) + QLatin1Char('\n') +
                 tr("Este endereço leva a este computador: a página da placa não é aberta."),
             false);
        return false;
    }
    // The question comes only when warnings were said; a card with none opens at once.
    if (!said.isEmpty() && !ask(said.join(QLatin1Char('\n')) + QLatin1Char('\n') +
                                tr("Abrir a página da placa assim mesmo?")))
        return false;
    m_spinner->start(WEB_SPINNER_SECONDS);
    const QUrl page = pageOf(*card.record);
    if (QDesktopServices::openUrl(page))
        return true;
    // Nothing is starting: no spinner, and the address to copy.
    m_spinner->stop();
    tell(tr("Não foi possível abrir um navegador. Copie o endereço da página da placa e "
            "abra-o em um navegador:\n%1")
             .arg(page.toString()),
         true);
    return false;
}

bool WebPageOpener::ask(const QString &text) {
    QMessageBox box;
    box.setObjectName(QStringLiteral("webPageQuestion"));
    box.setText(MESSAGE_TITLE);
    PlainMessageBox::setInformativeText(box, text);
    QPushButton *yes = box.addButton(tr("Sim"), QMessageBox::YesRole);
    QPushButton *no = box.addButton(tr("Não"), QMessageBox::NoRole);
    // Não is both default and escape button, so Enter, Esc or closing the box all decline.
    box.setDefaultButton(no);
    box.setEscapeButton(no);
    box.exec();
    return box.clickedButton() == yes;
}

void WebPageOpener::tell(const QString &text, bool selectable) {
    QMessageBox box;
    box.setText(MESSAGE_TITLE);
    PlainMessageBox::setInformativeText(box, text);
    // Only the no-browser message is made selectable, so its address can be copied.
    if (selectable) {
        if (QLabel *label = PlainMessageBox::informativeLabel(box))
            label->setTextInteractionFlags(Qt::TextSelectableByMouse |
                                           Qt::TextSelectableByKeyboard);
    }
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}
