/*
 * Sends commands to a copy of the chosen card's record through the link, one at a time, and
 * reports each outcome through finished().
 */
#include "cardcommand.h"

CardCommand::CardCommand(CardLink &link, QObject *parent) : QObject(parent), m_link(link) {}

CardCommand::~CardCommand() = default;

void CardCommand::setTarget(const CardRecord *card, const QString &interfaceName) {
    if (card == nullptr) {
        m_target.reset();
        m_targetInterface.clear();
        return;
    }
    m_target = *card;
    m_targetInterface = interfaceName;
}

void CardCommand::setTargetMac(const MacAddress &mac) {
    if (m_target)
        m_target->setMac(mac);
}

bool CardCommand::send(int code, const RecordBytes &record, std::chrono::milliseconds window) {
    if (m_pending != nullptr || !m_target)
        return false;
    m_pending = std::make_unique<QObject>();
    QObject *context = m_pending.get();
    m_link.sendCommandAsync(
        context, m_targetInterface, m_target->mac(), code, record,
        [this, context](const CommandResult &result) {
            // A callback whose context is no longer the pending one, because the command was
            // abandoned, is ignored.
            if (m_pending.get() != context)
                return;
            // Cleared before the signal so that a slot on finished() can send the next command.
            m_pending.reset();
            emit finished(result);
        },
        window);
    return true;
}

void CardCommand::abandon() {
    m_pending.reset();
}
