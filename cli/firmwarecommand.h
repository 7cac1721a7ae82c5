#pragma once
// idevuva-cli firmware: checks a firmware image and sends it to a card's address over
// TCP; a progress bar on a terminal.

#include "console.h"
#include "firmwareupload.h"

#include <QCoreApplication>
#include <QStringList>

class CardLink;
class QHostAddress;

class FirmwareCommand {
    Q_DECLARE_TR_FUNCTIONS(FirmwareCommand)

public:
    // The firmware goes over TCP; the link is not used.
    static int run(const QStringList &arguments, Console &console, CardLink &link);

private:
    // The upload, with its progress on the console; its outcome.
    static FirmwareUpload::Outcome upload(const QString &path, const QHostAddress &host,
                                          Console &console);
    // The outcome said on the console; the exit status.
    static int report(FirmwareUpload::Outcome outcome, const QString &path,
                      const QHostAddress &host, Console &console);
};
