#include "csvtable.h"

#include <QTextCodec>

namespace {

const QChar QUOTE = QLatin1Char('"');

bool isFormulaStart(QChar c) {
    return c == QLatin1Char('=') || c == QLatin1Char('+') || c == QLatin1Char('-') ||
           c == QLatin1Char('@') || c == QLatin1Char('\t') || c == QLatin1Char('\r');
}

bool allEmpty(const QStringList &fields) {
    for (const QString &field : fields) {
        if (!field.isEmpty())
            return false;
    }
    return true;
}

} // namespace

QString CsvTable::decode(const QByteArray &bytes) {
    QByteArray data = bytes;
    if (data.startsWith("\xEF\xBB\xBF"))
        data.remove(0, 3);
    QTextCodec::ConverterState state(QTextCodec::ConvertInvalidToNull);
    const QString utf8 =
        QTextCodec::codecForName("UTF-8")->toUnicode(data.constData(), data.size(), &state);
    if (state.invalidChars == 0)
        return utf8;
    QTextCodec *windows = QTextCodec::codecForName("Windows-1252");
    return windows != nullptr ? windows->toUnicode(data) : QString::fromLatin1(data);
}

QChar CsvTable::detectDelimiter(const QString &headerLine) {
    int semicolons = 0;
    int commas = 0;
    bool quoted = false;
    for (const QChar c : headerLine) {
        if (c == QUOTE)
            quoted = !quoted;
        else if (!quoted && c == QLatin1Char(';'))
            ++semicolons;
        else if (!quoted && c == QLatin1Char(','))
            ++commas;
    }
    return commas > semicolons ? QLatin1Char(',') : QLatin1Char(';');
}

QString CsvTable::withoutFormulaGuard(const QString &field) {
    // The guard is one apostrophe before a formula start, or before apostrophes that
    // come before one (a text of the card's own that began with them).
    int apostrophes = 0;
    while (apostrophes < field.size() && field.at(apostrophes) == QLatin1Char('\''))
        ++apostrophes;
    if (apostrophes >= 1 && apostrophes < field.size() && isFormulaStart(field.at(apostrophes)))
        return field.mid(1);
    return field;
}

namespace {

// Where the header line ends: at the first line break that is not inside quotes.
int headerLineEnd(const QString &text) {
    int end = 0;
    for (bool quoted = false; end < text.size(); ++end) {
        const QChar c = text.at(end);
        if (c == QUOTE)
            quoted = !quoted;
        else if (!quoted && (c == QLatin1Char('\n') || c == QLatin1Char('\r')))
            break;
    }
    return end;
}

// The reading under way: the row and field being gathered, and where in the text.
struct Reading {
    const QString &text;
    CsvTable::Result &result;
    int i = 0;
    int line = 1;
    CsvTable::Row row{1, {}};
    QString field;
    bool quoted = false;    // inside a quoted field
    bool wasQuoted = false; // the field began with a quote (and it has closed)
    int quoteLine = 0;

    void endField() {
        row.fields << field;
        field.clear();
        wasQuoted = false;
    }
    void endRow() {
        endField();
        if (!allEmpty(row.fields))
            result.rows << row;
        row = CsvTable::Row{line, {}};
    }
    bool next(QChar c) const { return i + 1 < text.size() && text.at(i + 1) == c; }

    // One character inside quotes: "" is a quote, a lone quote closes the field.
    void takeQuoted(QChar c) {
        if (c == QUOTE) {
            if (next(QUOTE)) {
                field += QUOTE;
                ++i;
            } else {
                quoted = false;
                wasQuoted = true;
            }
            return;
        }
        if (c == QLatin1Char('\n'))
            ++line;
        field += c;
    }

    // One character outside quotes; false (and the fault in the result) when the text
    // is not a table.
    bool takePlain(QChar c) {
        if (c == QUOTE && field.isEmpty() && !wasQuoted) {
            quoted = true;
            quoteLine = line;
        } else if (c == result.delimiter) {
            endField();
        } else if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            if (c == QLatin1Char('\r') && next(QLatin1Char('\n')))
                ++i; // CRLF is one line end
            ++line;
            endRow();
        } else if (wasQuoted) {
            result.error = CsvTable::tr("text after the closing quote of a field");
            result.errorLine = line;
            return false;
        } else {
            field += c; // a quote inside an unquoted field is an ordinary character
        }
        return true;
    }
};

} // namespace

CsvTable::Result CsvTable::read(const QByteArray &bytes) {
    Result result;
    const QString text = decode(bytes);
    result.delimiter = detectDelimiter(text.left(headerLineEnd(text)));

    Reading reading{text, result, 0, 1, CsvTable::Row{1, {}}, QString(), false, false, 0};
    for (; reading.i < text.size(); ++reading.i) {
        const QChar c = text.at(reading.i);
        if (reading.quoted)
            reading.takeQuoted(c);
        else if (!reading.takePlain(c))
            return result;
    }
    if (reading.quoted) {
        result.error = tr("a quoted field is not closed");
        result.errorLine = reading.quoteLine;
        return result;
    }
    if (!reading.field.isEmpty() || reading.wasQuoted || !reading.row.fields.isEmpty())
        reading.endRow(); // the last line has no line end
    if (result.rows.isEmpty()) {
        result.error = tr("the file holds no header line");
        return result;
    }
    result.ok = true;
    return result;
}
