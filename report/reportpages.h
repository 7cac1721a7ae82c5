#pragma once
// The pages of a PDF report as they fill: where the next line goes, a table whose
// header is drawn again at the top of each page it crosses, texts broken at words or
// anywhere when a word does not fit its column, "page N of M" at each foot. Without a
// painter it only counts the pages, for the "of M" of the drawing that follows.

#include <QFont>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QVector>

class QPainter;
class QPagedPaintDevice;
class QTextLayout;

class ReportPages {
public:
    struct Table {
        QStringList columns;
        QVector<qreal> shares; // each column's share of the page's width
        QVector<QStringList> rows;
    };

    // `painter` null: count only. `total`: the pages counted.
    ReportPages(QPagedPaintDevice &device, QPainter *painter, int total);

    int count() const { return m_page + 1; }
    void banner(const QImage &banner, const QImage &logo);
    void line(const QString &text, const QFont &font, qreal spaceAfter = 0);
    void table(const Table &table);
    // The last page's foot.
    void finish() { foot(); }

    static QFont font(qreal points, bool bold = false);
    static constexpr int RESOLUTION = 300; // dots per inch

private:
    qreal lay(QTextLayout &layout, qreal width) const;
    qreal textHeight(const QString &text, const QFont &font, qreal width) const;
    void drawText(const QPointF &at, const QString &text, const QFont &font, qreal width);
    qreal rowHeight(const QStringList &cells, const QVector<qreal> &widths,
                    const QFont &font) const;
    void drawRow(const QStringList &cells, const QVector<qreal> &widths, const QFont &font,
                 qreal height, bool header);
    void room(qreal height);
    void newPage();
    void foot();

    QPagedPaintDevice &m_device;
    QPainter *m_painter;
    int m_total;
    qreal m_width;
    qreal m_bottom; // above the foot
    qreal m_pad;    // inside a cell
    qreal m_y = 0;
    int m_page = 0;
};
