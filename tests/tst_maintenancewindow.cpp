// The maintenance window on a simulated segment: its form, attaching a card, the IP
// field's lock, reboot and factory reset against simulated cards, and the file choice
// that starts a firmware upload.

#include "cardlink.h"
#include "firmwaretestimage.h"
#include "loopgap.h"
#include "maintenancewindow.h"
#include "modalboxwatcher.h"
#include "simulatedcards.h"
#include "uilanguage.h"

#include "warningrecorder.h"
#include "widgetchild.h"

#include <QtTest>

#include <QGraphicsView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>

namespace {

// Simulator description of the one card used throughout; its MAC and address match MAC_A and
// cardA()'s default, so a frame the window sends for the attached record reaches this card. Tests
// append " reply=..." to change how it answers.
const QString CARD_A = QStringLiteral("serial=SN-A mac=02:5A:C3:90:00:0A ip=192.168.0.10");
const MacAddress MAC_A{0x02, 0x5A, 0xC3, 0x90, 0x00, 0x0A};
// The same MAC as MAC_A, in the form the simulator reports as a received frame's destination.
const QString MAC_A_TEXT = QStringLiteral("02:5A:C3:90:00:0A");

// Compared exactly with the whole informative text of the box after a successful command.
const QString SUCCESS_TEXT = QString::fromUtf8(
    "Configurações executadas com sucesso,aguarde alguns segundos para convergência de rede...");
// Only the first line of a failure's informative text; the reason follows after a newline and is
// checked separately.
const QString FAILURE_TEXT =
    QString::fromUtf8("As configurações não puderam ser replicadas,Verifique novamente os "
                      "parâmetros e se seu dispositivo está "
                      "ligado corretamente.");
// The whole informative text when a command is pressed with no card attached.
const QString NO_CARD_TEXT = QString::fromUtf8("Selecione um item válido");
// 27 blanks between the colour and the font.
const QString GREEN_STYLE = QStringLiteral("color: rgb(0, 128, 0);") +
                            QString(27, QLatin1Char(' ')) +
                            QStringLiteral("font: 18pt \"MS Shell Dlg 2\";");
// Same layout as GREEN_STYLE, differing only in the colour; used for failures and for the no-card
// box.
const QString RED_STYLE = QStringLiteral("color: rgb(255, 0, 0);") + QString(27, QLatin1Char(' ')) +
                          QStringLiteral("font: 18pt \"MS Shell Dlg 2\";");

// Builds the record a window is attached to. An address text that does not parse gives the
// optional no value, and value_or turns that into 0.
CardRecord cardA(const QString &ip = QStringLiteral("192.168.0.10")) {
    CardRecord card;
    card.setSerialNumber("SN-A");
    card.setMac(MAC_A);
    card.setIp(CardRecord::parseIpv4(ip).value_or(0));
    return card;
}

// Looked up by object name, so renaming the field in the form breaks every test that uses it.
QLineEdit *ipField(QWidget *w) {
    return child<QLineEdit>(w, "ipEdit");
}
void clickButton(QWidget *w, const char *name) {
    // A real mouse click, so the window's own slot runs as it would for a user.
    QTest::mouseClick(child<QAbstractButton>(w, name), Qt::LeftButton);
}

// How long a test watches the event loop during an exchange with a silent card.
constexpr int EXCHANGE_SPAN_MS = 2500;

// Boxes come when the command has ended, from the event loop.
bool waitForBoxes(const ModalBoxWatcher &watcher, int count, int ms = 8000) {
    // qWaitFor keeps the event loop running until the count is reached or ms passes, and returns
    // false on timeout for the caller's QVERIFY. The test is >= so extra boxes end the wait;
    // callers then check the exact count.
    return QTest::qWaitFor([&watcher, count] { return watcher.boxes().size() >= count; }, ms);
}

// The frames with this command code that the simulator received.
int commandFrames(const SimulatedCards &sim, int code) {
    int count = 0;
    // Only full-size card frames count, so a frame of another length that happens to carry the
    // same code is not taken for a command.
    for (const ReceivedFrame &frame : sim.received())
        if (frame.length == CARD_FRAME_SIZE && frame.code == code)
            ++count;
    return count;
}

} // namespace

