// settingsshot: draws the settings dialog of an example card, opened with a site plan
// that gives the card another address, off screen, and saves it as a PNG file: the
// line that names the card, and the marks beside the fields the plan changes.
//
//   QT_QPA_PLATFORM=offscreen settingsshot OUTPUT.png
//
// Nothing is sent: the dialog is drawn, never applied.

#include "cardlink.h"
#include "settingsdialog.h"
#include "settingsrules.h"
#include "uilanguage.h"

#include <QApplication>
#include <QFont>
#include <QPixmap>
#include <QTextStream>

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    QApplication::setFont(QFont(QStringLiteral("Liberation Sans"), 8));
    const UiLanguage::Installed language = UiLanguage::install(UiLanguage::Program::Window);
    const QStringList args = QCoreApplication::arguments();
    QTextStream err(stderr);
    if (args.size() != 2 || args.at(1).startsWith(QLatin1Char('-'))) {
        err << "usage: settingsshot OUTPUT.png\n";
        return 2;
    }

    CardRecord card;
    card.setSerialNumber("NB-2024-0117");
    card.setMac({0x02, 0x5A, 0xC3, 0x90, 0x00, 0x2A});
    card.setDhcpDisabled(true);
    card.setIp(*CardRecord::parseIpv4(QStringLiteral("192.168.0.57")));
    card.setMask(*CardRecord::parseIpv4(QStringLiteral("255.255.255.0")));
    card.setGateway(*CardRecord::parseIpv4(QStringLiteral("192.168.0.1")));
    SettingsChange planned;
    planned.ip = QStringLiteral("192.168.10.20");
    planned.gateway = QStringLiteral("192.168.10.1");

    CardLink link;
    SettingsDialog dialog(link);
    dialog.show();
    dialog.setCard(&card, QString());
    dialog.loadSettings(1, card.ip(), card.mask(), card.gateway(), 0, QString(), QString());
    dialog.loadChange(planned);
    QCoreApplication::processEvents();
    const QPixmap shot = dialog.grab();
    if (shot.isNull() || !shot.save(args.at(1), "PNG")) {
        err << "settingsshot: cannot save " << args.at(1) << '\n';
        return 1;
    }
    return 0;
}
