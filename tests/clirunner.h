#pragma once
// Runs the built idevuva-cli as a user would, with its standard input given (a pipe,
// never a terminal), and keeps what it wrote and how it ended.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

struct CliRun {
    bool finished = false; // false: it could not start or did not end in time
    int exitCode = -1;
    QString out;
    QString err;
    // The lines of standard error, without the empty one after the last line end.
    QStringList errLines() const;
    // The exit status and both outputs, for the message of a failed check.
    QString failText() const;
};

class CliRunner {
public:
    static QString program();
    static CliRun run(const QStringList &arguments, const QByteArray &input = QByteArray(),
                      int timeoutMs = 60000);
    // The same in the language of the locale `lang` ("pt_BR.UTF-8", "C.UTF-8"): the
    // locale variables of this process left out.
    static CliRun runInLanguage(const QString &lang, const QStringList &arguments,
                                const QByteArray &input = QByteArray(), int timeoutMs = 60000);
    // The same with these environment variables set (an empty value set as empty).
    static CliRun runWith(const QList<QPair<QString, QString>> &variables,
                          const QStringList &arguments, const QByteArray &input = QByteArray(),
                          int timeoutMs = 60000);
    // The same on a terminal of its own (script(1) gives it one): `input` is typed.
    static CliRun runOnTerminal(const QStringList &arguments, const QByteArray &input,
                                int timeoutMs = 60000);
    // On a terminal of its own, typing each answer only once its prompt has been shown
    // (so after the program has set the terminal up for it).
    static CliRun runOnTerminalAnswering(const QStringList &arguments,
                                         const QList<QPair<QString, QByteArray>> &answers,
                                         int timeoutMs = 60000);
};