// Each private slot is a Qt Test function; a slot ending in _data supplies the rows for the slot
// of the same name.
class tst_maintenancewindow : public QObject {
    Q_OBJECT

private:
    // The link the windows are given, new for each test, and the interface the
    // attached cards answered on (their commands go out of it).
    std::unique_ptr<CardLink> link = std::make_unique<CardLink>();
    // Empty unless a test starts the simulator and sets it to the host interface, so tests without
    // a simulator attach cards with an empty interface.
    QString cardInterface;
    // Kept as a member so the installed texts stay in place for the whole run.
    UiLanguage::Installed language;

private slots:
    void initTestCase();
    void cleanup();

    void form_data();
    void form();
    void windowSettings();
    void slotsAreConnectedByName();

    void setCard_data();
    void setCard();
    void ipFieldToggle();
    void ipFieldValidator_data();
    void ipFieldValidator();

    void command_data();
    void command();
    void commandWithoutCard_data();
    void commandWithoutCard();
    void keepsItsOwnCopy();
    void commandGoesOutWhereTheCardWasFound();

    void fileChoice_data();
    void fileChoice();

    void commandDoesNotBlock_data();
    void commandDoesNotBlock();
    void closedDuringCommand_data();
    void closedDuringCommand();

private:
    // Holds short.bin for fileChoice; missing.bin is never written here, so choosing it gives a
    // path that cannot be opened.
    QTemporaryDir m_dir;
};

void tst_maintenancewindow::initTestCase() {
    // Turns off debug output from every logging category so that test output shows only results
    // and warnings.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    // The texts in the program's own language for this machine's C locale.
    language = UiLanguage::install(UiLanguage::Program::Window, QLocale::c());
    // A failure in initTestCase stops the whole run, so without the segment no test runs; the
    // message tells how to start it.
    QVERIFY2(SimulatedCards::segmentAvailable(), "run through tools/segment.sh");
}

// Runs after every test function. A fresh link keeps a link still busy from a silent card in one
// row from affecting the next, and clearing the interface puts back the empty default.
void tst_maintenancewindow::cleanup() {
    link = std::make_unique<CardLink>();
    cardInterface.clear();
}

// One row per widget: object name, geometry relative to the window, expected text and enabled
// state. bannerView and uploadProgress are neither buttons, labels nor line edits, so their empty
// text is never compared.
void tst_maintenancewindow::form_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("enabled");

    QTest::newRow("bannerView") << "bannerView" << QRect(0, 0, 300, 50) << "" << true;
    QTest::newRow("label_2") << "label_2" << QRect(40, 10, 220, 25)
                             << QString::fromUtf8("MODO MANUTENÇÃO") << true;
    QTest::newRow("label") << "label" << QRect(10, 60, 16, 16) << "IP" << true;
    // Before any card is set, the field shows a placeholder address and is locked.
    QTest::newRow("ipEdit") << "ipEdit" << QRect(40, 60, 95, 20) << "123.123.123.123" << false;
    QTest::newRow("unlockIpButton") << "unlockIpButton" << QRect(150, 60, 25, 19) << "..." << true;
    QTest::newRow("firmwareButton") << "firmwareButton" << QRect(10, 90, 265, 21)
                                    << "Selecionar Arquivo e Atualizar o Firmware" << true;
    QTest::newRow("uploadProgress") << "uploadProgress" << QRect(10, 120, 295, 23) << "" << true;
    QTest::newRow("rebootButton") << "rebootButton" << QRect(110, 170, 75, 23) << "REBOOT" << true;
    QTest::newRow("factoryResetButton")
        << "factoryResetButton" << QRect(190, 170, 101, 23) << "FACTORY RESET" << true;
}

