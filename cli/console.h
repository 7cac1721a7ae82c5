#pragma once
// Where idevuva-cli writes: results on standard output (UTF-8, no colours; progress
// only when it is a terminal), one line per problem on standard error, and questions
// asked on the terminal.

#include <QCoreApplication>
#include <QJsonDocument>
#include <QString>
#include <QTextStream>

#include <cstdio>

class Console {
    Q_DECLARE_TR_FUNCTIONS(Console)

public:
    Console(FILE *out = stdout, FILE *err = stderr, FILE *in = stdin);

    QTextStream &out() { return m_out; }
    // One problem, on one line of standard error: "idevuva-cli: TEXT".
    void problem(const QString &text);
    bool outIsTerminal() const { return m_outTerminal; }
    bool inIsTerminal() const { return m_inTerminal; }
    // Asks on the terminal; true only for an answer that begins with y or s.
    bool confirm(const QString &question);
    // Draws a progress bar in place on standard output (a terminal only).
    void progress(int percent);
    void endProgress();

    // A text from a card, fit for a terminal: control characters become \xNN, so that
    // a forged text cannot move the cursor, change colours or break the line.
    static QString printable(const QString &text);
    // A sentence of the program's own that begins a line: its first letter in capitals
    // (never used on a text from a card or a file name, which stay as they are).
    static QString sentence(const QString &text);
    // Output made of card texts, as it goes out: made printable when standard output is
    // a terminal, as it is for a file or a pipe.
    QString forOut(const QString &text) const { return m_outTerminal ? printable(text) : text; }
    // A JSON document as text. JSON escapes the C0 controls itself; DEL, the C1 controls
    // and format characters (direction overrides among them), which a terminal may act
    // on, are written as \uXXXX too. Every JSON reader reads the same text back, so the
    // output is the same for a terminal, a file or a pipe.
    static QString json(const QJsonDocument &document, QJsonDocument::JsonFormat format);

private:
    QTextStream m_out;
    QTextStream m_err;
    FILE *m_in;
    bool m_outTerminal;
    bool m_inTerminal;
    bool m_progressShown = false;
};
