/*
 * Collects rows of cells under fixed headers and prints them aligned: addRow cuts or pads each row
 * to the header count, and write first measures the widest cell of every column, then prints the
 * header line and each row with those widths.
 */
#include "texttable.h"

#include "console.h"

#include <algorithm>

TextTable::TextTable(const QStringList &headers) : m_headers(headers) {}

void TextTable::addRow(const QStringList &cells) {
    QStringList row;
    // cells.value(i) gives an empty string for a missing cell, so a short row is padded and cells
    // past the last header are dropped.
    for (int i = 0; i < m_headers.size(); ++i)
        row << Console::printable(cells.value(i));
    m_rows << row;
}

void TextTable::write(QTextStream &out) const {
    QVector<int> widths;
    for (const QString &header : m_headers)
        widths << header.size();
    for (const QStringList &row : m_rows) {
        for (int i = 0; i < row.size(); ++i)
            widths[i] = std::max(widths[i], row.at(i).size());
    }
    const auto line = [&](const QStringList &cells) {
        QString text;
        for (int i = 0; i < cells.size(); ++i) {
            if (i > 0)
                text += QStringLiteral("  ");
            text += i + 1 < cells.size() ? cells.at(i).leftJustified(widths[i]) : cells.at(i);
        }
        // No blanks at the end of a line (an empty last cell).
        while (text.endsWith(QLatin1Char(' ')))
            text.chop(1);
        out << text << '\n';
    };
    line(m_headers);
    for (const QStringList &row : m_rows)
        line(row);
}
