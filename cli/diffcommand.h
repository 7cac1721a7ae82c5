#pragma once
// diff: one search compared with the site's last visit in the record (or its state at
// WHEN): the new, gone and changed cards, old -> new per field. Exit status 0 when
// nothing differs, 1 when something does, 2 on bad usage or a record that cannot be read.

#include "command.h"

#include "sitediff.h"

class DiffCommand : public Command {
    Q_DECLARE_TR_FUNCTIONS(DiffCommand)

public:
    DiffCommand();

protected:
    int execute(const CommandOptions &options, Console &console, CardLink &link) const override;

private:
    static void writeText(const SiteDiff &diff, Console &console);
    static QJsonObject json(const SiteDiff &diff, const QString &site, const SiteSnapshot &before);

    QCommandLineOption m_since;
    QCommandLineOption m_json;
    QCommandLineOption m_interface;
};
