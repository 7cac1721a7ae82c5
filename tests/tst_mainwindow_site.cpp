// The site checks in the main window, on a simulated segment: what each card's row warns
// about (its IP cell's mark and tooltip, the lines under its details), the settings the
// dialog refuses because they would strand a card (nothing sent), the note of a success
// that leaves this computer's networks, and a site plan opened from the menu.

#include "cardtable.h"
#include "macrecordwindow.h"
#include "maintenancewindow.h"
#include "mainwindow.h"
#include "modalboxwatcher.h"
#include "quicklink.h"
#include "settingsdialog.h"
#include "simulatedcards.h"
#include "uilanguage.h"
#include "widgetchild.h"

#include <QtTest>

#include <QAction>
#include <QClipboard>
#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTextBrowser>

namespace {

// rowOf finds rows by these exact texts in column 1, so their upper case must match what the table
// shows.
const QString MAC_A = QStringLiteral("02:5A:C3:90:00:0A");
const QString MAC_B = QStringLiteral("02:5A:C3:90:00:0B");
const QString MAC_C = QStringLiteral("02:5A:C3:90:00:0C");
// The faults of a plan, as the window words them.
const QString EXPECTED_LINE_3 =
    QString::fromUtf8("linha 3: dhcp \"talvez\" não é um de sim, não, yes, no, 1, 0");
const QString EXPECTED_LINE_4 =
    QString::fromUtf8("linha 4: dhcp \"xyz\" não é um de sim, não, yes, no, 1, 0");
const QString EXPECTED_REFUSED =
    QString::fromUtf8("Planejamento: linha 2: placa 02:5A:C3:90:00:0A: ip \"192.168.0.255\": "
                      "Endereço IP inválido para esta máscara de rede");

QString cardLine(const QString &serial, const QString &mac, const QString &ip,
                 const QString &more = QString()) {
    QString line = QStringLiteral("serial=%1 mac=%2 ip=%3").arg(serial, mac, ip);
    if (!ip.startsWith(QLatin1String("10.203.")) && ip != QLatin1String("0.0.0.0"))
        line += QStringLiteral(" mask=255.255.255.0 gateway=192.168.0.1");
    if (!more.isEmpty())
        line += QLatin1Char(' ') + more;
    return line;
}

// The box text after settings are sent. The "outside" data row adds a note to it on a new line.
const QString SUCCESS = QString::fromUtf8(
    "Configurações executadas com sucesso,aguarde alguns segundos para convergência de rede...");

// Which networks the window is given: the host namespace's own (the host end of the
// segment has 10.203.0.1/24), or made up around the cards' 192.168.0.0/24.
enum class Networks {
    System,
    CardsSubnet,    // the host end also has 192.168.0.5/24
    CardAddressOwn, // the host end also has 192.168.0.10/24, card A's address
    OwnElsewhere,   // another interface of this computer has 192.168.0.10/24
};

// Starts from what HostNetworks::fromSystem finds and adds at most one network. The interface name
// decides whether the network belongs to the segment's host end or to another interface of the
// computer.
HostNetworks networksFor(Networks kind) {
    HostNetworks networks = HostNetworks::fromSystem();
    const QString host = SimulatedCards::hostInterface();
    switch (kind) {
    case Networks::System:
        break;
    case Networks::CardsSubnet:
        networks.add(host, Ipv4Network{0xC0A80005, 24});
        break;
    case Networks::CardAddressOwn:
        networks.add(host, Ipv4Network{0xC0A8000A, 24});
        break;
    case Networks::OwnElsewhere:
        networks.add(QStringLiteral("wlan-test"), Ipv4Network{0xC0A8000A, 24});
        break;
    }
    return networks;
}

// Short name for cardTable, used throughout this file.
CardTable table(QWidget *w) {
    return cardTable(w);
}

QString details(QWidget *w) {
    return child<QTextBrowser>(w, "detailsBrowser")->toPlainText();
}

// The row whose MAC column equals mac exactly, comparing case, or -1 when no row has it.
int rowOf(QWidget *w, const QString &mac) {
    CardTable t = table(w);
    for (int row = 0; row < t.rowCount(); ++row) {
        if (t.item(row, 1).text() == mac)
            return row;
    }
    return -1;
}

// Clicks one cell (a click just before, elsewhere, would pair up with it); the IP cell
// unless told.
void clickCell(QWidget *w, int row, int col = 2) {
    CardTable t = table(w);
    // Waits past the double-click interval, so this click is never read as the second half of a
    // double click with one just before it.
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    QTest::mouseClick(t.viewport(), Qt::LeftButton, {},
                      t.visualItemRect(t.item(row, col)).center());
}

// The lines of the details panel after the card's own six.
// The lines under a card's own eight (the status line, kept above them while a plan is
// open, is left out).
QStringList linesAfterDetails(QWidget *w) {
    // The serial line is the first line of a card's own lines. Status lines above it, such as the
    // plan's counts, are skipped.
    const QStringList lines = details(w).split(QLatin1Char('\n'));
    int first = 0;
    while (first < lines.size() &&
           !lines.at(first).startsWith(QString::fromUtf8("Número de série:")))
        ++first;
    // What follows the card's own eight lines are its warnings or plan line. When no serial line
    // is found, first equals the size and mid gives an empty list.
    return lines.mid(first + 8);
}

// Counts only frames of the full card frame size that carry the set-network code. Each bool adds 0
// or 1, so 0 means no settings reached any card.
int settingsFrames(const SimulatedCards &sim) {
    int count = 0;
    for (const ReceivedFrame &frame : sim.received())
        count += frame.length == CARD_FRAME_SIZE && frame.code == CMD_SET_NETWORK;
    return count;
}

// Records every URL the window asks the desktop to open, instead of starting a browser. open must
// stay a slot, because setUrlHandler names it as a string.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl &url) { urls << url; }
};

} // namespace

