#pragma once
// idevuva-cli firmware: checks a firmware image and sends it to a card's address over
// TCP; a progress bar on a terminal.

#include "console.h"

#include <QCoreApplication>
#include <QStringList>

class CardLink;

class FirmwareCommand {
    Q_DECLARE_TR_FUNCTIONS(FirmwareCommand)

public:
    // The firmware goes over TCP; the link is not used.
    static int run(const QStringList &arguments, Console &console, CardLink &link);
};
