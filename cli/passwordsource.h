#pragma once
// Where idevuva-cli gets a card's passwords, so that none is ever written in its
// arguments (which every local user reads with ps): a file named by an option, its
// first line; standard input ("-"), one line per password asked for, in the order
// asked; or, with neither, typed on the terminal without echo.

#include <QCoreApplication>
#include <QString>

#include <cstdio>
#include <optional>

// One password, or why there is none (the reason names the option or the file).
struct Secret {
    QString password;
    QString problem; // empty when `password` holds the secret
    bool ok() const { return problem.isEmpty(); }
};

class PasswordSource {
    Q_DECLARE_TR_FUNCTIONS(PasswordSource)

public:
    // Prompts go to `prompts`; standard input is `in` (a terminal or not).
    explicit PasswordSource(FILE *in = stdin, FILE *prompts = stderr);

    // One password. With `file` given: its first line, or for "-" the next line of
    // standard input. Without it: typed on the terminal (when standard input is one)
    // after `prompt`, twice when `confirm`. Standard input that is a terminal is always
    // typed on, without echo. `option` is the file option's name, for the reasons. An
    // empty password is refused, and so is one with a NUL, another control character or
    // bytes that are not UTF-8. A password file that users other than its owner can read
    // is still used, with a warning on the prompts' stream.
    Secret read(const QString &option, const std::optional<QString> &file, const QString &prompt,
                bool confirm);

    // The first line of `bytes` without its line end (LF or CRLF); nothing else is
    // removed. Empty when the bytes hold no line at all.
    static QByteArray firstLine(const QByteArray &bytes);

    // The reasons for the forms that put a password in the arguments.
    static QString passwordOptionRefused(const QString &fileOption);
    static QString loginWithPasswordRefused();

private:
    Secret fromFile(const QString &option, const QString &path);
    Secret fromStandardInput(const QString &option);
    Secret fromTerminal(const QString &prompt, bool confirm);
    // One line typed without echo; nothing when input ended or the typing was interrupted.
    bool readHidden(const QString &prompt, QByteArray &line, bool &interrupted);
    Secret checked(const QByteArray &line, const QString &where) const;
    // The password made text once the settings' rules let its bytes through.
    static Secret made(const QByteArray &line, const QString &where);

    FILE *m_in;
    FILE *m_prompts;
    bool m_inTerminal;
};
