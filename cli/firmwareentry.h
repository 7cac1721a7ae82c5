#pragma once
// idevuva-cli firmware in the registry: its synopsis and texts, and the two arguments
// handed on to FirmwareCommand, which checks the image and sends it.

#include "command.h"

#include <QCoreApplication>

class FirmwareEntry : public Command {
    Q_DECLARE_TR_FUNCTIONS(FirmwareEntry)

public:
    FirmwareEntry();

protected:
    int execute(const CommandOptions &options, Console &console, CardLink &link) const override;
};