void tst_maintenancewindow::form() {
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    QFETCH(QString, text);
    QFETCH(bool, enabled);

    MaintenanceWindow window(*link);
    auto *widget = window.findChild<QWidget *>(name);
    QVERIFY(widget != nullptr);
    // Each widget must sit directly on the window, so the geometry is in window coordinates.
    QCOMPARE(widget->parentWidget(), &window);
    QCOMPARE(widget->geometry(), geometry);
    QCOMPARE(widget->isEnabled(), enabled);
    // The text is read through the widget's own type; other types are checked only for geometry
    // and enabled state.
    if (auto *button = qobject_cast<QAbstractButton *>(widget))
        QCOMPARE(button->text(), text);
    else if (auto *label = qobject_cast<QLabel *>(widget))
        QCOMPARE(label->text(), text);
    else if (auto *line = qobject_cast<QLineEdit *>(widget))
        QCOMPARE(line->text(), text);
}

void tst_maintenancewindow::windowSettings() {
    MaintenanceWindow window(*link);
    QCOMPARE(window.windowTitle(), QString::fromUtf8("Modo Manutenção"));
    QCOMPARE(window.size(), QSize(300, 200));
    QVERIFY(!window.windowIcon().isNull());
    QCOMPARE(window.metaObject()->className(), "MaintenanceWindow");

    auto *title = child<QLabel>(&window, "label_2");
    QCOMPARE(title->font().pointSize(), 14);
    QVERIFY(title->font().bold());
    QCOMPARE(title->styleSheet(), QStringLiteral("color: rgb(255, 255, 255);"));
    QCOMPARE(child<QGraphicsView>(&window, "bannerView")->styleSheet(),
             QStringLiteral("background-image: url(:/resources/bg_topo.png);"));
    auto *label = child<QLabel>(&window, "label");
    QVERIFY(label->font().bold());
    // The label's buddy is the field returned by ipField, so the label's shortcut moves focus to
    // that field.
    QCOMPARE(label->buddy(), ipField(&window));
    QCOMPARE(ipField(&window)->maxLength(), 15);
    QVERIFY(ipField(&window)->validator() != nullptr);
    auto *bar = child<QProgressBar>(&window, "uploadProgress");
    QCOMPARE(bar->minimum(), 0);
    QCOMPARE(bar->maximum(), 100);
    QCOMPARE(bar->value(), 0);

    // Tab order that must hold: firmware button, then reboot, then factory reset.
    const QList<QWidget *> order{child<QWidget>(&window, "firmwareButton"),
                                 child<QWidget>(&window, "rebootButton"),
                                 child<QWidget>(&window, "factoryResetButton")};
    // For each pair, walks the focus chain from the first widget to the next one that takes tab
    // focus and expects the second; with three widgets that makes two checks.
    for (int i = 0; i + 1 < order.size(); ++i) {
        QWidget *next = order[i]->nextInFocusChain();
        while (!(next->focusPolicy() & Qt::TabFocus)) // the progress bar takes no focus
            next = next->nextInFocusChain();
        QCOMPARE(next->objectName(), order[i + 1]->objectName());
    }
}

void tst_maintenancewindow::slotsAreConnectedByName() {
    // The recorder collects warnings issued while the window is built; the braces destroy the
    // window before the list is read, and the listed slots are joined into the failure message.
    WarningRecorder warnings;
    { MaintenanceWindow window(*link); }
    QVERIFY2(warnings.unconnectedSlots().isEmpty(),
             qPrintable(warnings.unconnectedSlots().join(QLatin1Char('\n'))));
}

// Rows: whether a card is given, its address text and what the IP field must show. The last row
// passes no card, and the field still shows 0.0.0.0.
void tst_maintenancewindow::setCard_data() {
    QTest::addColumn<bool>("withCard");
    QTest::addColumn<QString>("ip");
    QTest::addColumn<QString>("shown");

    QTest::newRow("card at 192.168.0.10") << true << "192.168.0.10"
                                          << "192.168.0.10";
    QTest::newRow("card at 10.0.255.1") << true << "10.0.255.1"
                                        << "10.0.255.1";
    QTest::newRow("card without an address") << true << "0.0.0.0"
                                             << "0.0.0.0";
    QTest::newRow("no card") << false << ""
                             << "0.0.0.0";
}

