/*
 * Lays out the PDF report page by page, with m_y as the cursor. banner() sets the first page's
 * top, line() adds a wrapped line, and table() adds a grid whose header is drawn again after each
 * page break. Before placing anything, room() checks its height against m_bottom and starts a new
 * page when it would not fit; newPage() draws the old page's foot first. Each drawing call does
 * nothing when m_painter is null, but the cursor and the page count still move exactly as when
 * drawing. That lets a counting pass give the total that the drawing pass prints in each foot.
 */
#include "reportpages.h"

#include "reporttexts.h"

#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <numeric>

// m_bottom is 0.3 inch (90 dots) above the device's bottom edge, leaving the strip where foot()
// writes the number 0.2 inch above the edge. m_pad is 0.02 inch, 6 dots at 300 dpi.
ReportPages::ReportPages(QPagedPaintDevice &device, QPainter *painter, int total)
    : m_device(device), m_painter(painter), m_total(total), m_width(device.width()),
      m_bottom(device.height() - RESOLUTION * 0.3), m_pad(RESOLUTION * 0.02) {}

QFont ReportPages::font(qreal points, bool bold) {
    QFont font(QStringLiteral("Liberation Sans"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

qreal ReportPages::lay(QTextLayout &layout, qreal width) const {
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal height = 0;
    // Lines are stacked one under another at the given width. Wrapping at word boundaries, and
    // anywhere when a word is too long, keeps a long value inside its column.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, height));
        height += line.height();
    }
    layout.endLayout();
    // An empty text yields no lines and a height of 0, so the font's line height is the minimum.
    // This is what makes line(QString()) leave a blank gap.
    return std::max(height, QFontMetricsF(layout.font(), &m_device).height());
}

qreal ReportPages::textHeight(const QString &text, const QFont &font, qreal width) const {
    QTextLayout layout(text, font, &m_device);
    return lay(layout, width);
}

// The layout is rebuilt with the same text, font and width used for measuring, so the drawn text
// takes the height that was measured.
void ReportPages::drawText(const QPointF &at, const QString &text, const QFont &font, qreal width) {
    if (!m_painter)
        return;
    QTextLayout layout(text, font, &m_device);
    lay(layout, width);
    layout.draw(m_painter, at);
}

void ReportPages::banner(const QImage &banner, const QImage &logo) {
    const qreal height = RESOLUTION * 0.9;
    if (m_painter) {
        m_painter->drawImage(QRectF(0, 0, m_width, height), banner);
        const qreal logoHeight = height * 0.6;
        // The logo is 60% of the banner's height and keeps its aspect ratio. With the 270-dot
        // banner it is 162 dots tall. max(1, …) avoids a division by zero for a null image, whose
        // width is then 0.
        const qreal logoWidth = logo.width() * logoHeight / std::max(1, logo.height());
        m_painter->drawImage(QRectF(height * 0.2, height * 0.2, logoWidth, logoHeight), logo);
    }
    // The cursor moves below the banner even when counting, so both passes start the title at the
    // same height.
    m_y = height + RESOLUTION * 0.15;
}

void ReportPages::line(const QString &text, const QFont &font, qreal spaceAfter) {
    const qreal height = textHeight(text, font, m_width);
    room(height);
    drawText(QPointF(0, m_y), text, font, m_width);
    m_y += height + spaceAfter;
}

void ReportPages::table(const Table &table) {
    QVector<qreal> widths;
    // Shares are relative: each column gets its share divided by the sum. The action table's
    // shares sum to 100, so its 26 column takes 26% of the width.
    const qreal shares = std::accumulate(table.shares.begin(), table.shares.end(), 0.0);
    for (const qreal share : table.shares)
        widths << m_width * share / shares;
    const QFont head = font(6.5, true);
    const QFont body = font(6.5);
    const qreal headHeight = rowHeight(table.columns, widths, head);
    // The header never stands alone at a page's foot: its first row goes with it.
    const qreal first = table.rows.isEmpty() ? 0 : rowHeight(table.rows.first(), widths, body);
    room(headHeight + first);
    drawRow(table.columns, widths, head, headHeight, true);
    for (const QStringList &row : table.rows) {
        const qreal height = rowHeight(row, widths, body);
        // A row taller than a whole page is drawn where it starts, under the header.
        if (m_y + height > m_bottom && m_y > headHeight) {
            newPage();
            drawRow(table.columns, widths, head, headHeight, true);
        }
        drawRow(row, widths, body, height, false);
    }
    // Leaves 0.1 inch (30 dots) after the table.
    m_y += RESOLUTION * 0.1;
}

qreal ReportPages::rowHeight(const QStringList &cells, const QVector<qreal> &widths,
                             const QFont &font) const {
    qreal height = 0;
    // Cells beyond the column count are ignored. The row height is the tallest cell's wrapped text
    // plus padding above and below.
    for (int i = 0; i < cells.size() && i < widths.size(); ++i)
        height =
            std::max(height, textHeight(ReportTexts::shown(cells[i]), font, widths[i] - 2 * m_pad));
    return height + 2 * m_pad;
}

void ReportPages::drawRow(const QStringList &cells, const QVector<qreal> &widths, const QFont &font,
                          qreal height, bool header) {
    if (m_painter) {
        qreal x = 0;
        m_painter->setPen(QPen(Qt::black, RESOLUTION / 200.0));
        // The loop follows the widths, so a missing cell is drawn as an empty string through
        // value(i).
        for (int i = 0; i < widths.size(); ++i) {
            const QRectF cell(x, m_y, widths[i], height);
            if (header)
                m_painter->fillRect(cell, QColor(0xe0, 0xe0, 0xe0));
            m_painter->drawRect(cell);
            drawText(QPointF(x + m_pad, m_y + m_pad), ReportTexts::shown(cells.value(i)), font,
                     widths[i] - 2 * m_pad);
            x += widths[i];
        }
    }
    // The cursor advances even without a painter, so counting measures the same rows as drawing.
    m_y += height;
}

void ReportPages::room(qreal height) {
    // The m_y > 0 test makes an item taller than a page start on the current, still empty page
    // instead of leaving a blank page behind.
    if (m_y + height > m_bottom && m_y > 0)
        newPage();
}

// The foot is drawn before the device moves on, so the number lands on the page being closed. When
// only counting, the device is not advanced and only m_page grows.
void ReportPages::newPage() {
    foot();
    if (m_painter)
        m_device.newPage();
    ++m_page;
    m_y = 0;
}

void ReportPages::foot() {
    if (!m_painter)
        return;
    // m_page counts from zero, so the first page reads "page 1 of" m_total.
    QTextLayout layout(ReportTexts::pageOf(m_page + 1, m_total), font(8), &m_device);
    lay(layout, m_width);
    // The first line's natural width places the number flush with the right edge.
    const qreal width = layout.lineAt(0).naturalTextWidth();
    layout.draw(m_painter, QPointF(m_width - width, m_device.height() - RESOLUTION * 0.2));
}
