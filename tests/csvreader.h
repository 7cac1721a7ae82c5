#pragma once
// Reads a semicolon-separated file the way a spreadsheet does: fields in double quotes
// may hold anything, with "" for a quote; a bare quote or line break inside an
// unquoted field makes the text malformed.

#include <QList>
#include <QString>
#include <QStringList>

class CsvReader {
public:
    // The rows of `text` (lines ended by a line feed); `ok` false when malformed.
    static QList<QStringList> parse(const QString &text, bool &ok);
};
