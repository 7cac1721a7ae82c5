#include "reportpdf.h"

#include "programresources.h"
#include "reporthtml.h"
#include "reporttexts.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QDateTime>
#include <QImage>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QTextDocument>
#include <QTextOption>

namespace {

constexpr int RESOLUTION = 300; // dots per inch of the layout

// Qt writes the moment it made the file as the PDF's creation date; the report's date
// made takes its place, in the same number of bytes, so that no offset moves.
void fixCreationDate(QByteArray &pdf, qint64 madeMs) {
    const QByteArray key("/CreationDate (D:");
    const int at = pdf.indexOf(key);
    if (at < 0)
        return;
    const int start = at + key.size();
    const int end = pdf.indexOf(')', start);
    if (end < 0)
        return;
    const QDateTime made = QDateTime::fromMSecsSinceEpoch(madeMs).toUTC();
    QByteArray date = made.toString(QStringLiteral("yyyyMMddHHmmss")).toLatin1();
    const QByteArray old = pdf.mid(start, end - start);
    // The zone as Qt wrote it keeps its length: Z, or +HH'MM', written as UTC.
    QByteArray zone = old.mid(14);
    if (zone.startsWith('+') || zone.startsWith('-'))
        zone = QByteArray("+00'00'").left(zone.size());
    date += zone;
    if (date.size() == old.size())
        pdf.replace(start, old.size(), date);
}

} // namespace

QByteArray ReportPdf::write(const HandoverReport &report) {
    ProgramResources::load();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setResolution(RESOLUTION);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                         QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter));
        writer.setTitle(ReportTexts::title() + QStringLiteral(": ") + report.header.site);
        writer.setCreator(QStringLiteral("idevuva ") + report.header.version);

        QTextDocument document;
        document.documentLayout()->setPaintDevice(&writer);
        QTextOption option = document.defaultTextOption();
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        document.setDefaultTextOption(option);
        for (const char *name : {ReportHtml::BANNER, ReportHtml::LOGO})
            document.addResource(QTextDocument::ImageResource, QUrl(QString::fromLatin1(name)),
                                 QImage(QString::fromLatin1(name)));
        document.setHtml(ReportHtml::document(report, ReportHtml::Images::Named));

        const QRectF page(0, 0, writer.width(), writer.height());
        const qreal foot = RESOLUTION * 0.35; // room for the page number
        const QSizeF body(page.width(), page.height() - foot);
        document.setPageSize(body);
        const int pages = document.pageCount();
        QPainter painter(&writer);
        for (int index = 0; index < pages; ++index) {
            if (index > 0)
                writer.newPage();
            painter.save();
            painter.translate(0, -index * body.height());
            QAbstractTextDocumentLayout::PaintContext context;
            context.clip = QRectF(0, index * body.height(), body.width(), body.height());
            painter.setClipRect(context.clip);
            document.documentLayout()->draw(&painter, context);
            painter.restore();
            QFont font = document.defaultFont();
            font.setPointSizeF(8);
            painter.setFont(font);
            painter.drawText(QRectF(0, body.height(), page.width(), foot),
                             Qt::AlignRight | Qt::AlignBottom,
                             ReportTexts::pageOf(index + 1, pages));
        }
        painter.end();
    }
    fixCreationDate(bytes, report.header.madeMs);
    return bytes;
}