// Lets Networks be a QTest data column and come back from QFETCH.
Q_DECLARE_METATYPE(Networks)

class tst_mainwindow_site : public QObject {
    Q_OBJECT

private:
    // openWindow replaces it with a link that searches the host end only, and cleanup restores the
    // default one.
    std::unique_ptr<CardLink> link = quickLink();
    // Owned here, so the cards keep answering after openWindow returns, and settingsFrames can
    // read what they received at the end of a test.
    std::unique_ptr<SimulatedCards> sim;
    UiLanguage::Installed language;
    UrlRecorder urls;
    // One directory for the whole run. writeSheet numbers its files, so no sheet overwrites
    // another.
    QTemporaryDir dir;

    // A shown window whose first search listed the cards of `cardLines`.
    std::unique_ptr<MainWindow> openWindow(const QStringList &cardLines, Networks networks);
    // Selects the card's row and presses CONFIGURAR: the dialog, open.
    SettingsDialog *configure(MainWindow *window, const QString &mac);
    // Writes bytes to a new numbered CSV file in dir and returns its path. A failed write only
    // warns; the test then fails when the plan does not load.
    QString writeSheet(const QByteArray &bytes);

private slots:
    void initTestCase();
    void cleanup();

    void warnings_data();
    void warnings();
    void settings_data();
    void settings();
    void planOutcomes_data();
    void planOutcomes();
    void badPlanRefused();
    void planRowsThatCannotBeCompared();
    void refusedPlanRowShowsItsFault();
    void conflictAcrossManyCards();
    void missingCardsListed();
    void nothingActsOnAMissingRow_data();
    void nothingActsOnAMissingRow();
    void conflictingRepliesSendNothing_data();
    void conflictingRepliesSendNothing();
};

void tst_mainwindow_site::initTestCase() {
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    language = UiLanguage::install(UiLanguage::Program::Window, QLocale::c());
    QVERIFY2(SimulatedCards::segmentAvailable(), "run through tools/segment.sh");
    // Every http URL the window opens goes to urls.open, so tests can count the card pages opened.
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &urls, "open");
    // Sheets and exported lists are all written into this directory.
    QVERIFY(dir.isValid());
}

void tst_mainwindow_site::cleanup() {
    // Each test starts with no recorded URLs, no simulated cards and a default link.
    urls.urls.clear();
    sim.reset();
    link = quickLink();
}

std::unique_ptr<MainWindow> tst_mainwindow_site::openWindow(const QStringList &cardLines,
                                                            Networks networks) {
    // A failed start only warns; the row checks that follow then fail.
    sim = std::make_unique<SimulatedCards>(cardLines);
    if (!sim->isReady())
        qWarning("%s", qPrintable(sim->error()));
    const QString host = SimulatedCards::hostInterface();
    // Searches only on the segment's host end, so no card elsewhere joins the list.
    link = quickLink(CardLink::SearchScope::only(host));
    // The window calls this lambda whenever it needs the computer's networks. networks is captured
    // by value, so each window keeps its own kind.
    auto window = std::make_unique<MainWindow>(*link, [networks] { return networksFor(networks); });
    QSignalSpy searched(window.get(), &MainWindow::searchFinished);
    window->show();
    QApplication::setActiveWindow(window.get());
    if (!searched.wait(8000))
        qWarning("the first search did not come");
    return window;
}

SettingsDialog *tst_mainwindow_site::configure(MainWindow *window, const QString &mac) {
    // Returns null when no row has this MAC; callers check with QVERIFY.
    const int row = rowOf(window, mac);
    if (row < 0)
        return nullptr;
    table(window)->selectRow(row);
    QTest::mouseClick(child<QPushButton>(window, "settingsButton"), Qt::LeftButton);
    // Null also when the click did not leave the settings dialog visible, for instance when the
    // window refused to open it.
    return window->settingsWindow()->isVisible() ? window->settingsWindow() : nullptr;
}

QString tst_mainwindow_site::writeSheet(const QByteArray &bytes) {
    static int count = 0;
    const QString path = dir.filePath(QStringLiteral("plan%1.csv").arg(++count));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qWarning("cannot write %s", qPrintable(path));
    return path;
}

