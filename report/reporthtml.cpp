/*
 * Builds the HTML report as one string. document() writes a head with the title and style sheet, a
 * banner row, the header and summary as lists of lines, then three grid tables: cards, actions and
 * absent cards. Every text passes through cell(), so a card's text is both made visible and
 * HTML-escaped. source() picks how each image is referenced: by its resource name, or read from
 * the compiled resources and inlined as a base64 data: URI. write() uses the inline form, encoded
 * as UTF-8 to match the charset the head declares.
 */
#include "reporthtml.h"

#include "programresources.h"
#include "reporttexts.h"

#include <QFile>

const char ReportHtml::BANNER[] = ":/resources/bg_topo.png";
const char ReportHtml::LOGO[] = ":/resources/logo_varnel_principal.png";

namespace {

// With Named, the resource path itself is the source. With Inline, load() first registers the
// compiled resources so that QFile can open the ":/" path; a path that cannot be opened gives an
// empty source, and the document is still built.
QString source(const char *resource, ReportHtml::Images images) {
    const QString name = QString::fromLatin1(resource);
    if (images == ReportHtml::Images::Named)
        return name;
    ProgramResources::load();
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QStringLiteral("data:image/png;base64,") +
           QString::fromLatin1(file.readAll().toBase64());
}

// Header and body cells both go through cell(), so markup inside a card's text appears as text. A
// row with fewer strings than columns just yields a shorter row.
QString table(const QStringList &columns, const QVector<QStringList> &rows) {
    QString html = QStringLiteral("<table class=\"grid\" width=\"100%\" border=\"1\" "
                                  "cellspacing=\"0\" cellpadding=\"2\">\n<thead><tr>");
    for (const QString &column : columns)
        html += QStringLiteral("<th>%1</th>").arg(ReportHtml::cell(column));
    html += QStringLiteral("</tr></thead>\n<tbody>\n");
    for (const QStringList &row : rows) {
        html += QStringLiteral("<tr>");
        for (const QString &text : row)
            html += QStringLiteral("<td>%1</td>").arg(ReportHtml::cell(text));
        html += QStringLiteral("</tr>\n");
    }
    return html + QStringLiteral("</tbody></table>\n");
}

// Each text becomes its own escaped line ending in a line break; used for the header and summary
// paragraphs.
QString lines(const QStringList &texts) {
    QString html;
    for (const QString &text : texts)
        html += ReportHtml::cell(text) + QStringLiteral("<br>\n");
    return html;
}

// Fixed table layout together with break-all lets a long unbroken value wrap inside its column
// instead of widening the table past the A4 page. The header-group display makes a printer repeat
// the column names on each page.
const char STYLE[] = "body { font-family: 'Liberation Sans', Arial, sans-serif; font-size: 9pt; }\n"
                     "h1 { font-size: 16pt; } h2 { font-size: 12pt; }\n"
                     "table.grid { border-collapse: collapse; table-layout: fixed; }\n"
                     "table.grid td, table.grid th { overflow-wrap: anywhere; "
                     "word-break: break-all; vertical-align: top; font-size: 7pt; }\n"
                     "table.grid th { background-color: #e0e0e0; }\n"
                     "thead { display: table-header-group; }\n"
                     "@page { size: A4 portrait; margin: 15mm; }\n";

} // namespace

// shown() turns control and direction characters into "[U+XXXX]" codes, then toHtmlEscaped() turns
// &, <, > and quotes into entities.
QString ReportHtml::cell(const QString &text) {
    return ReportTexts::shown(text).toHtmlEscaped();
}

QString ReportHtml::document(const HandoverReport &report, Images images) {
    // The title is escaped like any card text, since the site name comes from the record.
    QString html = QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">\n"
                                  "<title>%1</title>\n<style>\n%2</style></head>\n<body>\n")
                       .arg(cell(ReportTexts::title() + QStringLiteral(": ") + report.header.site),
                            QLatin1String(STYLE));
    // The banner source fills both the background attribute and the CSS background-image, as the
    // same %1; the logo fills %2.
    html += QStringLiteral("<table width=\"100%\" cellspacing=\"0\" cellpadding=\"8\"><tr>"
                           "<td height=\"80\" background=\"%1\" style=\"background-image: "
                           "url('%1'); background-size: 100% 100%;\"><img src=\"%2\" "
                           "width=\"189\" height=\"64\" alt=\"\"></td></tr></table>\n")
                .arg(source(BANNER, images), source(LOGO, images));
    html += QStringLiteral("<h1>%1</h1>\n<p>%2</p>\n")
                .arg(cell(ReportTexts::title()), lines(ReportTexts::headerLines(report.header)));
    html += QStringLiteral("<h2>%1</h2>\n<p>%2</p>\n")
                .arg(cell(tr("Summary")), lines(ReportTexts::summaryLines(report.summary)));
    // rows is reused for all three tables and cleared between them, so no table carries the
    // previous one's rows.
    QVector<QStringList> rows;
    for (const ReportCard &card : report.cards)
        rows << ReportTexts::cardCells(card, report.withPlan);
    html += QStringLiteral("<h2>%1</h2>\n").arg(cell(tr("Cards")));
    html += table(ReportTexts::cardColumns(report.withPlan), rows);
    rows.clear();
    for (const ReportAction &action : report.actions)
        rows << ReportTexts::actionCells(action);
    html += QStringLiteral("<h2>%1</h2>\n").arg(cell(tr("Actions")));
    html += table(ReportTexts::actionColumns(), rows);
    rows.clear();
    // Absent cards are listed without the plan column whatever withPlan says, so their header is
    // built with cardColumns(false) to match.
    for (const ReportCard &card : report.absent)
        rows << ReportTexts::cardCells(card, false);
    html += QStringLiteral("<h2>%1</h2>\n").arg(cell(tr("Absent")));
    html += table(ReportTexts::cardColumns(false), rows);
    return html + QStringLiteral("</body></html>\n");
}

QByteArray ReportHtml::write(const HandoverReport &report) {
    return document(report, Images::Inline).toUtf8();
}
