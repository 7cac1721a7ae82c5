#pragma once
// Every command of idevuva-cli, in the order the usage text gives them. The usage
// text is made of the commands' own synopses and summaries; the bash completion and
// the manual page's synopsis are checked against this list by the tests.

#include "command.h"

#include <QCoreApplication>
#include <QString>
#include <QVector>

#include <memory>
#include <vector>

class CommandRegistry {
    Q_DECLARE_TR_FUNCTIONS(CommandRegistry)

public:
    CommandRegistry();
    ~CommandRegistry();
    CommandRegistry(const CommandRegistry &) = delete;
    CommandRegistry &operator=(const CommandRegistry &) = delete;

    // The command of that name; null for none.
    const Command *find(const QString &name) const;
    QVector<const Command *> commands() const;
    // The text of idevuva-cli --help.
    QString usageText() const;

private:
    std::vector<std::unique_ptr<Command>> m_commands;
};