void tst_mainwindow_site::warnings_data() {
    QTest::addColumn<QStringList>("cards");
    QTest::addColumn<Networks>("networks");
    QTest::addColumn<QString>("mac");
    // The host end's interface name is not known until run time, so the sentences hold %if in its
    // place, and warnings() fills it in.
    QTest::addColumn<QStringList>("sentences"); // %if: the segment's host end

    const QString outsideA = QString::fromUtf8(
        "Atenção: o endereço IP 192.168.0.10 está fora da rede deste computador em %if "
        "(10.203.0.0/24); a página da placa pode não abrir. Use CONFIGURAR para dar a ela "
        "um endereço desta rede.");
    const QString conflictA =
        QString::fromUtf8("Atenção: o endereço IP 192.168.0.10 também é usado por SN-B, MAC ") +
        MAC_B + QLatin1Char('.');
    const QString ownA =
        QString::fromUtf8("Atenção: o endereço IP 192.168.0.10 é deste computador.");

    QTest::newRow("inside this computer's network: none")
        << QStringList{cardLine("SN-A", MAC_A, "10.203.0.20")} << Networks::System << MAC_A
        << QStringList{};
    QTest::newRow("on another subnet") << QStringList{cardLine("SN-A", MAC_A, "192.168.0.10")}
                                       << Networks::System << MAC_A << QStringList{outsideA};
    QTest::newRow("two cards on one address")
        << QStringList{cardLine("SN-A", MAC_A, "192.168.0.10"),
                       cardLine("SN-B", MAC_B, "192.168.0.10")}
        << Networks::CardsSubnet << MAC_A << QStringList{conflictA};
    QTest::newRow("the other card of the pair")
        << QStringList{cardLine("SN-A", MAC_A, "192.168.0.10"),
                       cardLine("SN-B", MAC_B, "192.168.0.10"),
                       cardLine("SN-C", MAC_C, "192.168.0.12")}
        << Networks::CardsSubnet << MAC_B
        << QStringList{QString::fromUtf8(
                           "Atenção: o endereço IP 192.168.0.10 também é usado por SN-A, MAC ") +
                       MAC_A + QLatin1Char('.')};
    QTest::newRow("no address yet")
        << QStringList{cardLine("SN-C", MAC_C, "0.0.0.0", "mask=0.0.0.0 gateway=0.0.0.0 dhcp=on")}
        << Networks::System << MAC_C
        << QStringList{QString::fromUtf8("Atenção: a placa ainda não tem endereço IP.")};
    QTest::newRow("the computer's address")
        << QStringList{cardLine("SN-A", MAC_A, "192.168.0.10")} << Networks::CardAddressOwn << MAC_A
        << QStringList{ownA};
    QTest::newRow("several at once: a pair, the computer's, outside")
        << QStringList{cardLine("SN-A", MAC_A, "192.168.0.10"),
                       cardLine("SN-B", MAC_B, "192.168.0.10")}
        << Networks::OwnElsewhere << MAC_A << QStringList{conflictA, ownA, outsideA};
}

void tst_mainwindow_site::warnings() {
    QFETCH(QStringList, cards);
    QFETCH(Networks, networks);
    QFETCH(QString, mac);
    QFETCH(QStringList, sentences);
    // Puts the real interface name where each sentence has %if.
    for (QString &sentence : sentences)
        sentence.replace(QLatin1String("%if"), SimulatedCards::hostInterface());

    auto window = openWindow(cards, networks);
    QCOMPARE(table(window.get()).rowCount(), cards.size());
    const int row = rowOf(window.get(), mac);
    QVERIFY(row >= 0);
    CardCell ipCell = table(window.get()).item(row, 2);
    // warningsOf returns the sentences for the IP cell's key, in the order the window shows them.
    QCOMPARE(window->warningsOf(ipCell.key()), sentences);
    // The mark in the IP cell, and its tooltip, only with a warning; never elsewhere.
    QCOMPARE(ipCell.icon().isNull(), sentences.isEmpty());
    // The tooltip is the sentences joined by newlines, and empty when there are none.
    QCOMPARE(ipCell.toolTip(), sentences.join(QLatin1Char('\n')));
    // The serial and MAC cells never carry a mark or a tooltip.
    for (int col : {0, 1}) {
        QVERIFY(table(window.get()).item(row, col).icon().isNull());
        QVERIFY(table(window.get()).item(row, col).toolTip().isEmpty());
    }
    // The same sentences under the card's details.
    clickCell(window.get(), row);
    QCOMPARE(linesAfterDetails(window.get()), sentences);
    // The card's page (a double click on the cell just clicked): an address that leads
    // to this computer never opens; with a warning of this computer's address or of
    // another network, the warnings' words are asked first, and Sim opens it. Another
    // card on the address asks nothing.
    ModalBoxWatcher boxes;
    // Answers every message box with "Sim" and records it, so a question about opening the page is
    // accepted.
    boxes.answerWith(QStringLiteral("Sim"));
    // A double click on the clicked IP cell asks for the card's page.
    QTest::mouseDClick(table(window.get()).viewport(), Qt::LeftButton, {},
                       table(window.get()).visualItemRect(ipCell).center());
    QStringList asked;
    // Of the warnings, only the shared-address one is never asked about before opening.
    for (const QString &sentence : qAsConst(sentences)) {
        if (!sentence.contains(QString::fromUtf8("também é usado por")))
            asked << sentence;
    }
    if (ipCell.text() == QLatin1String("0.0.0.0")) {
        QVERIFY(urls.urls.isEmpty());
        QCOMPARE(boxes.boxes().size(), 1);
        QVERIFY(boxes.boxes().first().informativeText.startsWith(asked.join(QLatin1Char('\n'))));
        return;
    }
    // Otherwise exactly one page opens, at the card's IP.
    QCOMPARE(urls.urls.size(), 1);
    QCOMPARE(urls.urls.first().host(), ipCell.text());
    // A box comes only when there is something to ask. Its text is those sentences, then the
    // question on its own line.
    QCOMPARE(boxes.boxes().size(), asked.isEmpty() ? 0 : 1);
    if (!asked.isEmpty())
        QCOMPARE(boxes.boxes().first().informativeText,
                 asked.join(QLatin1Char('\n')) +
                     QString::fromUtf8("\nAbrir a página da placa assim mesmo?"));
}

