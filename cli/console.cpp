/*
 * Wraps the three standard streams: stdout and stderr as UTF-8 text streams, and stdin as a raw
 * FILE for answers. Whether stdout and stdin are terminals is decided once, in the constructor.
 * m_progressShown links progress, endProgress and problem: a bar left open is ended before a
 * problem line is written. printable and json escape the characters a terminal could act on before
 * card texts are shown.
 */
#include "console.h"

#include <unistd.h>

namespace {

const char *const PROGRAM = "idevuva-cli";

} // namespace

Console::Console(FILE *out, FILE *err, FILE *in)
    : m_out(out), m_err(err), m_in(in), m_outTerminal(isatty(fileno(out)) != 0),
      m_inTerminal(isatty(fileno(in)) != 0) {
    m_out.setCodec("UTF-8");
    m_err.setCodec("UTF-8");
}

void Console::problem(const QString &text) {
    // The bar's line is ended and stdout is flushed first, so on a shared terminal the problem
    // line never lands in the middle of the bar or ahead of earlier results.
    endProgress();
    m_out.flush();
    QString line = printable(text);
    m_err << PROGRAM << ": " << line << '\n';
    m_err.flush();
}

bool Console::confirm(const QString &question) {
    // Asked on standard error, so that standard output carries results only.
    m_out.flush();
    //: The answers taken are y and s (sim) for yes; anything else is no.
    m_err << question << ' ' << tr("[y/N]") << ' ';
    m_err.flush();
    char answer[64] = {};
    // End of input, or a read error, counts as no.
    if (std::fgets(answer, sizeof answer, m_in) == nullptr)
        return false;
    return answer[0] == 'y' || answer[0] == 'Y' || answer[0] == 's' || answer[0] == 'S';
}

void Console::progress(int percent) {
    if (!m_outTerminal)
        return;
    constexpr int WIDTH = 40;
    // Example: percent 55 gives 55*40/100 = 22 '#' and 18 spaces. The bar is bounded to 0..100,
    // but the number shown is not, so 150 draws a full bar and " 150%".
    const int filled = qBound(0, percent, 100) * WIDTH / 100;
    m_out << '\r' << '[' << QString(filled, QLatin1Char('#'))
          << QString(WIDTH - filled, QLatin1Char(' ')) << "] "
          << QString::number(percent).rightJustified(3) << '%';
    m_out.flush();
    m_progressShown = true;
}

void Console::endProgress() {
    if (!m_progressShown)
        return;
    m_out << '\n';
    m_out.flush();
    m_progressShown = false;
}

QString Console::json(const QJsonDocument &document, QJsonDocument::JsonFormat format) {
    const QString text = QString::fromUtf8(document.toJson(format));
    QString shown;
    shown.reserve(text.size());
    for (const QChar c : text) {
        const ushort code = c.unicode();
        // Outside a string JSON has ASCII only, so these are always inside one.
        if ((code >= 0x7F && code < 0xA0) || c.category() == QChar::Other_Format)
            shown += QStringLiteral("\\u%1").arg(code, 4, 16, QLatin1Char('0'));
        else
            shown += c;
    }
    return shown;
}

QString Console::sentence(const QString &text) {
    // Only a lowercase first letter changes: an empty text, or one that begins with a digit or a
    // capital, is returned as it is.
    if (text.isEmpty() || !text.at(0).isLower())
        return text;
    return text.at(0).toUpper() + text.mid(1);
}

QString Console::printable(const QString &text) {
    QString shown;
    shown.reserve(text.size());
    for (const QChar c : text) {
        const ushort code = c.unicode();
        if (code < 0x20 || code == 0x7F || (code >= 0x80 && code < 0xA0) ||
            c.category() == QChar::Other_Format)
            shown += QStringLiteral("\\x%1").arg(code, 2, 16, QLatin1Char('0'));
        else
            shown += c;
    }
    return shown;
}
