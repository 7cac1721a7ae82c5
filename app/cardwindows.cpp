/*
 * Opens the settings, maintenance and MAC windows for a card, making each on first use and keeping
 * it for reuse. Each opening runs in order: refuse a card with conflicting replies, ask a
 * protected card's login (settings only), emit opened(), fill the window, show it, then forward
 * its signals through follow(). Messages go through the shower given at construction.
 */
#include "cardwindows.h"

#include "loginprompt.h"
#include "macrecordwindow.h"
#include "maintenancewindow.h"
#include "settingsdialog.h"
#include "sitecheck.h"

#include <QCoreApplication>

// Parented to the main window, so this object and the windows it owns go with it.
CardWindows::CardWindows(CardLink &link, QWidget *window, MessageShower showMessage)
    : QObject(window), m_link(link), m_window(window), m_showMessage(std::move(showMessage)) {}

CardWindows::~CardWindows() = default;

SettingsDialog *CardWindows::settings() {
    if (!m_settings)
        m_settings = std::make_unique<SettingsDialog>(m_link);
    return m_settings.get();
}

MaintenanceWindow *CardWindows::maintenance() {
    if (!m_maintenance)
        m_maintenance = std::make_unique<MaintenanceWindow>(m_link);
    return m_maintenance.get();
}

MacRecordWindow *CardWindows::macRecord() {
    if (!m_macRecord)
        m_macRecord = std::make_unique<MacRecordWindow>(m_link);
    return m_macRecord.get();
}

bool CardWindows::refusedForReplies(const FoundCard &card) {
    if (!card.hasConflictingReplies())
        return false;
    // Called only with a record present: the message reads the record's MAC.
    m_showMessage(QCoreApplication::translate(
                      "MainWindow",
                      "Respostas divergentes: nesta busca, mais de um registro respondeu pelo "
                      "MAC %1, e não se sabe qual é a placa. Nada é enviado a ela; procure "
                      "de novo e veja quem mais responde por esse MAC.")
                      .arg(card.record->macText()));
    return true;
}

void CardWindows::openSettings(const FoundCard &card, const SettingsSite &site,
                               const PlanVerdict &verdict) {
    if (!card.record) {
        m_showMessage(QCoreApplication::translate("MainWindow", "Selecione um item válido"));
        return;
    }
    // Neither the login nor the settings: the record they would be checked against may
    // be another sender's.
    if (refusedForReplies(card))
        return;
    const CardRecord &record = *card.record;
    // A protected card is attached only after its user and password were given, so
    // that an open dialog never changes to a card the user could not log in to.
    if (record.passwordProtected()) {
        // A cancelled prompt closes quietly; any answer other than a match shows the invalid-login
        // message, and in both cases nothing opens.
        const LoginPrompt::Login login = LoginPrompt::ask(record, m_window);
        if (login == LoginPrompt::Login::Cancelled)
            return;
        if (login != LoginPrompt::Login::Matches) {
            m_showMessage(QCoreApplication::translate("MainWindow", "Usuário ou senha inválidos"));
            return;
        }
    }
    // Emitted before the window shows, so the periodic search pauses while it is open.
    emit opened();
    SettingsDialog *dialog = settings();
    dialog->setCard(card.record.get(), card.interfaceName);
    dialog->setSite(site);
    // The two flags go as 1 or 0: DHCP disabled, and password protected.
    dialog->loadSettings(record.dhcpDisabled() ? 1 : 0, record.ip(), record.mask(),
                         record.gateway(), record.passwordProtected() ? 1 : 0, record.user(),
                         record.password());
    if (verdict.kind == PlanVerdict::Differs)
        dialog->loadChange(verdict.planned);
    // The dialog says the cards may have changed whenever it closes.
    dialog->clearRefreshPending();
    dialog->setRefreshPending();
    dialog->show();
    follow(dialog);
}

void CardWindows::openMacRecord(const FoundCard &card) {
    if (!card.record || refusedForReplies(card))
        return;
    emit opened();
    MacRecordWindow *window = macRecord();
    window->setCard(card.record.get(), card.interfaceName);
    window->show();
    follow(window);
}

void CardWindows::openMaintenance(const FoundCard &card) {
    // Maintenance opens even with no record (setCard gets null); the record test keeps
    // refusedForReplies from reading a missing one.
    if (card.record && refusedForReplies(card))
        return;
    emit opened();
    MaintenanceWindow *window = maintenance();
    window->setCard(card.record.get(), card.interfaceName);
    window->show();
    follow(window);
}

void CardWindows::clearRefreshMarks() {
    // Only windows already made are touched; the maintenance window is not.
    if (m_settings)
        m_settings->clearRefreshPending();
    if (m_macRecord)
        m_macRecord->clearRefreshPending();
}

void CardWindows::follow(CardWindow *window) {
    // The same window is followed each time it opens; UniqueConnection keeps one forwarding per
    // signal, where plain connects would repeat each signal once per opening.
    connect(window, &CardWindow::cardsMayHaveChanged, this, &CardWindows::cardsMayHaveChanged,
            Qt::UniqueConnection);
    connect(window, &QDialog::finished, this, &CardWindows::finished, Qt::UniqueConnection);
}