void tst_mainwindow_site::settings_data() {
    QTest::addColumn<QString>("ip");
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QString>("gateway");
    QTest::addColumn<QString>("message");
    // 0 means refused: the dialog stays open. 1 means sent and accepted.
    QTest::addColumn<int>("sent"); // 0: refused, the dialog stays open; 1: sent and accepted

    const QString mask = QStringLiteral("255.255.255.0");
    const QString gateway = QStringLiteral("192.168.0.1");
    QTest::newRow("mask with a hole")
        << "192.168.0.20"
        << "255.0.255.0" << gateway << QString::fromUtf8("Máscara de rede inválida") << 0;
    // A /32 mask leaves no room for a gateway, and it is refused too.
    QTest::newRow("mask /32") << "192.168.0.20"
                              << "255.255.255.255" << gateway
                              << QString::fromUtf8("Máscara de rede inválida") << 0;
    QTest::newRow("the subnet's broadcast address")
        << "192.168.0.255" << mask << gateway
        << QString::fromUtf8("Endereço IP inválido para esta máscara de rede") << 0;
    QTest::newRow("0.0.0.0") << "0.0.0.0" << mask << gateway
                             << QString::fromUtf8("Endereço IP inválido para esta máscara de rede")
                             << 0;
    QTest::newRow("gateway on another subnet")
        << "192.168.0.20" << mask << "192.168.1.1"
        << QString::fromUtf8("O gateway precisa estar na mesma rede do endereço IP") << 0;
    QTest::newRow("another card's address")
        << "192.168.0.11" << mask << gateway
        << QString::fromUtf8("O endereço IP 192.168.0.11 já é usado por outra placa (SN-B, MAC ") +
               MAC_B + QLatin1Char(')')
        << 0;
    // CardsSubnet gives the host end 192.168.0.5.
    QTest::newRow("this computer's address")
        << "192.168.0.5" << mask << gateway
        << QString::fromUtf8("O endereço IP 192.168.0.5 é deste computador") << 0;
    QTest::newRow("inside this computer's network: no note") << "192.168.0.20"
                                                             << "255.255.255.0"
                                                             << "192.168.0.1" << SUCCESS << 1;
    QTest::newRow("the card's own address again") << "192.168.0.10"
                                                  << "255.255.255.0"
                                                  << "192.168.0.1" << SUCCESS << 1;
    QTest::newRow("outside this computer's network: the note")
        << "172.16.0.20"
        << "255.255.0.0"
        << "172.16.0.1"
        << SUCCESS + QString::fromUtf8("\nA placa ficará fora da rede deste computador "
                                       "(10.203.0.0/24, 192.168.0.0/24); sua página só abrirá "
                                       "a partir dessa rede.")
        << 1;
}

void tst_mainwindow_site::settings() {
    QFETCH(QString, ip);
    QFETCH(QString, mask);
    QFETCH(QString, gateway);
    QFETCH(QString, message);
    QFETCH(int, sent);

    auto window = openWindow(
        {cardLine("SN-A", MAC_A, "192.168.0.10"), cardLine("SN-B", MAC_B, "192.168.0.11")},
        Networks::CardsSubnet);
    SettingsDialog *dialog = configure(window.get(), MAC_A);
    QVERIFY(dialog != nullptr);
    // Fixed addressing is chosen before the fields are typed.
    QTest::mouseClick(child<QRadioButton>(dialog, "dhcpOffRadio"), Qt::LeftButton);
    child<QLineEdit>(dialog, "ipEdit")->setText(ip);
    child<QLineEdit>(dialog, "maskEdit")->setText(mask);
    child<QLineEdit>(dialog, "gatewayEdit")->setText(gateway);
    ModalBoxWatcher boxes;
    QTest::mouseClick(child<QPushButton>(dialog, "applyButton"), Qt::LeftButton);
    // Either outcome shows exactly one box. The 8 s timeout covers a send that waits for the
    // card's answer.
    QTRY_COMPARE_WITH_TIMEOUT(boxes.boxes().size(), 1, 8000);
    QCOMPARE(boxes.boxes().first().informativeText, message);
    if (sent == 0) {
        // The dialog stays open with what was typed, and nothing went to the card.
        QVERIFY(dialog->isVisible());
        QCOMPARE(child<QLineEdit>(dialog, "ipEdit")->text(), ip);
        // Waits 300 ms before the count, so a frame that went out late would still be caught.
        QTest::qWait(300);
        dialog->close();
    }
    // A sent row must produce exactly one settings frame, and a refused row none.
    QCOMPARE(settingsFrames(*sim), sent);
}

void tst_mainwindow_site::planOutcomes_data() {
    QTest::addColumn<QString>("mac");
    QTest::addColumn<QString>("icon"); // the mark the serial cell shows
    QTest::addColumn<QString>("line"); // its tooltip and the details' last line
    QTest::addColumn<QString>("dialogIp");
    QTest::addColumn<QString>("dialogGateway");
    QTest::addColumn<QStringList>("marked"); // the dialog's marks of what the plan changes

    // SN-A is found by its serial and has the plan's values exactly.
    QTest::newRow("as planned") << MAC_A << "plan-asplanned"
                                << "Planejamento: conforme"
                                << "192.168.0.10"
                                << "192.168.0.1" << QStringList{};
    // SN-B is found by its MAC, written in lower case in the sheet. The plan's IP .21 and gateway
    // .254 differ from the card's, so both fields are marked.
    QTest::newRow("differs: CONFIGURAR shows the plan")
        << MAC_B << "plan-differs"
        << "Planejamento: difere (IP, gateway)"
        << "192.168.0.21"
        << "192.168.0.254" << QStringList{"ipPlanMark", "gatewayPlanMark"};
    // SN-C appears in no row of the plan.
    QTest::newRow("not in the plan") << MAC_C << "plan-unexpected"
                                     << "Planejamento: placa fora do planejamento"
                                     << "192.168.0.12"
                                     << "192.168.0.1" << QStringList{};
}

