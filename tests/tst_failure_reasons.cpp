// Every kind of failed command, through each of the three windows that send one: the
// message keeps the window's headline and adds the reason on a line of its own, in the
// core's words. The kinds: no permission to capture, the helper failed, the interface
// cannot be used, the interface went away during the command, the card refused, the
// card did not answer.

#include "cardlink.h"
#include "macrecordwindow.h"
#include "maintenancewindow.h"
#include "modalboxwatcher.h"
#include "settingsdialog.h"
#include "simulatedcards.h"
#include "uilanguage.h"

#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// Matches the mac in CARD_A, so the record that runCommand builds addresses the simulated card.
const MacAddress MAC_A{0x02, 0x5A, 0xC3, 0x90, 0x00, 0x0A};
// The description of the card that SimulatedCards sets up. The Refused and Silent faults append a
// reply= setting to it.
const QString CARD_A = QStringLiteral("serial=UPS-A mac=02:5A:C3:90:00:0A ip=192.168.0.10");
// The settings dialog's headline. The maintenance and MAC windows share the headline below.
const QString SETTINGS_HEADLINE =
    QString::fromUtf8("As configurações não puderam ser replicadas,Verifique novamente os "
                      "parâmetros e se seu dispositivo estáligado corretamente.");
const QString SERVICE_HEADLINE =
    QString::fromUtf8("As configurações não puderam ser replicadas,Verifique novamente os "
                      "parâmetros e se seu dispositivo está ligado corretamente.");

enum class Window { Settings, Maintenance, MacRecord };
enum class Fault { NoPermission, HelperFails, NoInterface, InterfaceGone, Refused, Silent };

// Runs one command of `window` against `card` on `interfaceName` and returns the texts
// of the message box it shows.
SeenBox runCommand(Window window, CardLink &link, const QString &interfaceName,
                   const std::function<void()> &duringCommand) {
    // Built fresh for each command. The windows receive its address and must not outlive it, which
    // holds because shown is destroyed first when the function returns.
    CardRecord card;
    card.setMac(MAC_A);
    card.setIp(0xC0A8000A);
    card.setMask(0xFFFFFF00);
    card.setGateway(0xC0A80001);
    // The watcher is created before any window opens, so it can capture the first message box the
    // command brings up.
    ModalBoxWatcher watcher;
    // Owns whichever window was built, so all three cases share the show, click and wait code
    // below.
    std::unique_ptr<QWidget> shown;
    QPushButton *press = nullptr;
    switch (window) {
    case Window::Settings: {
        auto dialog = std::make_unique<SettingsDialog>(link);
        dialog->setCard(&card, interfaceName);
        // The dialog is loaded with the card's present address, mask and gateway before Apply is
        // pressed.
        dialog->loadSettings(1, card.ip(), card.mask(), card.gateway(), 0, {}, {});
        press = dialog->findChild<QPushButton *>(QStringLiteral("applyButton"));
        shown = std::move(dialog);
        break;
    }
    case Window::Maintenance: {
        auto maintenance = std::make_unique<MaintenanceWindow>(link);
        maintenance->setCard(&card, interfaceName);
        press = maintenance->findChild<QPushButton *>(QStringLiteral("rebootButton"));
        shown = std::move(maintenance);
        break;
    }
    case Window::MacRecord: {
        auto macRecord = std::make_unique<MacRecordWindow>(link);
        macRecord->setCard(&card, interfaceName);
        // A serial is typed before OK is pressed, so the window has a value to record.
        QTest::keyClicks(macRecord->findChild<QLineEdit *>(QStringLiteral("serialEdit")),
                         QStringLiteral("12345"));
        press = macRecord->findChild<QPushButton *>(QStringLiteral("okButton"));
        shown = std::move(macRecord);
        break;
    }
    }
    shown->show();
    // A missing button, or a window that never appears on screen, returns an empty SeenBox; the
    // caller's headline check then fails.
    if (press == nullptr || !QTest::qWaitForWindowExposed(shown.get()))
        return {};
    QTest::mouseClick(press, Qt::LeftButton);
    // Called right after the click, so it acts while the command is still waiting for its answer.
    if (duringCommand)
        duringCommand();
    QElapsedTimer clock;
    clock.start();
    // Polls every 20 ms for up to 10 s. value(0) gives an empty SeenBox if no box appeared in
    // time.
    while (watcher.boxes().isEmpty() && clock.elapsed() < 10000)
        QTest::qWait(20);
    return watcher.boxes().value(0);
}

// True only when the program ends within 5 s, exits normally and returns 0.
bool run(const QString &program, const QStringList &arguments) {
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(5000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

} // namespace

// Both enums are registered so they can serve as QTest columns.
Q_DECLARE_METATYPE(Window)
Q_DECLARE_METATYPE(Fault)

class tst_failure_reasons : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void reasonInTheMessage_data();
    void reasonInTheMessage();

private:
    // Held for the whole test case, so every row sees the texts installed in initTestCase.
    UiLanguage::Installed m_language;
    // Holds the helper scripts written for the two helper faults. QTemporaryDir removes it when
    // the test object is destroyed.
    QTemporaryDir m_dir;
};

