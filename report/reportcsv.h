#pragma once
// The handover report as one CSV table: UTF-8 with a byte order mark, ';' between
// fields, the same column names in every language, stable names for the values, and
// the list export's guard on every field (a spreadsheet never takes one for a formula).
// The first column says what a row is: card, absent or action.

#include "handoverreport.h"

#include <QByteArray>
#include <QStringList>

class ReportCsv {
public:
    static QByteArray write(const HandoverReport &report);
    static QStringList columns();
};
