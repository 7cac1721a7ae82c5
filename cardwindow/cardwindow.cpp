#include "cardwindow.h"

#include "busyspinner.h"
#include "cardcommand.h"
#include "programresources.h"

CardWindow::CardWindow(CardLink &link, ServiceMessage::Kind messageKind, Effect effect,
                       QWidget *parent)
    : QDialog(parent), m_effect(effect) {
    // Before the window built on this one makes its form, which shows the images.
    ProgramResources::load();
    m_command = new CardCommand(link, this);
    connect(m_command, &CardCommand::finished, this, &CardWindow::onCommandFinished);
    m_message = new ServiceMessage(messageKind, this);
}

CardWindow::~CardWindow() = default;

void CardWindow::setCard(const CardRecord *record, const QString &interfaceName) {
    m_command->setTarget(record, interfaceName);
    cardAttached(record);
}

const CardRecord *CardWindow::attachedCard() const {
    return m_command->target();
}

void CardWindow::cardAttached(const CardRecord *) {}

void CardWindow::closing() {}

void CardWindow::setRefreshPending() {
    markCardsMayHaveChanged();
}

void CardWindow::clearRefreshPending() {
    refreshPending = false;
    changeUnsignalled = false;
}

void CardWindow::markCardsMayHaveChanged() {
    refreshPending = true;
    changeUnsignalled = true;
}

void CardWindow::useSpinner(QLabel *label, int seconds) {
    m_spinner = new BusySpinner(label);
    m_spinnerSeconds = seconds;
}

bool CardWindow::busy() const {
    return m_command->isRunning() || m_message->isShowing();
}

bool CardWindow::sendToCard(int code, const RecordBytes &record) {
    if (m_command->target() == nullptr) {
        // Nothing to send to: a command to an all-zero MAC must never leave the machine.
        m_message->showNoCard();
        return false;
    }
    if (m_spinner != nullptr) {
        m_spinner->start(m_spinnerSeconds);
        m_spinner->hold(); // as long as the command runs
    }
    return m_command->send(code, record);
}

void CardWindow::onCommandFinished(const CommandResult &result) {
    if (m_spinner != nullptr)
        m_spinner->release();
    commandFinished(result);
}

void CardWindow::done(int result) {
    if (m_command->isRunning()) {
        // Its answer is no longer awaited, but the command may have reached the card.
        m_command->abandon();
        if (m_effect == Effect::MayChangeCards)
            markCardsMayHaveChanged();
        if (m_spinner != nullptr)
            m_spinner->stop();
    }
    closing();
    if (changeUnsignalled) {
        changeUnsignalled = false;
        emit cardsMayHaveChanged();
    }
    QDialog::done(result);
}