void tst_failure_reasons::initTestCase() {
    // Debug logging is turned off so the output of the 18 rows stays readable.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    QVERIFY2(SimulatedCards::segmentAvailable(), "run through tools/segment.sh");
    // The texts in the program's own language for this machine's C locale.
    m_language = UiLanguage::install(UiLanguage::Program::Window, QLocale::c());
}

// Three windows times six faults gives 18 rows, named "<window>, <fault>".
void tst_failure_reasons::reasonInTheMessage_data() {
    QTest::addColumn<Window>("window");
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<QString>("reason");

    const struct {
        Fault fault;
        const char *name;
        // Only the start of the reason is compared. The reasons that end in ": " are followed by
        // details that vary between runs.
        const char *reason;
    } faults[] = {
        {Fault::NoPermission, "no permission",
         "Sem permissão para capturar pacotes de rede. Entre no grupo idevuva"},
        {Fault::HelperFails, "helper fails", "O auxiliar de captura falhou: "},
        {Fault::NoInterface, "interface unusable",
         "Não foi possível abrir a interface de rede: upsnone0"},
        {Fault::InterfaceGone, "interface gone", "A interface de rede deixou de existir: "},
        {Fault::Refused, "card refuses", "A placa recusou o comando (código de resposta 4)"},
        {Fault::Silent, "card silent", "A placa não respondeu em 3 s"},
    };
    const struct {
        Window window;
        const char *name;
    } windows[] = {{Window::Settings, "settings dialog"},
                   {Window::Maintenance, "maintenance window"},
                   {Window::MacRecord, "MAC window"}};
    for (const auto &window : windows) {
        for (const auto &fault : faults) {
            QTest::addRow("%s, %s", window.name, fault.name)
                << window.window << fault.fault << QString::fromUtf8(fault.reason);
        }
    }
}

void tst_failure_reasons::reasonInTheMessage() {
    QFETCH(Window, window);
    QFETCH(Fault, fault);
    QFETCH(QString, reason);

    // The helper the link starts: the real one, or a stand-in that cannot run or fails.
    QString helperPath;
    // Both faults write the same script, which exits with 3. Without the execute bit it cannot be
    // started at all; with the bit it starts and fails.
    if (fault == Fault::NoPermission || fault == Fault::HelperFails) {
        helperPath = m_dir.filePath(fault == Fault::NoPermission ? QStringLiteral("not-runnable")
                                                                 : QStringLiteral("fails"));
        QFile file(helperPath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\nexit 3\n");
        file.close();
        QVERIFY(QFile::setPermissions(helperPath,
                                      fault == Fault::NoPermission
                                          ? QFileDevice::ReadOwner
                                          : QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    }
    // Tells the simulated card to refuse the command or to stay silent.
    const QString reply = fault == Fault::Refused  ? QStringLiteral(" reply=refuse")
                          : fault == Fault::Silent ? QStringLiteral(" reply=silent")
                                                   : QString();
    SimulatedCards sim({CARD_A + reply});
    QVERIFY2(sim.isReady(), qPrintable(sim.error()));
    // For the other faults helperPath stays empty.
    CardLink link(helperPath);

    QString interfaceName = SimulatedCards::hostInterface();
    std::function<void()> duringCommand;
    if (fault == Fault::NoInterface)
        interfaceName = QStringLiteral("upsnone0");
    if (fault == Fault::InterfaceGone) {
        // An interface of this test's own, inside the segment's namespace, deleted while
        // the command waits for its answer.
        interfaceName = QStringLiteral("upsgone%1").arg(QCoreApplication::applicationPid() % 1000);
        const QString peer = interfaceName + QLatin1Char('p');
        QVERIFY(run(QStringLiteral("ip"),
                    {"link", "add", interfaceName, "type", "veth", "peer", "name", peer}));
        QVERIFY(run(QStringLiteral("ip"), {"link", "set", interfaceName, "up"}));
        QVERIFY(run(QStringLiteral("ip"), {"link", "set", peer, "up"}));
        // Waits 500 ms after the click, then deletes the interface while the command is still
        // waiting for its answer.
        duringCommand = [interfaceName] {
            QTest::qWait(500);
            run(QStringLiteral("ip"), {"link", "del", interfaceName});
        };
    }

    const SeenBox box = runCommand(window, link, interfaceName, duringCommand);
    const QString headline = window == Window::Settings ? SETTINGS_HEADLINE : SERVICE_HEADLINE;
    // The headline must be followed by a newline, so the reason starts on a line of its own.
    QVERIFY2(box.informativeText.startsWith(headline + QLatin1Char('\n')),
             qPrintable(box.informativeText));
    // The text after the first newline must begin with the core's reason.
    QVERIFY2(box.informativeText.section(QLatin1Char('\n'), 1).startsWith(reason),
             qPrintable(box.informativeText));
}

QTEST_MAIN(tst_failure_reasons)
#include "tst_failure_reasons.moc"