void tst_maintenancewindow::setCard() {
    QFETCH(bool, withCard);
    QFETCH(QString, ip);
    QFETCH(QString, shown);

    MaintenanceWindow window(*link);
    // Set to 42 first so that the check below proves setCard puts the bar back to 0.
    child<QProgressBar>(&window, "uploadProgress")->setValue(42);
    const CardRecord card = cardA(ip);
    // Passing nullptr detaches any card; attachedCard then returns null.
    window.setCard(withCard ? &card : nullptr, cardInterface);
    QCOMPARE(ipField(&window)->text(), shown);
    QCOMPARE(child<QProgressBar>(&window, "uploadProgress")->value(), 0);
    QVERIFY(!ipField(&window)->isEnabled());
    QCOMPARE(window.attachedCard() != nullptr, withCard);
}

// Each press of unlockIpButton flips whether the field is enabled; three presses end unlocked.
void tst_maintenancewindow::ipFieldToggle() {
    MaintenanceWindow window(*link);
    const CardRecord card = cardA();
    window.setCard(&card, cardInterface);
    window.show();
    QVERIFY(!ipField(&window)->isEnabled());
    clickButton(&window, "unlockIpButton");
    QVERIFY(ipField(&window)->isEnabled());
    clickButton(&window, "unlockIpButton");
    QVERIFY(!ipField(&window)->isEnabled());
    clickButton(&window, "unlockIpButton");
    QVERIFY(ipField(&window)->isEnabled());

    // Closed and opened again for another card: the field stays unlocked.
    window.close();
    const CardRecord other = cardA(QStringLiteral("10.1.2.3"));
    // Attaching a card leaves the lock as it was but replaces the text with the new card's
    // address.
    window.setCard(&other, cardInterface);
    window.show();
    QVERIFY(ipField(&window)->isEnabled());
    QCOMPARE(ipField(&window)->text(), QStringLiteral("10.1.2.3"));
    // This press locks the field again; attaching no card then leaves it locked.
    clickButton(&window, "unlockIpButton");
    window.setCard(nullptr, cardInterface);
    QVERIFY(!ipField(&window)->isEnabled());
}

void tst_maintenancewindow::ipFieldValidator_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("kept");

    QTest::newRow("a whole address") << "10.203.0.2"
                                     << "10.203.0.2";
    QTest::newRow("leading zeros") << "010.001.000.001"
                                   << "010.001.000.001";
    QTest::newRow("300 is refused") << "300.1.1.1"
                                    << "30.1.1.1";
    QTest::newRow("letters are refused") << "1a.2"
                                         << "1.2";
    QTest::newRow("a fifth number is refused") << "1.2.3.4.5"
                                               << "1.2.3.45";
    QTest::newRow("blanks are refused") << " 1.2"
                                        << "1.2";
}

void tst_maintenancewindow::ipFieldValidator() {
    QFETCH(QString, typed);
    QFETCH(QString, kept);

    MaintenanceWindow window(*link);
    window.setCard(nullptr, cardInterface);
    window.show();
    clickButton(&window, "unlockIpButton");
    QLineEdit *ip = ipField(&window);
    ip->setFocus();
    ip->selectAll();
    // Backspace over the selection must give an empty text, which shows the validator accepts an
    // empty field while typing.
    QTest::keyClick(ip, Qt::Key_Backspace);
    QVERIFY(ip->text().isEmpty()); // 0.0.0.0 can be replaced once the field is unlocked
    QTest::keyClicks(ip, typed);
    QCOMPARE(ip->text(), kept);
}

// Rows: card description, button, command code expected in the frame, whether the box reports
// success, and whether the IP field is edited first. The row names give what the card answers.
void tst_maintenancewindow::command_data() {
    QTest::addColumn<QString>("card");
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("success");
    QTest::addColumn<bool>("editIp");

    QTest::newRow("reboot answered 3")
        << CARD_A << "rebootButton" << int(CMD_REBOOT) << true << false;
    QTest::newRow("reboot answered 4") << CARD_A + " reply=refuse"
                                       << "rebootButton" << int(CMD_REBOOT) << false << false;
    QTest::newRow("reboot answered 7") << CARD_A + " reply=seven"
                                       << "rebootButton" << int(CMD_REBOOT) << true << false;
    QTest::newRow("reboot unanswered") << CARD_A + " reply=silent"
                                       << "rebootButton" << int(CMD_REBOOT) << false << false;
    QTest::newRow("factory reset answered 7")
        << CARD_A << "factoryResetButton" << int(CMD_FACTORY_RESET) << true << false;
    QTest::newRow("factory reset answered 4")
        << CARD_A + " reply=refuse"
        << "factoryResetButton" << int(CMD_FACTORY_RESET) << false << false;
    QTest::newRow("an edited IP field does not redirect a reboot")
        << CARD_A << "rebootButton" << int(CMD_REBOOT) << true << true;
    QTest::newRow("an edited IP field does not redirect a factory reset")
        << CARD_A << "factoryResetButton" << int(CMD_FACTORY_RESET) << true << true;
}