void tst_mainwindow_site::planOutcomes() {
    QFETCH(QString, mac);
    QFETCH(QString, icon);
    QFETCH(QString, line);
    QFETCH(QString, dialogIp);
    QFETCH(QString, dialogGateway);
    QFETCH(QStringList, marked);

    auto window = openWindow({cardLine("SN-A", MAC_A, "192.168.0.10"),
                              cardLine("SN-B", MAC_B, "192.168.0.11"),
                              cardLine("SN-C", MAC_C, "192.168.0.12")},
                             Networks::CardsSubnet);
    const QString sheet = writeSheet("serial;mac;ip;mask;gateway\n"
                                     "SN-A;;192.168.0.10;255.255.255.0;192.168.0.1\n"
                                     ";02:5a:c3:90:00:0b;192.168.0.21;255.255.255.0;192.168.0.254\n"
                                     "SN-M;;192.168.0.30;255.255.255.0;192.168.0.1\n"
                                     "SN-N;;192.168.0.31;255.255.255.0;192.168.0.1\n");
    // The plan chooser returns the sheet's path, so no file dialog opens.
    window->setPlanFileChooser([sheet](QWidget *) { return sheet; });
    auto *openAction = window->findChild<QAction *>(QStringLiteral("openPlanAction"));
    auto *closeAction = window->findChild<QAction *>(QStringLiteral("closePlanAction"));
    QVERIFY(openAction && closeAction);
    // Close is disabled while no plan is open, and enabled once one is.
    QVERIFY(!closeAction->isEnabled());
    openAction->trigger();
    QVERIFY(window->hasPlan());
    QVERIFY(closeAction->isEnabled());
    // The marks come with the plan, before any new search.
    {
        const int row = rowOf(window.get(), mac);
        QVERIFY(row >= 0);
        const CardCell cell = table(window.get()).item(row, 0);
        QCOMPARE(cell.toolTip(), line);
        // QIcon has no equality, so the two icons are compared as 16 by 16 images.
        QCOMPARE(cell.icon().pixmap(16, 16).toImage(),
                 QIcon(QStringLiteral(":/resources/%1.png").arg(icon)).pixmap(16, 16).toImage());
    }

    // Every search compares the cards with the plan again.
    QSignalSpy searched(window.get(), &MainWindow::searchFinished);
    QVERIFY(QMetaObject::invokeMethod(window.get(), "startSearch"));
    QVERIFY(searched.wait(8000));
    // A conforms, B differs, M and N are missing, and C is outside the plan: 1, 1, 2 and 1. Only
    // the file name appears, not the path.
    const QString statusLine = QStringLiteral("Planejamento %1: 1 conforme, 1 difere, 2 ausentes "
                                              "(SN-M, SN-N), 1 fora do planejamento")
                                   .arg(QFileInfo(sheet).fileName());
    // value() gives an empty string when the line is missing, so a short panel fails the
    // comparison instead of crashing.
    QCOMPARE(details(window.get()).split(QLatin1Char('\n')).value(1), statusLine);

    const int row = rowOf(window.get(), mac);
    QVERIFY(row >= 0);
    CardCell serialCell = table(window.get()).item(row, 0);
    QCOMPARE(serialCell.toolTip(), line);
    QVERIFY(!serialCell.icon().isNull());
    QCOMPARE(serialCell.icon().pixmap(16, 16).toImage(),
             QIcon(QStringLiteral(":/resources/%1.png").arg(icon)).pixmap(16, 16).toImage());
    clickCell(window.get(), row);
    // Under the card's details comes the same line as the serial cell's tooltip.
    QCOMPARE(linesAfterDetails(window.get()), QStringList{line});
    // The plan's counts stay above the card's details.
    QCOMPARE(details(window.get()).split(QLatin1Char('\n')).value(1), statusLine);

    // CONFIGURAR fills the dialog with the plan's settings for a card that differs, the
    // card's own otherwise; nothing is sent until "Aplicar".
    SettingsDialog *dialog = configure(window.get(), mac);
    QVERIFY(dialog != nullptr);
    QCOMPARE(child<QLineEdit>(dialog, "ipEdit")->text(), dialogIp);
    QCOMPARE(child<QLineEdit>(dialog, "gatewayEdit")->text(), dialogGateway);
    // The dialog opens with fixed addressing for every card in this test.
    QVERIFY(child<QRadioButton>(dialog, "dhcpOffRadio")->isChecked());
    QStringList shownMarks;
    // Only visible labels whose names end in PlanMark count. Both lists are sorted so their order
    // does not matter.
    for (const QLabel *mark : dialog->findChildren<QLabel *>()) {
        if (mark->objectName().endsWith(QLatin1String("PlanMark")) && mark->isVisible())
            shownMarks << mark->objectName();
    }
    shownMarks.sort();
    marked.sort();
    QCOMPARE(shownMarks, marked);
    dialog->close();
    // Closing the dialog without applying sends no settings frame.
    QCOMPARE(settingsFrames(*sim), 0);

    // Closed, the plan leaves no mark, line or count behind.
    closeAction->trigger();
    QVERIFY(!window->hasPlan());
    QVERIFY(serialCell.icon().isNull());
    QVERIFY(serialCell.toolTip().isEmpty());
    QVERIFY(!details(window.get()).contains(QStringLiteral("Planejamento")));
}

