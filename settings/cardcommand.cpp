/*
 * Sends one command to one card at a time and reports its result through finished(). A QObject in
 * m_pending serves as both the busy flag and the context handed to the link. abandon() drops it,
 * so a result that arrives afterwards is ignored.
 */
#include "cardcommand.h"

#include <QDebug>

CardCommand::CardCommand(QObject *parent) : QObject(parent) {}

CardCommand::~CardCommand() = default;

bool CardCommand::start(const QString &interfaceName, const MacAddress &destination, int code,
                        const DeviceRecord &record) {
    // A second start while a command is pending is refused.
    if (m_pending != nullptr)
        return false;
    m_pending = std::make_unique<QObject>();
    QObject *context = m_pending.get();
    qDebug().noquote() << "send command to " << upsdevice::macToText(destination) << " code "
                       << code;
    // The link of the program as it is now (a window lives longer than one link).
    upslink::instance()->sendCommandAsync(context, interfaceName, destination, code, record,
                                          [this, context](const CommandResult &result) {
                                              // A late result from an abandoned or replaced
                                              // command finds a different context, or none, and is
                                              // dropped without emitting.
                                              if (m_pending.get() != context)
                                                  return;
                                              m_pending.reset();
                                              emit finished(result);
                                          });
    return true;
}

void CardCommand::abandon() {
    m_pending.reset();
}