void tst_maintenancewindow::command() {
    QFETCH(QString, card);
    QFETCH(QString, button);
    QFETCH(int, code);
    QFETCH(bool, success);
    QFETCH(bool, editIp);

    // The simulator answers only for the descriptions given; if it cannot start, error() says why.
    SimulatedCards sim({card});
    QVERIFY2(sim.isReady(), qPrintable(sim.error()));
    // Interface the attached card is taken to be on; the window sends its command out of it.
    cardInterface = SimulatedCards::hostInterface();

    MaintenanceWindow window(*link);
    const CardRecord attached = cardA();
    window.setCard(&attached, cardInterface);
    window.show();
    // Editing the field must not change the frame. The destination and payload checks below stay
    // the same for these rows.
    if (editIp) {
        clickButton(&window, "unlockIpButton");
        ipField(&window)->selectAll();
        QTest::keyClicks(ipField(&window), QStringLiteral("10.203.0.2"));
        QCOMPARE(ipField(&window)->text(), QStringLiteral("10.203.0.2"));
    }

    ModalBoxWatcher watcher;
    // Stays -1 unless finished is emitted, so a window that never closes shows up as a mismatch.
    int boxesWhenFinished = -1;
    QSignalSpy finished(&window, &QDialog::finished);
    QSignalSpy changed(&window, &CardWindow::cardsMayHaveChanged);
    // The watcher is the connection's context, so the connection goes away with the watcher.
    connect(&window, &QDialog::finished, &watcher,
            [&] { boxesWhenFinished = watcher.boxes().size(); });
    QTest::mouseClick(child<QPushButton>(&window, qPrintable(button)), Qt::LeftButton);
    // The box comes from the event loop after the command ends, so the test waits for it instead
    // of checking right after the click.
    QVERIFY(waitForBoxes(watcher, 1));
    // A reboot or a factory reset asks for no new search of its own.
    QCOMPARE(changed.count(), 0);

    QCOMPARE(watcher.boxes().size(), 1);
    const SeenBox box = watcher.boxes().first();
    QCOMPARE(box.text, QStringLiteral("AVISO"));
    // A failure says why on a line of its own (the reasons have a suite of their own).
    QCOMPARE(box.informativeText.section(QLatin1Char('\n'), 0, 0),
             success ? SUCCESS_TEXT : FAILURE_TEXT);
    // A newline appears only when a reason line follows, so only on failure.
    QCOMPARE(box.informativeText.contains(QLatin1Char('\n')), !success);
    QCOMPARE(box.styleSheet, success ? GREEN_STYLE : RED_STYLE);
    // Success closes the window; a failure leaves it open so the user can try again.
    QCOMPARE(window.isVisible(), !success);
    if (success) {
        // Closed before the box was shown, with the rejected result.
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.first().first().toInt(), int(QDialog::Rejected));
        QCOMPARE(boxesWhenFinished, 0);
    } else {
        QCOMPARE(finished.count(), 0);
    }

    const QList<ReceivedFrame> frames = sim.received();
    // One frame in every row, so a refused or silent card gets no second send.
    QCOMPARE(frames.size(), 1);
    QCOMPARE(frames[0].length, CARD_FRAME_SIZE);
    QCOMPARE(frames[0].destination, MAC_A_TEXT);
    QCOMPARE(frames[0].code, code);
    // The payload is a record-sized block of zeros with only the command byte set, so none of the
    // attached record's serial, MAC or address is copied into it.
    QByteArray expected(CARD_RECORD_SIZE, '\0');
    expected[recordfield::COMMAND] = char(code);
    QCOMPARE(frames[0].payload, expected);
}

