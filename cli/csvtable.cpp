/*
 * Turns the bytes of a CSV file into rows of fields. The bytes are decoded as UTF-8 with any BOM
 * dropped, and any invalid sequence sends the whole file to a single-byte codec instead. The
 * separator is chosen from the header line, then one pass of a quote-aware state machine splits
 * fields and rows and records the line each row starts on, for messages. Rows whose fields are all
 * empty are dropped. ok is set only when no quoting error occurred and at least one row remains.
 */
#include "csvtable.h"

#include <QTextCodec>

namespace {

const QChar QUOTE = QLatin1Char('"');

// These are the first characters a spreadsheet may read as a formula, which withoutFormulaGuard
// undoes a leading apostrophe in front of.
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
    // ConvertInvalidToNull makes the codec count bad sequences in invalidChars, so one bad byte
    // anywhere is enough to reject UTF-8 for the whole file.
    QTextCodec::ConverterState state(QTextCodec::ConvertInvalidToNull);
    const QString utf8 =
        QTextCodec::codecForName("UTF-8")->toUnicode(data.constData(), data.size(), &state);
    if (state.invalidChars == 0)
        return utf8;
    QTextCodec *windows = QTextCodec::codecForName("Windows-1252");
    // If Windows-1252 is not available, Latin-1 is used, which maps every byte to a character.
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
    // Example: the header name;"a,b";ip has 2 semicolons and no counted comma, since the comma is
    // inside quotes, so ';' is chosen. A tie, including 0 to 0, also gives ';'.
    return commas > semicolons ? QLatin1Char(',') : QLatin1Char(';');
}

QString CsvTable::withoutFormulaGuard(const QString &field) {
    // "'=SUM(A1)" becomes "=SUM(A1)". A lone "'" or "'abc" is left unchanged.
    if (field.size() >= 2 && field.at(0) == QLatin1Char('\'') && isFormulaStart(field.at(1)))
        return field.mid(1);
    return field;
}

CsvTable::Result CsvTable::read(const QByteArray &bytes) {
    Result result;
    const QString text = decode(bytes);

    // The header line decides the separator: its first line, up to a line break that
    // is not inside quotes.
    int headerEnd = 0;
    // If no unquoted CR or LF is found, the whole text is the header line.
    for (bool quoted = false; headerEnd < text.size(); ++headerEnd) {
        const QChar c = text.at(headerEnd);
        if (c == QUOTE)
            quoted = !quoted;
        else if (!quoted && (c == QLatin1Char('\n') || c == QLatin1Char('\r')))
            break;
    }
    result.delimiter = detectDelimiter(text.left(headerEnd));

    // line counts line breaks as they are passed, and each row takes the value current when it
    // begins, including breaks inside quoted fields.
    int line = 1;
    Row row;
    row.line = line;
    QString field;
    bool quoted = false;    // inside a quoted field
    bool wasQuoted = false; // the field began with a quote (and it has closed)
    int quoteLine = 0;
    const auto endField = [&] {
        row.fields << field;
        field.clear();
        // Clearing wasQuoted lets the next field open with a quote.
        wasQuoted = false;
    };
    const auto endRow = [&] {
        endField();
        // Blank lines and lines such as ";;" give only empty fields and are skipped, but they
        // still advance line.
        if (!allEmpty(row.fields))
            result.rows << row;
        row = Row();
        row.line = line;
    };

    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c == QUOTE) {
                // A doubled quote inside a quoted field is one literal quote: "a""b" reads as a"b.
                if (i + 1 < text.size() && text.at(i + 1) == QUOTE) {
                    field += QUOTE;
                    ++i;
                } else {
                    quoted = false;
                    wasQuoted = true;
                }
            } else {
                // Only LF counts a line inside quotes, so a quoted CRLF advances line once.
                if (c == QLatin1Char('\n'))
                    ++line;
                field += c;
            }
            continue;
        }
        // A quote opens quoting only at the very start of a field; quoteLine keeps where it opened
        // for the error below.
        if (c == QUOTE && field.isEmpty() && !wasQuoted) {
            quoted = true;
            quoteLine = line;
        } else if (c == result.delimiter) {
            endField();
        } else if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            if (c == QLatin1Char('\r') && i + 1 < text.size() &&
                text.at(i + 1) == QLatin1Char('\n'))
                ++i; // CRLF is one line end
            ++line;
            endRow();
        } else if (wasQuoted) {
            result.error = tr("text after the closing quote of a field");
            result.errorLine = line;
            return result;
        } else {
            field += c; // a quote inside an unquoted field is an ordinary character
        }
    }
    if (quoted) {
        result.error = tr("a quoted field is not closed");
        // The error names the line where the unclosed quote opened, not the end of the file.
        result.errorLine = quoteLine;
        return result;
    }
    // A file that ends with a line end has already closed its last row: field and row are empty,
    // so no extra row is added.
    if (!field.isEmpty() || wasQuoted || !row.fields.isEmpty())
        endRow(); // the last line has no line end
    if (result.rows.isEmpty()) {
        // errorLine stays unset, so this message has no line: the file was empty or had only blank
        // rows.
        result.error = tr("the file holds no header line");
        return result;
    }
    result.ok = true;
    return result;
}
