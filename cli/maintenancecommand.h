#pragma once
// idevuva-cli reboot and factory-reset: one maintenance command to one card. A factory
// reset is confirmed on a terminal, or with --yes.

#include "console.h"

#include <QCoreApplication>
#include <QStringList>

class CardLink;

class MaintenanceCommand {
    Q_DECLARE_TR_FUNCTIONS(MaintenanceCommand)

public:
    static int reboot(const QStringList &arguments, Console &console, CardLink &link);
    static int factoryReset(const QStringList &arguments, Console &console, CardLink &link);

private:
    static int run(const QStringList &arguments, Console &console, CardLink &link, int code);
};