void tst_maintenancewindow::commandWithoutCard_data() {
    QTest::addColumn<QString>("button");
    QTest::newRow("reboot") << "rebootButton";
    QTest::newRow("factory reset") << "factoryResetButton";
}

void tst_maintenancewindow::commandWithoutCard() {
    QFETCH(QString, button);

    // The card is present and would answer, so any frame sent here would be seen.
    SimulatedCards sim({CARD_A});
    QVERIFY2(sim.isReady(), qPrintable(sim.error()));
    cardInterface = SimulatedCards::hostInterface();

    MaintenanceWindow window(*link);
    const CardRecord attached = cardA();
    window.setCard(&attached, cardInterface);
    // Detaching after attaching proves setCard(nullptr) drops the earlier record.
    window.setCard(nullptr, cardInterface); // a card attached before does not linger
    window.show();
    ModalBoxWatcher watcher;
    QTest::mouseClick(child<QPushButton>(&window, qPrintable(button)), Qt::LeftButton);
    QVERIFY(waitForBoxes(watcher, 1));

    QCOMPARE(watcher.boxes().size(), 1);
    QCOMPARE(watcher.boxes()[0].text, QStringLiteral("AVISO"));
    QCOMPARE(watcher.boxes()[0].informativeText, NO_CARD_TEXT);
    QCOMPARE(watcher.boxes()[0].styleSheet, RED_STYLE);
    QVERIFY(window.isVisible());
    // Gives a late frame time to reach the simulator before the test checks that nothing was sent.
    QTest::qWait(300);
    QCOMPARE(sim.received().size(), 0);
}

void tst_maintenancewindow::keepsItsOwnCopy() {
    SimulatedCards sim({CARD_A});
    QVERIFY2(sim.isReady(), qPrintable(sim.error()));
    cardInterface = SimulatedCards::hostInterface();

    MaintenanceWindow window(*link);
    // The shared pointer is the record's only owner, so reset destroys it.
    auto card = std::make_shared<CardRecord>(cardA());
    window.setCard(card.get(), cardInterface);
    // The main window's record changes and goes away, as after a new search.
    card->setMac({0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F});
    card.reset();
    window.show();
    ModalBoxWatcher watcher;
    clickButton(&window, "rebootButton");
    QVERIFY(waitForBoxes(watcher, 1));
    QCOMPARE(watcher.boxes().size(), 1);
    QCOMPARE(watcher.boxes()[0].informativeText, SUCCESS_TEXT);
    QCOMPARE(sim.received().size(), 1);
    QCOMPARE(sim.received()[0].destination, MAC_A_TEXT);
}

void tst_maintenancewindow::commandGoesOutWhereTheCardWasFound() {
    // A later search moved the link to another interface; the card is still on the
    // one it was found on.
    SimulatedCards sim({CARD_A});
    QVERIFY2(sim.isReady(), qPrintable(sim.error()));
    cardInterface = SimulatedCards::hostInterface();
    MaintenanceWindow window(*link);
    const CardRecord attached = cardA();
    window.setCard(&attached, cardInterface);
    // Only the test's variable changes; the frame still reaching the card shows that the window
    // kept the interface it was given.
    cardInterface = QStringLiteral("lo");
    window.show();
    ModalBoxWatcher watcher;
    clickButton(&window, "rebootButton");
    QVERIFY(waitForBoxes(watcher, 1));
    QCOMPARE(watcher.boxes().size(), 1);
    QCOMPARE(watcher.boxes()[0].informativeText, SUCCESS_TEXT);
    QCOMPARE(sim.received().size(), 1);
}

// Rows: file name inside m_dir, expected box text and whether reboot and factory reset are enabled
// afterwards. A cancelled choice leaves the buttons enabled; a chosen file disables them in both
// other rows, with or without a box.
void tst_maintenancewindow::fileChoice_data() {
    QTest::addColumn<QString>("chosen");  // empty: the dialog is cancelled
    QTest::addColumn<QString>("message"); // empty: no box
    QTest::addColumn<bool>("buttonsEnabled");

    QTest::newRow("cancelled") << ""
                               << "" << true;
    QTest::newRow("a file that cannot be opened") << "missing.bin"
                                                  << "" << false;
    QTest::newRow("a file that fails the header check") << "short.bin"
                                                        << "Arquivo de firmware invalido" << false;
}