void tst_mainwindow_site::badPlanRefused() {
    auto window = openWindow({cardLine("SN-A", MAC_A, "192.168.0.10")}, Networks::CardsSubnet);
    // Row 2's empty dhcp is accepted. Rows 3 and 4 give values outside the accepted list.
    const QByteArray bytes = "serial;ip;dhcp\n"
                             "SN-A;192.168.0.10;\n"
                             "SN-B;192.168.0.11;talvez\n"
                             "SN-C;192.168.0.12;xyz\n";
    const QStringList expected{EXPECTED_LINE_3, EXPECTED_LINE_4};

    const QString sheet = writeSheet(bytes);
    window->setPlanFileChooser([sheet](QWidget *) { return sheet; });
    ModalBoxWatcher boxes;
    window->findChild<QAction *>(QStringLiteral("openPlanAction"))->trigger();
    QTRY_COMPARE(boxes.boxes().size(), 1);
    const QStringList lines = boxes.boxes().first().informativeText.split(QLatin1Char('\n'));
    // The first line of the box names the sheet in native separators, and the faults follow one
    // per line.
    QCOMPARE(lines.mid(1), expected);
    QVERIFY(lines.first().contains(QDir::toNativeSeparators(sheet)));
    // A refused sheet leaves no plan open, no Close entry enabled, and no tooltip on the card.
    QVERIFY(!window->hasPlan());
    QVERIFY(!window->findChild<QAction *>(QStringLiteral("closePlanAction"))->isEnabled());
    QVERIFY(table(window.get()).item(0, 0).toolTip().isEmpty());
}

void tst_mainwindow_site::planRowsThatCannotBeCompared() {
    // A sheet that reads well can still name one card twice: the row is left out of the
    // counts and said by its line under them, after every search.
    auto window = openWindow(
        {cardLine("SN-A", MAC_A, "192.168.0.10"), cardLine("SN-B", MAC_B, "192.168.0.11")},
        Networks::CardsSubnet);
    const QString sheet = writeSheet(QByteArray("serial;mac;ip\nSN-A;;192.168.0.10\n;") +
                                     MAC_A.toLatin1() + ";192.168.0.10\nSN-B;;192.168.0.11\n");
    window->setPlanFileChooser([sheet](QWidget *) { return sheet; });
    window->findChild<QAction *>(QStringLiteral("openPlanAction"))->trigger();
    QVERIFY(window->hasPlan());
    QSignalSpy searched(window.get(), &MainWindow::searchFinished);
    QVERIFY(QMetaObject::invokeMethod(window.get(), "startSearch"));
    QVERIFY(searched.wait(8000));
    const QStringList status = details(window.get()).split(QLatin1Char('\n'));
    QCOMPARE(status.value(1),
             QStringLiteral("Planejamento %1: 2 conformes, 0 diferem, 0 ausentes, 0 fora do "
                            "planejamento")
                 .arg(QFileInfo(sheet).fileName()));
    // The line about the left-out row comes right under the counts.
    QCOMPARE(status.value(2),
             QString::fromUtf8("linha 3: placa %1 já está no planejamento na linha 2").arg(MAC_A));
}

void tst_mainwindow_site::refusedPlanRowShowsItsFault() {
    // The rules refuse the row's address for the card it names: the card shows the row's
    // fault, not that the plan does not name it.
    auto window = openWindow({cardLine("SN-A", MAC_A, "192.168.0.10")}, Networks::CardsSubnet);
    const QString sheet = writeSheet("serial;ip\nSN-A;192.168.0.255\n");
    window->setPlanFileChooser([sheet](QWidget *) { return sheet; });
    window->findChild<QAction *>(QStringLiteral("openPlanAction"))->trigger();
    QVERIFY(window->hasPlan());
    const CardCell cell = table(window.get()).item(0, 0);
    QCOMPARE(cell.toolTip(), EXPECTED_REFUSED);
    // A refused row gets the same mark as a card that differs from the plan.
    QCOMPARE(cell.icon().pixmap(16, 16).toImage(),
             QIcon(QStringLiteral(":/resources/plan-differs.png")).pixmap(16, 16).toImage());
    clickCell(window.get(), 0);
    QCOMPARE(linesAfterDetails(window.get()), QStringList{EXPECTED_REFUSED});
}

void tst_mainwindow_site::conflictAcrossManyCards() {
    // More cards on one address than a batch of replies: each names all the others.
    QStringList lines;
    QStringList names;
    for (int n = 0; n < 17; ++n) {
        // Two hex digits, zero-filled and upper-cased, give MACs 02:5A:C3:90:01:00 through
        // 02:5A:C3:90:01:10 for n = 0 to 16.
        const QString mac =
            QStringLiteral("02:5A:C3:90:01:%1").arg(n, 2, 16, QLatin1Char('0')).toUpper();
        lines << cardLine(QStringLiteral("SN-%1").arg(n), mac, "192.168.0.10");
        // Each card as the tooltip names it: "serial, MAC mac".
        names << QStringLiteral("SN-%1, MAC %2").arg(n).arg(mac);
    }
    auto window = openWindow(lines, Networks::CardsSubnet);
    const CardTable t = table(window.get());
    QCOMPARE(t.rowCount(), 17);
    const QString start =
        QString::fromUtf8("Atenção: o endereço IP 192.168.0.10 também é usado por ");
    for (int row = 0; row < t.rowCount(); ++row) {
        const QString tip = t.item(row, 2).toolTip();
        QVERIFY2(tip.startsWith(start) && tip.endsWith(QLatin1Char('.')), qPrintable(tip));
        // Drops the opening words and the final period, then splits the names at "; ".
        QStringList others = tip.mid(start.size()).chopped(1).split(QStringLiteral("; "));
        const QString own =
            QStringLiteral("%1, MAC %2").arg(t.item(row, 0).text(), t.item(row, 1).text());
        QStringList expected = names;
        // Every name but the row's own; after sorting, each tooltip must list exactly the 16 other
        // cards.
        expected.removeOne(own);
        others.sort();
        expected.sort();
        QCOMPARE(others, expected);
    }
}

