#pragma once
// The options of one subcommand: parses its arguments, answers --help with the
// subcommand's own text, and reports bad usage as one problem line.

#include "console.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QStringList>

#include <optional>

class CommandOptions {
    Q_DECLARE_TR_FUNCTIONS(CommandOptions)

public:
    // `usage` is the synopsis after "Usage: idevuva-cli ", `description` what it does.
    CommandOptions(const QString &usage, const QString &description);

    QCommandLineParser &parser() { return m_parser; }
    void add(const QCommandLineOption &option) { m_parser.addOption(option); }

    // Parses `arguments` (the subcommand's name first). Returns an exit status when the
    // program should end here: 0 after --help, 2 after bad usage (said on `console`).
    std::optional<int> parse(const QStringList &arguments, Console &console, int minPositional,
                             int maxPositional);
    QStringList positional() const { return m_parser.positionalArguments(); }
    bool isSet(const QCommandLineOption &option) const { return m_parser.isSet(option); }
    QString value(const QCommandLineOption &option) const { return m_parser.value(option); }
    // Every value of an option given more than once, in order.
    QStringList values(const QCommandLineOption &option) const { return m_parser.values(option); }
    QString helpText() const;

private:
    // Why `arguments` could not be parsed, in the user's language, each option named as
    // it was typed.
    QString parseError(const QStringList &arguments) const;
    // The option `name` (without its dashes) as it was typed.
    static QString typedOption(const QStringList &arguments, const QString &name);

    QCommandLineParser m_parser;
    QString m_usage;
    QString m_description;
};