void tst_maintenancewindow::fileChoice() {
    QFETCH(QString, chosen);
    QFETCH(QString, message);
    QFETCH(bool, buttonsEnabled);

    // Writes a short test image; per the row name it fails the header check.
    QVERIFY(FirmwareTestImage::write(m_dir.filePath(QStringLiteral("short.bin")),
                                     QByteArray("\x96\x14\x00\x00", 4)));
    // An empty QString returned from the provider stands for a cancelled dialog.
    const QString path = chosen.isEmpty() ? QString() : m_dir.filePath(chosen);

    MaintenanceWindow window(*link);
    const CardRecord attached = cardA();
    window.setCard(&attached, cardInterface);
    window.show();
    // Set to 7 to show that a cancelled or failed choice leaves the bar alone.
    child<QProgressBar>(&window, "uploadProgress")->setValue(7);
    QList<QStringList> asked;
    QWidget *askedParent = nullptr;
    // Replaces the file dialog. The provider records its parent, caption and filter, then returns
    // the row's path.
    window.setFileNameProvider([&](QWidget *parent, const QString &caption, const QString &filter) {
        askedParent = parent;
        asked << QStringList{caption, filter};
        return path;
    });
    ModalBoxWatcher watcher;
    // The upload object's finished signal marks the end of the run that checks the file.
    QSignalSpy uploadEnded(window.firmwareUpload(), &FirmwareUpload::finished);
    clickButton(&window, "firmwareButton");
    // A cancel starts no upload, so there is nothing to wait for.
    if (!chosen.isEmpty()) {
        // The file's check runs with the upload, away from the window's thread.
        QVERIFY(uploadEnded.wait(5000));
        if (!message.isEmpty())
            QVERIFY(waitForBoxes(watcher, 1));
    }

    const QStringList expected{QStringLiteral("Abrir Arquivo"),
                               QStringLiteral("Arquivo de Firmware (*.bin)")};
    // Asked exactly once, with this caption and filter.
    QCOMPARE(asked, QList<QStringList>{expected});
    QCOMPARE(askedParent, &window);
    QCOMPARE(watcher.boxes().size(), message.isEmpty() ? 0 : 1);
    if (!message.isEmpty()) {
        // This box has its own title and no style sheet, unlike the command boxes.
        QCOMPARE(watcher.boxes()[0].text, QStringLiteral("VARNEL SNMP Utility"));
        QCOMPARE(watcher.boxes()[0].informativeText, message);
        QCOMPARE(watcher.boxes()[0].styleSheet, QString());
    }
    QCOMPARE(child<QPushButton>(&window, "rebootButton")->isEnabled(), buttonsEnabled);
    QCOMPARE(child<QPushButton>(&window, "factoryResetButton")->isEnabled(), buttonsEnabled);
    QCOMPARE(child<QProgressBar>(&window, "uploadProgress")->value(), 7);
    QVERIFY(window.isVisible());

    // The state carries over to the next opening.
    window.close();
    // Attaching again and reopening does not re-enable the buttons.
    window.setCard(&attached, cardInterface);
    window.show();
    QCOMPARE(child<QPushButton>(&window, "rebootButton")->isEnabled(), buttonsEnabled);
    QCOMPARE(child<QPushButton>(&window, "factoryResetButton")->isEnabled(), buttonsEnabled);
}

void tst_maintenancewindow::commandDoesNotBlock_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("code");
    QTest::newRow("reboot") << "rebootButton" << int(CMD_REBOOT);
    QTest::newRow("factory reset") << "factoryResetButton" << int(CMD_FACTORY_RESET);
}

