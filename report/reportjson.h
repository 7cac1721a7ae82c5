#pragma once
// The handover report as JSON: stable keys (listed in idevuva-cli's manual page) and
// stable names for warnings, verdicts, actions and outcomes, whatever the language.

#include "handoverreport.h"

#include <QByteArray>
#include <QJsonObject>

class ReportJson {
public:
    static QByteArray write(const HandoverReport &report);
    static QJsonObject card(const ReportCard &card, bool withPlan);
    static QJsonObject action(const ReportAction &action);
    static QString when(qint64 ms); // ISO 8601 with the local offset; empty for none
};
