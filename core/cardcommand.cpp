#include "cardcommand.h"

CardCommand::CardCommand(CardLink &link, QObject *parent) : QObject(parent), m_link(link) {}

CardCommand::~CardCommand() = default;

bool CardCommand::start(const QString &interfaceName, const MacAddress &destination, int code,
                        const DeviceRecord &record, std::chrono::milliseconds window) {
    if (m_pending != nullptr)
        return false;
    m_pending = std::make_unique<QObject>();
    QObject *context = m_pending.get();
    m_link.sendCommandAsync(
        context, interfaceName, destination, code, record,
        [this, context](const CommandResult &result) {
            if (m_pending.get() != context)
                return;
            m_pending.reset();
            emit finished(result);
        },
        window);
    return true;
}

void CardCommand::abandon() {
    m_pending.reset();
}
