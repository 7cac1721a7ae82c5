/*
 * Registers the firmware command, with its synopsis and help texts, for an address and an image
 * file. Its execute prefixes the command name and "--" to the two positional arguments and hands
 * them to FirmwareCommand::run, which does the work.
 */
#include "firmwareentry.h"

#include "firmwarecommand.h"

FirmwareEntry::FirmwareEntry()
    : Command(QStringLiteral("firmware"), QStringLiteral("firmware ADDRESS FILE"),
              tr("send a firmware image to the card at ADDRESS"),
              tr("Checks the firmware image FILE (header and hash) and sends it to the card "
                 "at the IPv4\nADDRESS, TCP port 5270."),
              2, 2) {}

int FirmwareEntry::execute(const CommandOptions &options, Console &console, CardLink &link) const {
    // The arguments as counted here; "--" keeps an argument that begins with "-" one.
    return FirmwareCommand::run(QStringList{name(), QStringLiteral("--")} + options.positional(),
                                console, link);
}
