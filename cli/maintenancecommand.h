#pragma once
// idevuva-cli reboot and factory-reset: one maintenance command to one card. A factory
// reset is confirmed on a terminal, or with --yes.

#include "command.h"

#include "foundcard.h"

#include <QCoreApplication>
#include <QStringList>

class CardLink;
class LinkSession;

class MaintenanceCommand : public Command {
    Q_DECLARE_TR_FUNCTIONS(MaintenanceCommand)

public:
    enum Kind { Reboot, FactoryReset };
    explicit MaintenanceCommand(Kind kind);

protected:
    int execute(const CommandOptions &options, Console &console, CardLink &link) const override;

private:
    // The login checked, the reset confirmed, the command sent and its outcome said;
    // the exit status.
    int send(LinkSession &session, Console &console, const FoundCard &card, const Login &login,
             bool confirmed) const;

    Kind m_kind;
    const QCommandLineOption m_yes;
    const QCommandLineOption m_login;
    const QCommandLineOption m_loginPasswordFile;
    const QCommandLineOption m_interface;
};
