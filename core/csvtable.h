#pragma once
// A spreadsheet saved as CSV, read the way people's spreadsheets write it: UTF-8 with or
// without a byte-order mark (or, when the bytes are not UTF-8, Windows-1252), fields
// separated by ';' or ',' (whichever the header line uses), lines ended by CRLF or LF,
// fields in double quotes that may hold separators, line breaks and "" for a quote.

#include <QByteArray>
#include <QChar>
#include <QCoreApplication>
#include <QString>
#include <QStringList>
#include <QVector>

class CsvTable {
    Q_DECLARE_TR_FUNCTIONS(CsvTable)

public:
    struct Row {
        int line = 0; // the line of the file the row begins on (from 1)
        QStringList fields;
    };

    // What reading found: the rows (the header first), or why the text is not a table.
    struct Result {
        bool ok = false;
        QString error;     // when not ok
        int errorLine = 0; // the line the fault is on, when it has one
        QChar delimiter;
        QVector<Row> rows; // rows whose every field is empty are left out
    };

    static Result read(const QByteArray &bytes);
    // The separator of a header line: the one of ';' and ',' found more often outside
    // quotes (';' when neither is there or both are as frequent).
    static QChar detectDelimiter(const QString &headerLine);
    // The program's export writes a field that begins with = + - @, a tab or a carriage
    // return (after any apostrophes) with a leading apostrophe, so that a spreadsheet does
    // not take it for a formula: this removes that apostrophe again. Other fields are
    // returned unchanged. Only for a sheet that is the program's export: in any other, a
    // leading apostrophe is the writer's own (a password may begin with '-).
    static QString withoutFormulaGuard(const QString &field);
    // The bytes as text: UTF-8 (a byte-order mark is dropped), or Windows-1252 when they
    // are not valid UTF-8.
    static QString decode(const QByteArray &bytes);
};
