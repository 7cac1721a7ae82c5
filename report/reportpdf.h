#pragma once
// The handover report as PDF, with Qt's own writer: A4 portrait, the HTML document laid
// out by QTextDocument (the cards' table header repeated on each page, long texts broken
// anywhere rather than off the page), "page N of M" at each page's foot, fonts embedded
// and text selectable. The PDF's creation date is the report's date made, so that the
// same record and options give the same bytes.

#include "handoverreport.h"

#include <QByteArray>

class ReportPdf {
public:
    static QByteArray write(const HandoverReport &report);
};
