#pragma once
// The handover report as HTML: one self-contained, printable file (the banner and the
// logo inline as data: URIs), every card text escaped and shown as text (ReportTexts::
// shown). The PDF lays out the same document, with the images as the document's own
// resources: Images::Named gives their names instead of the data.

#include "handoverreport.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QString>

class ReportHtml {
    Q_DECLARE_TR_FUNCTIONS(ReportHtml)

public:
    enum class Images { Inline, Named };
    static QByteArray write(const HandoverReport &report);
    static QString document(const HandoverReport &report, Images images);
    // The images under ":/resources/", and their names in a document laid out by Qt.
    static const char BANNER[];
    static const char LOGO[];
    static QString cell(const QString &text);
};
