/*
 * Parses the text in one pass. quoted says the scanner is inside double quotes, and fieldStarted
 * says the current field already has content, so a quote opens quoting only at the start of a
 * field.
 */
#include "csvreader.h"

QList<QStringList> CsvReader::parse(const QString &text, bool &ok) {
    QList<QStringList> rows;
    QStringList row;
    QString field;
    bool quoted = false;
    bool fieldStarted = false;
    ok = true;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c == QLatin1Char('"')) {
                // Inside quotes, a doubled quote adds one quote and a single quote ends quoting.
                // Later unquoted characters still join the field, so "ab"c gives abc.
                if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('"')) {
                    field += c;
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                field += c;
            }
            continue;
        }
        if (c == QLatin1Char('"') && !fieldStarted) {
            quoted = true;
            fieldStarted = true;
        } else if (c == QLatin1Char(';')) {
            row << field;
            field.clear();
            fieldStarted = false;
        } else if (c == QLatin1Char('\n')) {
            row << field;
            rows << row;
            row.clear();
            field.clear();
            fieldStarted = false;
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\r')) {
            ok = false;
        } else {
            field += c;
            fieldStarted = true;
        }
    }
    if (quoted || fieldStarted || !row.isEmpty())
        ok = false; // the last line has no line feed, or a quote is left open
    return rows;
}
