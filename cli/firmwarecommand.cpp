#include "firmwarecommand.h"

#include "commandoptions.h"
#include "exitstatus.h"
#include "firmwareimage.h"
#include "firmwareupload.h"
#include "settingsrules.h"

#include <QEventLoop>
#include <QHostAddress>

namespace {

QString imageProblem(FirmwareImage::Status status) {
    switch (status) {
    case FirmwareImage::Status::Valid:
        break;
    case FirmwareImage::Status::CannotOpen:
        return FirmwareCommand::tr("cannot open the file");
    case FirmwareImage::Status::InvalidHeader:
        return FirmwareCommand::tr("not a firmware image (header)");
    case FirmwareImage::Status::InvalidHash:
        return FirmwareCommand::tr("not a firmware image (hash)");
    case FirmwareImage::Status::ReadError:
        return FirmwareCommand::tr("the file could not be read");
    }
    return QString();
}

} // namespace

int FirmwareCommand::run(const QStringList &arguments, Console &console, CardLink &) {
    CommandOptions options(
        QStringLiteral("firmware ADDRESS FILE"),
        tr("Checks the firmware image FILE (header and hash) and sends it to the card "
           "at the IPv4\nADDRESS, TCP port 5270."));
    if (const auto status = options.parse(arguments, console, 2, 2))
        return *status;
    const QString address = options.positional().at(0);
    const QString path = options.positional().at(1);
    if (!SettingsRules::isAddress(address)) {
        console.problem(tr("\"%1\" is not an IPv4 address").arg(address));
        return EXIT_BAD_INPUT;
    }

    // The same check as the upload makes, first, so that a wrong file is bad input.
    {
        FirmwareImage image(path);
        const FirmwareImage::Status status = image.check();
        if (status != FirmwareImage::Status::Valid) {
            console.problem(tr("%1: %2; nothing sent").arg(path, imageProblem(status)));
            return EXIT_BAD_INPUT;
        }
    }

    // The dotted text as numbers (leading zeros are decimal, as the dialogs read them).
    const QHostAddress host(quint32(CardRecord::parseIpv4(address).value_or(0)));
    return report(upload(path, host, console), path, host, console);
}

FirmwareUpload::Outcome FirmwareCommand::upload(const QString &path, const QHostAddress &host,
                                                Console &console) {
    FirmwareUpload upload;
    QEventLoop loop;
    FirmwareUpload::Outcome outcome = FirmwareUpload::Outcome::Cancelled;
    QObject::connect(&upload, &FirmwareUpload::progress, &loop,
                     [&console](int percent) { console.progress(percent); });
    QObject::connect(&upload, &FirmwareUpload::finished, &loop,
                     [&](FirmwareUpload::Outcome result) {
                         outcome = result;
                         loop.quit();
                     });
    if (!upload.start(path, host))
        return FirmwareUpload::Outcome::Cancelled;
    loop.exec();
    console.endProgress();
    return outcome;
}

int FirmwareCommand::report(FirmwareUpload::Outcome outcome, const QString &path,
                            const QHostAddress &host, Console &console) {
    const QString card = tr("card at %1").arg(host.toString());
    switch (outcome) {
    case FirmwareUpload::Outcome::Done:
        console.out() << card << ": " << tr("firmware sent") << '\n';
        console.out().flush();
        return EXIT_DONE;
    case FirmwareUpload::Outcome::CannotOpen:
    case FirmwareUpload::Outcome::InvalidHeader:
    case FirmwareUpload::Outcome::InvalidHash:
    case FirmwareUpload::Outcome::FileUnreadable:
    case FirmwareUpload::Outcome::FileChanged:
        console.problem(
            tr("%1: the file changed or could not be read during the upload").arg(path));
        return EXIT_BAD_INPUT;
    case FirmwareUpload::Outcome::NoConnection:
        console.problem(tr("%1: no connection to port %2").arg(card).arg(FirmwareUpload::PORT));
        return EXIT_CARD_FAILED;
    case FirmwareUpload::Outcome::CardError:
        console.problem(tr("%1: the card reported an internal error").arg(card));
        return EXIT_CARD_FAILED;
    case FirmwareUpload::Outcome::ConnectionLost:
        console.problem(tr("%1: the connection was lost during the upload").arg(card));
        return EXIT_CARD_FAILED;
    case FirmwareUpload::Outcome::Cancelled:
        break;
    }
    console.problem(tr("%1: the upload was stopped").arg(card));
    return EXIT_CARD_FAILED;
}
