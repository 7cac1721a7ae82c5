#include "servicemessage.h"

#include "commandresult.h"
#include "failuretext.h"
#include "plainmessagebox.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QWidget>

namespace {

// The Notice's style sheets: the colour, blanks, then the font.
QString noticeStyle(const char *colour, int blanks) {
    return QStringLiteral("color: %1;").arg(QLatin1String(colour)) +
           QString(blanks, QLatin1Char(' ')) + QStringLiteral("font: 18pt \"MS Shell Dlg 2\";");
}

const char *const SUCCESS_TEXT =
    "Configurações executadas com sucesso,aguarde alguns segundos para convergência de rede...";
const char *const FAILURE_TEXT =
    "As configurações não puderam ser replicadas,Verifique novamente os "
    "parâmetros e se seu dispositivo está ligado corretamente.";
// The settings dialog has always said it without the blank after "está".
const char *const SETTINGS_FAILURE_TEXT =
    "As configurações não puderam ser replicadas,Verifique novamente os "
    "parâmetros e se seu dispositivo estáligado corretamente.";
const char *const NO_CARD_TEXT = "Selecione um item válido";

// The texts are translated in the context of the window that shows them (above, as a
// program variable, so lupdate cannot see them): these marks collect each text in each
// context it is shown in. They must stay equal to the texts above.
[[maybe_unused]] const char *const COLLECTED_TEXTS[] = {
    // The settings dialog: its outcome.
    QT_TRANSLATE_NOOP("SettingsDialog",
                      "Configurações executadas com sucesso,aguarde alguns segundos para "
                      "convergência de rede..."),
    QT_TRANSLATE_NOOP("SettingsDialog",
                      "As configurações não puderam ser replicadas,Verifique novamente os "
                      "parâmetros e se seu dispositivo estáligado corretamente."),
    // The maintenance window: reboot and factory reset (Notice), the upload (Firmware).
    QT_TRANSLATE_NOOP("MaintenanceWindow", "AVISO"),
    QT_TRANSLATE_NOOP("MaintenanceWindow", "VARNEL SNMP Utility"),
    QT_TRANSLATE_NOOP("MaintenanceWindow",
                      "Configurações executadas com sucesso,aguarde alguns segundos para "
                      "convergência de rede..."),
    QT_TRANSLATE_NOOP("MaintenanceWindow",
                      "As configurações não puderam ser replicadas,Verifique novamente os "
                      "parâmetros e se seu dispositivo está ligado corretamente."),
    QT_TRANSLATE_NOOP("MaintenanceWindow", "Selecione um item válido"),
    // The MAC recording window (Notice).
    QT_TRANSLATE_NOOP("MacRecordWindow", "AVISO"),
    QT_TRANSLATE_NOOP("MacRecordWindow",
                      "Configurações executadas com sucesso,aguarde alguns segundos para "
                      "convergência de rede..."),
    QT_TRANSLATE_NOOP("MacRecordWindow",
                      "As configurações não puderam ser replicadas,Verifique novamente os "
                      "parâmetros e se seu dispositivo está ligado corretamente."),
    QT_TRANSLATE_NOOP("MacRecordWindow", "Selecione um item válido"),
};

} // namespace

ServiceMessage::ServiceMessage(Kind kind, QWidget *window)
    : QObject(window), m_kind(kind), m_window(window) {}

ServiceMessage::~ServiceMessage() = default;

QString ServiceMessage::translated(const char *text) const {
    return QCoreApplication::translate(m_window->metaObject()->className(), text);
}

void ServiceMessage::showOutcome(const CommandResult &result, const QString &successNote) {
    if (result.done) {
        const QString text = translated(SUCCESS_TEXT);
        show(successNote.isEmpty() ? text : text + QLatin1Char('\n') + successNote, Tone::Success);
        return;
    }
    const QString headline =
        translated(m_kind == Kind::Settings ? SETTINGS_FAILURE_TEXT : FAILURE_TEXT);
    show(headline + QLatin1Char('\n') + FailureText::reason(result.error), Tone::Failure);
}

void ServiceMessage::showNoCard() {
    show(translated(NO_CARD_TEXT), Tone::Failure);
}

bool ServiceMessage::isShowing() const {
    return m_box != nullptr && m_box->isVisible();
}

void ServiceMessage::makeBox() {
    m_box = std::make_unique<QMessageBox>();
    // First: the message box's own setWindowModality() gives it the dialog flags.
    m_box->setWindowModality(Qt::ApplicationModal);
    switch (m_kind) {
    case Kind::Settings:
        m_box->setWindowFlags(Qt::WindowStaysOnTopHint);
        m_box->setText(QStringLiteral("VARNEL Zored Idevuva"));
        break;
    case Kind::Notice:
        m_box->setText(translated("AVISO"));
        break;
    case Kind::Firmware:
        m_box->setText(translated("VARNEL SNMP Utility"));
        break;
    }
    m_box->setStandardButtons(QMessageBox::Ok);
    connect(m_box.get(), &QDialog::finished, this, &ServiceMessage::closed);
}

void ServiceMessage::show(const QString &text, Tone tone) {
    if (m_box == nullptr)
        makeBox();
    if (m_kind == Kind::Notice) {
        switch (tone) {
        case Tone::Success:
            m_box->setStyleSheet(noticeStyle("rgb(0, 128, 0)", 27));
            break;
        case Tone::Failure:
            m_box->setStyleSheet(noticeStyle("rgb(255, 0, 0)", 27));
            break;
        case Tone::RejectedEntry:
            m_box->setStyleSheet(noticeStyle("rgb(255, 0, 0)", 26));
            break;
        }
    }
    // A card's serial such as <img src=/dev/zero> is shown, not loaded, and <a href=...>
    // is no link.
    PlainMessageBox::setInformativeText(*m_box, text);
    m_box->show();
}
