/*
 * Collects every Qt message above debug and info level into one process-wide list while a
 * WarningRecorder exists. The constructor empties the list and installs the handler; the
 * destructor puts back the handler it replaced.
 */
#include "warningrecorder.h"

namespace {

QStringList &recorded() {
    static QStringList messages;
    return messages;
}

void record(QtMsgType type, const QMessageLogContext &, const QString &message) {
    // Warnings, critical and fatal messages are kept.
    if (type != QtDebugMsg && type != QtInfoMsg)
        recorded() << message;
}

} // namespace

WarningRecorder::WarningRecorder() {
    recorded().clear();
    m_previous = qInstallMessageHandler(record);
}

WarningRecorder::~WarningRecorder() {
    qInstallMessageHandler(m_previous);
}

QStringList WarningRecorder::messages() const {
    return recorded();
}

QStringList WarningRecorder::unconnectedSlots() const {
    QStringList found;
    for (const QString &message : recorded()) {
        if (message.contains(QLatin1String("connectSlotsByName")) ||
            message.contains(QLatin1String("No matching signal")))
            found << message;
    }
    return found;
}
