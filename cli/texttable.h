#pragma once
// An aligned table for people: a header line and one line per row, columns separated
// by two blanks, every cell made printable (see Console::printable).

#include <QString>
#include <QStringList>
#include <QTextStream>
#include <QVector>

class TextTable {
public:
    explicit TextTable(const QStringList &headers);
    void addRow(const QStringList &cells);
    void write(QTextStream &out) const;
    int rowCount() const { return m_rows.size(); }

private:
    QStringList m_headers;
    QVector<QStringList> m_rows;
};