void tst_maintenancewindow::commandDoesNotBlock() {
    QFETCH(QString, button);
    QFETCH(int, code);

    // A silent card keeps the link busy for the whole exchange, so the presses below land while
    // the command runs.
    SimulatedCards sim({CARD_A + " reply=silent"});
    QVERIFY2(sim.isReady(), qPrintable(sim.error()));
    MaintenanceWindow window(*link);
    const CardRecord attached = cardA();
    window.setCard(&attached, SimulatedCards::hostInterface());
    window.show();
    // Waits until the window is shown on screen so the clicks reach it.
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    ModalBoxWatcher watcher;
    // The gap meter starts before the press, so a long block inside the click handler is counted
    // too.
    LoopGap gap; // from before the press (a block in its handler counts)
    clickButton(&window, qPrintable(button));
    QVERIFY(
        QTest::qWaitFor([&sim] { return !sim.received().isEmpty(); }, 3000)); // the loop runs on
    // Presses while the command runs send nothing: neither the same nor the other one.
    clickButton(&window, qPrintable(button));
    clickButton(&window, "rebootButton");
    clickButton(&window, "factoryResetButton");
    // Most of the exchange (the card is silent: it lasts 3 s from the send).
    QTest::qWait(EXCHANGE_SPAN_MS);
    // Read before waiting for the box, so the longest stall covers the span from the press through
    // most of the exchange.
    const qint64 longest = gap.longest();
    // Still busy and no box yet at 2.5 s, so the command has not been given up early.
    QVERIFY(link->isBusy());
    QVERIFY(watcher.boxes().isEmpty());
    QVERIFY(waitForBoxes(watcher, 1));

    // The reason line for a silent card follows the failure text after the newline.
    QCOMPARE(watcher.boxes()[0].informativeText,
             FAILURE_TEXT + QString::fromUtf8("\nA placa não respondeu em 3 s"));
    QVERIFY2(longest <= loopGapLimitMs(), qPrintable(QString::number(longest)));
    // At least one tick shows that the meter ran, so a longest of 0 cannot pass unmeasured.
    QVERIFY(gap.ticks() > 0);
    QTest::qWait(300);
    // After a short wait there is still one frame in total and one command frame, so none of the
    // three presses during the exchange sent anything.
    QCOMPARE(sim.received().size(), 1);
    QCOMPARE(commandFrames(sim, code), 1);
    QCOMPARE(watcher.boxes().size(), 1);
    QVERIFY(window.isVisible());
}

void tst_maintenancewindow::closedDuringCommand_data() {
    QTest::addColumn<bool>("destroy"); // the window goes, as when the program ends
    QTest::newRow("closed") << false;
    QTest::newRow("destroyed") << true;
}

void tst_maintenancewindow::closedDuringCommand() {
    QFETCH(bool, destroy);

    SimulatedCards sim({CARD_A + " reply=silent"});
    QVERIFY2(sim.isReady(), qPrintable(sim.error()));
    // Held in a unique_ptr so that the test can destroy the window in the middle of the exchange.
    auto window = std::make_unique<MaintenanceWindow>(*link);
    const CardRecord attached = cardA();
    window->setCard(&attached, SimulatedCards::hostInterface());
    window->show();
    ModalBoxWatcher watcher;
    clickButton(window.get(), "rebootButton");
    QVERIFY(
        QTest::qWaitFor([&sim] { return !sim.received().isEmpty(); }, 3000)); // the loop runs on
    QVERIFY(link->isBusy());

    if (destroy)
        window.reset();
    else
        window->close();
    // The link ends the exchange at its deadline; no box comes for a window closed.
    QTRY_VERIFY_WITH_TIMEOUT(!link->isBusy(), 6000);
    // A short wait so that a box queued at the deadline would have appeared.
    QTest::qWait(100);
    QCOMPARE(watcher.boxes().size(), 0);
    QCOMPARE(sim.received().size(), 1);
    if (!destroy) {
        // Opened again, the window sends again.
        window->show();
        clickButton(window.get(), "factoryResetButton");
        QVERIFY(waitForBoxes(watcher, 1));
        QCOMPARE(commandFrames(sim, CMD_FACTORY_RESET), 1);
    }
}

// QTEST_MAIN creates the application object and runs every test slot. The moc include is needed
// because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(tst_maintenancewindow)
#include "tst_maintenancewindow.moc"
