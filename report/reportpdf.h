#pragma once
// The handover report as PDF, drawn with Qt's own PDF writer and QPainter: A4 portrait,
// the banner and the logo on the first page, the header, the summary, then the cards',
// the actions' and the absent cards' tables, each table's header repeated on every page
// it crosses, "page N of M" at each page's foot. Every text is drawn as text (fonts
// embedded, selectable), a card's text shown as text (ReportTexts::shown) and broken
// anywhere when it does not fit its column, so that nothing leaves the page. The PDF's
// creation date is the report's date made, so that the same record and options give
// the same bytes.
//
// The pages are laid out twice: once to count them, once to draw them with "of M".

#include "handoverreport.h"

#include <QByteArray>

class ReportPdf {
public:
    static QByteArray write(const HandoverReport &report);
};
