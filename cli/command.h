#pragma once
// One command of idevuva-cli, described once: its name, its synopsis, its texts, how
// many arguments it takes and its options. The options every command may share are
// declared here once (--interface, --json, --login with its password file; --help is
// every command's, see CommandOptions). CommandRegistry makes the program's usage text
// of the commands, and each command answers its own --help.

#include "commandoptions.h"
#include "console.h"

#include <QCommandLineOption>
#include <QCoreApplication>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class CardLink;
class PasswordSource;

class Command {
    Q_DECLARE_TR_FUNCTIONS(Command)

public:
    // The login a protected card asks for, as the command line gave it.
    struct Login {
        std::optional<QString> user;
        std::optional<QString> password;
    };

    virtual ~Command();
    Command(const Command &) = delete;
    Command &operator=(const Command &) = delete;

    // "list"; the synopsis after "idevuva-cli " ("list [--json|--csv] ..."); one line
    // for the program's usage text; the text of --help under the synopsis.
    QString name() const { return m_name; }
    QString synopsis() const { return m_synopsis; }
    QString summary() const { return m_summary; }
    QString description() const { return m_description; }
    // Every option, those hidden from --help included (a refused --password).
    QList<QCommandLineOption> options() const { return m_options; }

    // Parses `arguments` (the command's name first), answers --help and bad usage, and
    // carries the command out; the exit status.
    int run(const QStringList &arguments, Console &console, CardLink &link) const;
    QString helpText() const;

    // The shared options.
    static QCommandLineOption interfaceOption();
    // --json, with what this command writes then.
    static QCommandLineOption jsonOption(const QString &description);
    static QCommandLineOption loginOption();
    static QCommandLineOption loginPasswordFileOption();
    // A login given with its password (USER:PASSWORD), or a password file without a
    // login: the problem, before anything else is read.
    static std::optional<QString> loginUsageProblem(const CommandOptions &options);
    // The login's password from its file, standard input or the terminal, when a login
    // was given; the problem when it cannot be read.
    static std::optional<QString> readLogin(const CommandOptions &options,
                                            PasswordSource &passwords, Login &login);

protected:
    Command(const QString &name, const QString &synopsis, const QString &summary,
            const QString &description, int minPositional, int maxPositional);
    void addOption(const QCommandLineOption &option) { m_options << option; }
    // A command that only reads the record (report) never makes one: a record named
    // with --record is not opened for writing before it runs.
    virtual bool readsRecordOnly() const { return false; }
    // The command itself, once its arguments have been parsed and counted.
    virtual int execute(const CommandOptions &options, Console &console, CardLink &link) const = 0;

private:
    // --interface naming no usable interface: the problem, with the usable ones.
    std::optional<QString> interfaceProblem(const CommandOptions &options, CardLink &link) const;
    void addOptionsTo(CommandOptions &options) const;

    QString m_name;
    QString m_synopsis;
    QString m_summary;
    QString m_description;
    int m_minPositional;
    int m_maxPositional;
    QList<QCommandLineOption> m_options;
};