void tst_mainwindow_site::missingCardsListed() {
    // The plan's cards that did not answer are rows of their own, greyed, under the cards;
    // the window's title and the status line name the plan; the exported list has the
    // cards only.
    auto window = openWindow({cardLine("SN-A", MAC_A, "192.168.0.10")}, Networks::CardsSubnet);
    // SN-A answers. SN-M, named by serial, and the card named by MAC ...0E do not.
    const QString sheet = writeSheet("serial;mac;ip\nSN-A;;192.168.0.10\n"
                                     "SN-M;;192.168.0.30\n;02:5a:c3:90:00:0e;192.168.0.31\n");
    window->setPlanFileChooser([sheet](QWidget *) { return sheet; });
    window->findChild<QAction *>(QStringLiteral("openPlanAction"))->trigger();
    QVERIFY(window->hasPlan());
    const QString name = QFileInfo(sheet).fileName();
    QVERIFY2(window->windowTitle().endsWith(QStringLiteral(" - ") + name),
             qPrintable(window->windowTitle()));
    QSignalSpy searched(window.get(), &MainWindow::searchFinished);
    QVERIFY(QMetaObject::invokeMethod(window.get(), "startSearch"));
    QVERIFY(searched.wait(8000));
    // The signal's first argument counts the cards listed, 1 here; missing plan rows are not
    // counted.
    QCOMPARE(searched.first().first().toInt(), 1); // one card listed

    const CardTable t = table(window.get());
    QCOMPARE(t.rowCount(), 3);
    // A missing row shows only what the plan gives: SN-M has no MAC, and the MAC row has no
    // serial, its MAC shown in upper case.
    const QStringList rows[] = {{"SN-A", MAC_A, "192.168.0.10"},
                                {"SN-M", "", "192.168.0.30"},
                                {"", "02:5A:C3:90:00:0E", "192.168.0.31"}};
    for (int row = 0; row < 3; ++row) {
        QCOMPARE((QStringList{t.item(row, 0).text(), t.item(row, 1).text(), t.item(row, 2).text()}),
                 rows[row]);
        // Only the answering card's row can be selected.
        QCOMPARE(t.item(row, 0).flags().testFlag(Qt::ItemIsSelectable), row == 0);
    }
    const QStringList status = details(window.get()).split(QLatin1Char('\n'));
    QCOMPARE(status.value(0), QStringLiteral("1 nobreak(s) localizado(s) na rede"));
    QVERIFY2(status.value(1).startsWith(QStringLiteral("Planejamento %1: ").arg(name)),
             qPrintable(status.value(1)));

    // EXPORTAR: the cards listed, never the plan's missing ones.
    const QString list = dir.filePath(QStringLiteral("list.csv"));
    window->setSaveFileChooser([list](QWidget *) { return list; });
    QTest::mouseClick(child<QPushButton>(window.get(), "exportButton"), Qt::LeftButton);
    QFile written(list);
    QVERIFY(written.open(QIODevice::ReadOnly));
    // Two newlines: the header line and SN-A's line.
    QCOMPARE(written.readAll().count('\n'), 2);

    // Closed: the rows and the name go.
    window->findChild<QAction *>(QStringLiteral("closePlanAction"))->trigger();
    // Closing the plan removes the missing rows.
    QCOMPARE(t.rowCount(), 1);
    // The title loses the " - name" suffix the plan added.
    QCOMPARE(window->windowTitle(), QStringLiteral("VARNEL ZORED Idevuva 01.05b"));
}

void tst_mainwindow_site::nothingActsOnAMissingRow_data() {
    QTest::addColumn<QString>("action"); // what the user does on the missing row

    QTest::newRow("a click, then GERENCIAR VIA WEB") << "web";
    QTest::newRow("a click, then CONFIGURAR") << "settings";
    QTest::newRow("a double click") << "double";
    QTest::newRow("a click, then Ctrl+C") << "copy";
    QTest::newRow("the context menu's web entry") << "menu";
}

