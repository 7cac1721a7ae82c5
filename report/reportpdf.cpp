/*
 * Writes the PDF into a byte array through a QPdfWriter on a QBuffer: A4 portrait at
 * ReportPages::RESOLUTION, with 15 mm margins. fill() runs twice over ReportPages, first without a
 * painter to count the pages, then with one to draw them knowing the total. The writer lives in
 * its own block so that it has finished writing before the bytes are touched. fixCreationDate()
 * then puts the report's made time in place of the date Qt stamped.
 */
#include "reportpdf.h"

#include "programresources.h"
#include "reporthtml.h"
#include "reporttexts.h"

#include "reportpages.h"
#include <QBuffer>
#include <QDateTime>
#include <QFontMetricsF>
#include <QImage>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QTextLayout>

#include <algorithm>
#include <numeric>

namespace {

// Qt writes the moment it made the file as the PDF's creation date; the report's date
// made takes its place, in the same number of bytes, so that no offset moves.
void fixCreationDate(QByteArray &pdf, qint64 madeMs) {
    // If the key or its closing parenthesis is missing, the bytes stay as written.
    const QByteArray key("/CreationDate (D:");
    const int at = pdf.indexOf(key);
    if (at < 0)
        return;
    const int start = at + key.size();
    const int end = pdf.indexOf(')', start);
    if (end < 0)
        return;
    const QDateTime made = QDateTime::fromMSecsSinceEpoch(madeMs).toUTC();
    // The first 14 characters are the date and time in UTC.
    QByteArray date = made.toString(QStringLiteral("yyyyMMddHHmmss")).toLatin1();
    const QByteArray old = pdf.mid(start, end - start);
    // The zone as Qt wrote it keeps its length: Z, or +HH'MM', written as UTC.
    QByteArray zone = old.mid(14);
    if (zone.startsWith('+') || zone.startsWith('-'))
        zone = QByteArray("+00'00'").left(zone.size());
    date += zone;
    // The date is replaced only when the lengths match. The PDF's cross-reference table gives
    // objects by byte offset, so a date of another length would break those offsets.
    if (date.size() == old.size())
        pdf.replace(start, old.size(), date);
}

// The whole report on `pages`: the banner, the header, the summary, the three tables.
void fill(ReportPages &pages, const HandoverReport &report) {
    pages.banner(QImage(QString::fromLatin1(ReportHtml::BANNER)),
                 QImage(QString::fromLatin1(ReportHtml::LOGO)));
    // 0.08 inch, 24 dots, after each heading.
    const qreal gap = ReportPages::RESOLUTION * 0.08;
    pages.line(ReportTexts::title(), ReportPages::font(16, true), gap);
    for (const QString &line : ReportTexts::headerLines(report.header))
        pages.line(line, ReportPages::font(9));
    // An empty line leaves one 6-point line of blank space.
    pages.line(QString(), ReportPages::font(6));
    pages.line(ReportHtml::tr("Summary"), ReportPages::font(11, true), gap);
    for (const QString &line : ReportTexts::summaryLines(report.summary))
        pages.line(line, ReportPages::font(9));
    pages.line(QString(), ReportPages::font(6));

    // Eleven shares for the eleven card columns, summing to 92. The plan column appends a twelfth
    // share of 9, so the shares always match the columns.
    ReportPages::Table cards{ReportTexts::cardColumns(report.withPlan),
                             {10, 11, 8.5, 9.5, 8.5, 4.5, 6, 6, 8.5, 8.5, 11},
                             {}};
    if (report.withPlan)
        cards.shares << 9;
    for (const ReportCard &card : report.cards)
        cards.rows << ReportTexts::cardCells(card, report.withPlan);
    pages.line(ReportHtml::tr("Cards"), ReportPages::font(11, true), gap);
    pages.table(cards);

    ReportPages::Table actions{ReportTexts::actionColumns(), {11, 17, 10, 26, 16, 20}, {}};
    for (const ReportAction &action : report.actions)
        actions.rows << ReportTexts::actionCells(action);
    pages.line(ReportHtml::tr("Actions"), ReportPages::font(11, true), gap);
    pages.table(actions);

    // Same shares as the cards' table without the plan.
    ReportPages::Table absent{
        ReportTexts::cardColumns(false), {10, 11, 8.5, 9.5, 8.5, 4.5, 6, 6, 8.5, 8.5, 11}, {}};
    for (const ReportCard &card : report.absent)
        absent.rows << ReportTexts::cardCells(card, false);
    pages.line(ReportHtml::tr("Absent"), ReportPages::font(11, true), gap);
    pages.table(absent);
}

} // namespace

QByteArray ReportPdf::write(const HandoverReport &report) {
    ProgramResources::load();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setResolution(ReportPages::RESOLUTION);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                         QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter));
        writer.setTitle(ReportTexts::title() + QStringLiteral(": ") + report.header.site);
        writer.setCreator(QStringLiteral("idevuva ") + report.header.version);
        // The counting pass uses the writer as its device so that text is measured at the same
        // resolution, but nothing is painted.
        ReportPages counted(writer, nullptr, 0);
        fill(counted, report);
        // The painter opens only after counting, so the counting pass leaves nothing on the pages.
        QPainter painter(&writer);
        ReportPages pages(writer, &painter, counted.count());
        fill(pages, report);
        // newPage() writes the feet only of the pages it leaves; the last page's foot is written
        // here.
        pages.finish();
        painter.end();
    }
    // Runs after the writer's block has closed, when the bytes are complete.
    fixCreationDate(bytes, report.header.madeMs);
    return bytes;
}
