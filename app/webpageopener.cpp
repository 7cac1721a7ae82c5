#include "webpageopener.h"

#include "busyspinner.h"
#include "plainmessagebox.h"

#include <QDesktopServices>
#include <QLabel>
#include <QMessageBox>

namespace {

constexpr int WEB_SPINNER_SECONDS = 3;
const QString MESSAGE_TITLE = QStringLiteral("VARNEL SNMP Utility");

} // namespace

WebPageOpener::WebPageOpener(QLabel *spinnerLabel) : m_spinner(new BusySpinner(spinnerLabel)) {}

QUrl WebPageOpener::pageOf(const CardRecord &record) {
    return QUrl(QStringLiteral("http://") + record.ipText(), QUrl::TolerantMode);
}

bool WebPageOpener::open(const FoundCard &card) {
    if (!card.record) {
        tell(tr("Selecione um item válido"), false);
        return false;
    }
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

void WebPageOpener::tell(const QString &text, bool selectable) {
    QMessageBox box;
    box.setText(MESSAGE_TITLE);
    PlainMessageBox::setInformativeText(box, text);
    if (selectable) {
        if (QLabel *label = PlainMessageBox::informativeLabel(box))
            label->setTextInteractionFlags(Qt::TextSelectableByMouse |
                                           Qt::TextSelectableByKeyboard);
    }
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}