void tst_mainwindow_site::nothingActsOnAMissingRow() {
    // A card is selected first: whatever is done on the greyed row must not reach it.
    QFETCH(QString, action);
    auto window = openWindow({cardLine("SN-A", MAC_A, "192.168.0.10")}, Networks::CardsSubnet);
    const QString sheet = writeSheet("serial;ip\nSN-M;192.168.0.30\n");
    // openPlanFile loads the sheet directly, without a chooser, and returns true when the plan is
    // open.
    QVERIFY(window->openPlanFile(sheet));
    const CardTable t = table(window.get());
    QCOMPARE(t.rowCount(), 2);
    // SN-A is selected first, so anything done on the missing row that leaked through would act on
    // it.
    clickCell(window.get(), 0);
    QCOMPARE(t.selected().key(), window->listedCards().first().key());
    const CardCell missing = t.item(1, 2);
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    ModalBoxWatcher boxes;
    const QPoint at = t.visualItemRect(missing).center();
    // Waits past the double-click interval, so the selecting click above does not pair with what
    // follows.
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    if (action == QLatin1String("double")) {
        QTest::mouseDClick(t.viewport(), Qt::LeftButton, {}, at);
    } else if (action == QLatin1String("menu")) {
        // Runs from the event loop 200 ms later, inside a menu exec loop if there is one. It
        // triggers the menu's first entry and closes the menu.
        QTimer::singleShot(200, [] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            if (menu != nullptr && !menu->actions().isEmpty())
                menu->actions().first()->trigger();
            if (menu != nullptr)
                menu->close();
        });
        // Emits the view's signal by name with the missing row's point, as a right click there
        // would.
        QMetaObject::invokeMethod(t.view(), "customContextMenuRequested", Q_ARG(QPoint, at));
        // Gives the timer above time to run before the checks.
        QTest::qWait(500);
    } else {
        QTest::mouseClick(t.viewport(), Qt::LeftButton, {}, at);
        if (action == QLatin1String("web"))
            QTest::mouseClick(child<QPushButton>(window.get(), "webButton"), Qt::LeftButton);
        else if (action == QLatin1String("settings"))
            QTest::mouseClick(child<QPushButton>(window.get(), "settingsButton"), Qt::LeftButton);
        else
            QTest::keyClick(t.view(), Qt::Key_C, Qt::ControlModifier);
    }
    // A short wait lets queued events settle before the checks.
    QTest::qWait(100);
    // No page opened and no settings dialog is shown; the missing row never became selected.
    QVERIFY(urls.urls.isEmpty());
    QVERIFY(window->settingsWindow() == nullptr || !window->settingsWindow()->isVisible());
    QVERIFY(!missing.isSelected());
    if (action == QLatin1String("copy"))
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
    // Any box that did come must be the one asking for a valid item.
    for (const auto &box : boxes.boxes())
        QCOMPARE(box.informativeText, QString::fromUtf8("Selecione um item válido"));
}

void tst_mainwindow_site::conflictingRepliesSendNothing_data() {
    QTest::addColumn<QString>("action"); // what the user does with the card selected

    QTest::newRow("CONFIGURAR") << "settings";
    QTest::newRow("the MAC window") << "mac";
    QTest::newRow("the maintenance window") << "maintenance";
}

void tst_mainwindow_site::conflictingRepliesSendNothing() {
    // Two senders answer for one MAC address with different records: one row, marked as
    // the address conflict is, saying so; no window that sends opens for it.
    QFETCH(QString, action);
    // Both records answer for MAC_A at the same IP on the host end's network, so no other warning
    // applies. The table shows them as one row.
    auto window =
        openWindow({cardLine("SN-A", MAC_A, "10.203.0.20"), cardLine("SN-X", MAC_A, "10.203.0.20")},
                   Networks::System);
    const CardTable t = table(window.get());
    QCOMPARE(t.rowCount(), 1);
    const CardCell ipCell = t.item(0, 2);
    // The IP cell carries the same mark as an address conflict.
    QCOMPARE(ipCell.index().data(CardListModel::MarkRole).toString(),
             QStringLiteral("address-conflict"));
    const QString sentence = QString::fromUtf8(
        "Atenção: respostas divergentes: nesta busca, o MAC %1 respondeu também como %2, IP "
        "10.203.0.20. Não se sabe qual é a placa; nada é enviado a ela.");
    // Which record the row shows depends on which answer the window kept, so the other serial is
    // derived from the one shown.
    const QString serial = t.item(0, 0).text();
    const QString other =
        serial == QLatin1String("SN-A") ? QStringLiteral("SN-X") : QStringLiteral("SN-A");
    QCOMPARE(ipCell.toolTip(), sentence.arg(MAC_A, other));
    clickCell(window.get(), 0);
    QCOMPARE(linesAfterDetails(window.get()), QStringList{sentence.arg(MAC_A, other)});

    ModalBoxWatcher boxes;
    if (action == QLatin1String("settings")) {
        QTest::mouseClick(child<QPushButton>(window.get(), "settingsButton"), Qt::LeftButton);
    } else {
        for (Qt::Key key : action == QLatin1String("mac")
                               ? QList<Qt::Key>{Qt::Key_F, Qt::Key_D, Qt::Key_R}
                               : QList<Qt::Key>{Qt::Key_A, Qt::Key_M, Qt::Key_I})
            QTest::keyClick(window.get(), key, Qt::ControlModifier);
    }
    // Exactly one box refuses the action.
    QTRY_COMPARE_WITH_TIMEOUT(boxes.boxes().size(), 1, 8000);
    QVERIFY2(boxes.boxes().first().informativeText.startsWith(
                 QString::fromUtf8("Respostas divergentes: nesta busca, mais de um registro "
                                   "respondeu pelo MAC ") +
                 MAC_A),
             qPrintable(boxes.boxes().first().informativeText));
    QVERIFY(window->settingsWindow() == nullptr || !window->settingsWindow()->isVisible());
    QVERIFY(!window->maintenanceWindow()->isVisible());
    QVERIFY(!window->macRecordingWindow()->isVisible());
    // The periodic search stays enabled after the refusal.
    QVERIFY(window->isPeriodicSearchEnabled());
    // Every frame the cards received is a discover frame, so no settings or other command went
    // out.
    for (const ReceivedFrame &frame : sim->received())
        QCOMPARE(frame.code, int(CMD_DISCOVER));
}

QTEST_MAIN(tst_mainwindow_site)
#include "tst_mainwindow_site.moc"
