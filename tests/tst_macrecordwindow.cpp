// The MAC recording window on a simulated segment: its form, the entry rule and the
// derived address, and the write that a simulated card receives.

#include "cardlink.h"
#include "loopgap.h"
#include "macrecordwindow.h"
#include "modalboxwatcher.h"
#include "serialmac.h"
#include "simulatedcards.h"
#include "uilanguage.h"

#include "warningrecorder.h"
#include "widgetchild.h"

#include <QtTest>

#include <QClipboard>
#include <QGraphicsView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

// The text SimulatedCards is given to put one card on the segment. Its serial, MAC and IP match
// cardA() below, so the window's attached record and the simulated card agree.
const QString CARD_A = QStringLiteral("serial=SN-A mac=02:5A:C3:90:00:0A ip=192.168.0.10");
const MacAddress MAC_A{0x02, 0x5A, 0xC3, 0x90, 0x00, 0x0A};
const QString MAC_A_TEXT = QStringLiteral("02:5A:C3:90:00:0A");

// Expected texts of the status label and message boxes, in the language installed by initTestCase.
const QString INVALID_TEXT = QString::fromUtf8("Número de série inválido");
const QString SUCCESS_TEXT = QString::fromUtf8(
    "Configurações executadas com sucesso,aguarde alguns segundos para convergência de rede...");
const QString FAILURE_TEXT =
    QString::fromUtf8("As configurações não puderam ser replicadas,Verifique novamente os "
                      "parâmetros e se seu dispositivo está "
                      "ligado corretamente.");
const QString NO_CARD_TEXT = QString::fromUtf8("Selecione um item válido");

// Builds the style sheet the program sets on its message boxes. For example, boxStyle("rgb(0, 128,
// 0)", 27) gives "color: rgb(0, 128, 0);" followed by 27 blanks, then the font rule. The blank
// count is a parameter because one box below uses 26.
QString boxStyle(const char *colour, int blanks) {
    return QStringLiteral("color: %1;").arg(QLatin1String(colour)) +
           QString(blanks, QLatin1Char(' ')) + QStringLiteral("font: 18pt \"MS Shell Dlg 2\";");
}

const QString GREEN_LAMP = QStringLiteral("background-color: rgb(0, 255, 0);");
const QString RED_LAMP = QStringLiteral("background-color: rgb(255, 0, 0);");

// The record a window is given for card A. parseIpv4 is dereferenced on the assumption that this
// literal parses.
CardRecord cardA() {
    CardRecord card;
    card.setSerialNumber("SN-A");
    card.setMac(MAC_A);
    card.setIp(*CardRecord::parseIpv4(QStringLiteral("192.168.0.10")));
    return card;
}

QLineEdit *entryField(QWidget *w) {
    return child<QLineEdit>(w, "serialEdit");
}
QLabel *status(QWidget *w) {
    return child<QLabel>(w, "macLabel");
}
QPushButton *okButton(QWidget *w) {
    return child<QPushButton>(w, "okButton");
}
QPushButton *lamp(QWidget *w) {
    return child<QPushButton>(w, "statusLight");
}

// Select-all then Backspace empties the field, so each key arrives into an empty entry. The
// field's maxLength of 5 then drops any sixth key, which is why "123456" ends up as "12345".
void type(QWidget *w, const QString &text) {
    entryField(w)->setFocus();
    entryField(w)->selectAll();
    QTest::keyClick(entryField(w), Qt::Key_Backspace);
    QTest::keyClicks(entryField(w), text);
}

// Replaces the entry by pasting: the way blanks, tabs and line feeds get in.
void paste(QWidget *w, const QString &text) {
    QApplication::clipboard()->setText(text);
    entryField(w)->setFocus();
    entryField(w)->selectAll();
    QTest::keySequence(entryField(w), QKeySequence::Paste);
}

// The record a write of the given serial text and MAC carries.
QByteArray writeRecord(const QByteArray &serial, const MacAddress &mac) {
    // The record starts zero-filled at CARD_RECORD_SIZE, and replace writes over exactly
    // serial.size() bytes, so the size does not change. For "74565", five bytes at SERIAL_NUMBER
    // are set and everything not written stays zero.
    QByteArray record(CARD_RECORD_SIZE, '\0');
    record.replace(recordfield::SERIAL_NUMBER, serial.size(), serial);
    // The six MAC bytes go at consecutive offsets from recordfield::MAC, in the order shown in the
    // text.
    for (int i = 0; i < 6; ++i)
        record[recordfield::MAC + i] = char(mac[std::size_t(i)]);
    record[recordfield::COMMAND] = char(CMD_WRITE_IDENTITY);
    return record;
}

QList<int> macBytes(const QString &text) {
    // Each colon-separated part is read as hexadecimal. For example, "02:5A:C3:91:23:45" gives 2,
    // 90, 195, 145, 35, 69.
    QList<int> bytes;
    for (const QString &part : text.split(QLatin1Char(':')))
        bytes << part.toInt(nullptr, 16);
    return bytes;
}

MacAddress toMac(const QString &text) {
    MacAddress mac{};
    const QList<int> bytes = macBytes(text);
    // Copies at most six bytes. Bytes a short text leaves out stay zero.
    for (int i = 0; i < 6 && i < bytes.size(); ++i)
        mac[std::size_t(i)] = std::uint8_t(bytes[i]);
    return mac;
}

// Boxes come when the check or the write has ended, from the event loop.
bool waitForBoxes(const ModalBoxWatcher &watcher, int count, int ms = 8000) {
    // Waits until at least count boxes have been seen. It returns false on timeout so QVERIFY
    // fails, and callers then check the exact count.
    return QTest::qWaitFor([&watcher, count] { return watcher.boxes().size() >= count; }, ms);
}

// How long a test watches the event loop during an exchange with a silent card.
constexpr int EXCHANGE_SPAN_MS = 2500;

} // namespace

class tst_macrecordwindow : public QObject {
    Q_OBJECT

private:
    // The link the windows are given, new for each test, and the interface the
    // attached cards answered on (their commands go out of it).
    std::unique_ptr<CardLink> link = std::make_unique<CardLink>();
    // Set by openFor and handed to setCard. One test changes it after attaching to show the write
    // still goes where the card was found.
    QString cardInterface;
    // Kept for the whole run, so the installed language stays in place.
    UiLanguage::Installed language;

private slots:
    void initTestCase();
    void cleanup();

    void form_data();
    void form();
    void windowSettings();
    void slotsAreConnectedByName();

    void entryValue_data();
    void entryValue();
    void entryRule_data();
    void entryRule();
    void setCard_data();
    void setCard();
    void setCardToNoneChangesNothing();

    void write_data();
    void write();
    void writeOutcome_data();
    void writeOutcome();
    void okWithTheInitialEntry();
    void writeWithoutCard();
    void keepsItsOwnCopy();
    void secondWriteGoesToTheNewAddress();
    void writeGoesOutWhereTheCardWasFound();
    void cancelCloses();
    void writeDoesNotBlock();
    void closedDuringWrite_data();
    void closedDuringWrite();

private:
    std::unique_ptr<MacRecordWindow> openFor(const CardRecord *card);
};

void tst_macrecordwindow::initTestCase() {
    // Debug output is muted so the exchanges do not flood the test log.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    // The texts in the program's own language for this machine's C locale.
    language = UiLanguage::install(UiLanguage::Program::Window, QLocale::c());
    // Without the simulated segment every exchange test would fail, so the suite stops at the
    // start with a hint.
    QVERIFY2(SimulatedCards::segmentAvailable(), "run through tools/segment.sh");
}

void tst_macrecordwindow::cleanup() {
    // Replaced after each test. Windows made in a test hold a reference to the link and are
    // destroyed when the test returns, which is before this runs.
    link = std::make_unique<CardLink>();
    cardInterface.clear();
}

// The order is fixed: the interface is looked up, the card is attached, and only then is the
// window shown. This leaves the entry emptied and focused, as setCard checks.
std::unique_ptr<MacRecordWindow> tst_macrecordwindow::openFor(const CardRecord *card) {
    cardInterface = SimulatedCards::hostInterface();
    auto window = std::make_unique<MacRecordWindow>(*link);
    window->setCard(card, cardInterface);
    window->show();
    return window;
}

void tst_macrecordwindow::form_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("text");

    // The banner view only has its geometry checked, since it is neither a button, label nor line
    // edit.
    QTest::newRow("bannerView") << "bannerView" << QRect(0, 0, 330, 50) << "";
    QTest::newRow("label_2") << "label_2" << QRect(40, 10, 270, 25)
                             << QString::fromUtf8("GRAVAR NÚMERO DE MAC");
    QTest::newRow("label") << "label" << QRect(10, 75, 85, 20) << "MAC ADDRESS:";
    QTest::newRow("label_4")
        << "label_4" << QRect(100, 70, 135, 31)
        << "<html><head/><body><p><span style=\" font-size:18pt; font-weight:600;\">02:5A:C3:9"
           "</span></p></body></html>";
    // The entry starts with "4827.", which is not a valid entry. okWithTheInitialEntry presses OK
    // with it.
    QTest::newRow("serialEdit") << "serialEdit" << QRect(235, 70, 91, 31) << "4827.";
    QTest::newRow("label_5") << "label_5" << QRect(10, 120, 50, 20) << "GRAVAR:";
    QTest::newRow("macLabel") << "macLabel" << QRect(70, 120, 201, 20) << "4827.B2.005300002417";
    QTest::newRow("statusLight") << "statusLight" << QRect(280, 110, 41, 41) << "";
    QTest::newRow("okButton") << "okButton" << QRect(70, 160, 75, 23) << "OK";
    QTest::newRow("cancelButton") << "cancelButton" << QRect(180, 160, 75, 23) << "Cancelar";
}

void tst_macrecordwindow::form() {
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    QFETCH(QString, text);

    MacRecordWindow window(*link);
    auto *widget = window.findChild<QWidget *>(name);
    QVERIFY(widget != nullptr);
    // Each widget must be a direct child of the window, so geometry is in window coordinates.
    QCOMPARE(widget->parentWidget(), &window);
    QCOMPARE(widget->geometry(), geometry);
    QVERIFY(widget->isEnabled());
    if (auto *button = qobject_cast<QAbstractButton *>(widget))
        QCOMPARE(button->text(), text);
    else if (auto *label = qobject_cast<QLabel *>(widget))
        QCOMPARE(label->text(), text);
    else if (auto *line = qobject_cast<QLineEdit *>(widget))
        QCOMPARE(line->text(), text);
}

void tst_macrecordwindow::windowSettings() {
    MacRecordWindow window(*link);
    QCOMPARE(window.windowTitle(), QStringLiteral("Gravar MAC"));
    QCOMPARE(window.size(), QSize(330, 196));
    QVERIFY(!window.windowIcon().isNull());
    QCOMPARE(window.metaObject()->className(), "MacRecordWindow");
    QVERIFY(!window.isRefreshPending());

    // The prefix stands directly left of the five digits.
    const QRect prefix = child<QLabel>(&window, "label_4")->geometry();
    // With the values from form_data, 100 + 135 = 235, which is the entry's x.
    QCOMPARE(prefix.x() + prefix.width(), entryField(&window)->x());
    // At most five characters and no validator: anything can be typed, and the window's own rule
    // decides validity.
    QCOMPARE(entryField(&window)->maxLength(), 5);
    QVERIFY(entryField(&window)->validator() == nullptr);
    QCOMPARE(entryField(&window)->font().pointSize(), 18);
    QVERIFY(entryField(&window)->font().bold());
    QCOMPARE(child<QLabel>(&window, "label_4")->font().pointSize(), 18);
    QCOMPARE(status(&window)->font().pointSize(), 12);
    QVERIFY(status(&window)->font().bold());
    QCOMPARE(status(&window)->styleSheet(),
             QStringLiteral("background-color: rgb(255, 255, 255);"));
    // The lamp starts red before anything valid is entered.
    QCOMPARE(lamp(&window)->styleSheet(), RED_LAMP);
    QCOMPARE(child<QLabel>(&window, "label_2")->font().pointSize(), 14);
    QCOMPARE(child<QLabel>(&window, "label_2")->styleSheet(),
             QStringLiteral("color: rgb(255, 255, 255);"));
    QCOMPARE(child<QGraphicsView>(&window, "bannerView")->styleSheet(),
             QStringLiteral("background-image: url(:/resources/bg_topo.png);"));
    QCOMPARE(child<QLabel>(&window, "label")->buddy(), entryField(&window));
    QCOMPARE(child<QLabel>(&window, "label_5")->buddy(), entryField(&window));
    QVERIFY(child<QLabel>(&window, "label")->font().bold());
    QVERIFY(child<QLabel>(&window, "label_5")->font().bold());
}

void tst_macrecordwindow::slotsAreConnectedByName() {
    WarningRecorder warnings;
    { MacRecordWindow window(*link); }
    QVERIFY2(warnings.unconnectedSlots().isEmpty(),
             qPrintable(warnings.unconnectedSlots().join(QLatin1Char('\n'))));
}

void tst_macrecordwindow::entryValue_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("value"); // -1: invalid

    // The entry is read as hexadecimal: 0x12345 = 65536 + 8192 + 768 + 64 + 5 = 74565.
    QTest::newRow("12345") << "12345" << 74565;
    QTest::newRow("abcde, lower case") << "abcde" << 703710;
    QTest::newRow("mixed case") << "aBcD9" << 703705;
    // 0xFFFFF = 1048575, the largest five-digit value.
    QTest::newRow("FFFFF, the largest") << "FFFFF" << 1048575;
    QTest::newRow("00000") << "00000" << 0;
    // Signs, prefixes, blanks, non-ASCII digits and lengths other than five are all rejected, even
    // where a general number parser would accept them.
    QTest::newRow("a sign: -1FFF") << "-1FFF" << -1;
    QTest::newRow("a plus sign") << "+1234" << -1;
    QTest::newRow("a 0x prefix") << "0x1FF" << -1;
    QTest::newRow("a leading blank") << " 1234" << -1;
    QTest::newRow("a trailing blank") << "1234 " << -1;
    QTest::newRow("a tab") << "\t1234" << -1;
    QTest::newRow("a line feed") << "1234\n" << -1;
    QTest::newRow("a letter beyond F") << "12G45" << -1;
    QTest::newRow("the dot") << "4827." << -1;
    QTest::newRow("fullwidth digits") << QString::fromUtf8("１２３４５") << -1;
    QTest::newRow("arabic-indic digits") << QString::fromUtf8("١٢٣٤٥") << -1;
    QTest::newRow("four digits") << "1234" << -1;
    QTest::newRow("six digits") << "123456" << -1;
    QTest::newRow("empty") << "" << -1;
}

void tst_macrecordwindow::entryValue() {
    QFETCH(QString, text);
    QFETCH(int, value);
    const std::optional<int> entry = SerialMac::entryValue(text);
    // A rejected entry comes back empty, and value_or maps it to the -1 the data uses.
    QCOMPARE(entry.value_or(-1), value);
}

void tst_macrecordwindow::entryRule_data() {
    QTest::addColumn<QString>("entered");
    QTest::addColumn<bool>("pasted"); // typed key by key otherwise
    QTest::addColumn<QString>("mac"); // empty: invalid

    // The five hex digits follow the fixed prefix 02:5A:C3:9. "12345" gives 02:5A:C3:9 + 1:23:45 =
    // 02:5A:C3:91:23:45.
    QTest::newRow("12345") << "12345" << false << "02:5A:C3:91:23:45";
    QTest::newRow("abcde, lower case") << "abcde" << false << "02:5A:C3:9A:BC:DE";
    QTest::newRow("FFFFF, the largest") << "FFFFF" << false << "02:5A:C3:9F:FF:FF";
    QTest::newRow("00000") << "00000" << false << "02:5A:C3:90:00:00";
    QTest::newRow("12345 pasted") << "12345" << true << "02:5A:C3:91:23:45";
    QTest::newRow("six typed, five kept") << "123456" << false << "02:5A:C3:91:23:45";
    QTest::newRow("a sign: -1FFF") << "-1FFF" << false << "";
    QTest::newRow("a plus sign") << "+1234" << false << "";
    QTest::newRow("a 0x prefix") << "0x1FF" << false << "";
    QTest::newRow("a leading blank") << " 1234" << false << "";
    // Pasting is the only way a tab reaches the field. It is kept and makes the entry invalid.
    QTest::newRow("a tab, pasted") << "\t1234" << true << "";
    QTest::newRow("a letter beyond F") << "12G45" << false << "";
    QTest::newRow("1234, four digits") << "1234" << false << "";
    QTest::newRow("4827., the dot") << "4827." << false << "";
    QTest::newRow("fullwidth digits, pasted") << QString::fromUtf8("１２３４５") << true << "";
    QTest::newRow("empty") << "" << false << "";
}

void tst_macrecordwindow::entryRule() {
    QFETCH(QString, entered);
    QFETCH(bool, pasted);
    QFETCH(QString, mac);

    const CardRecord card = cardA();
    auto window = openFor(&card);
    if (pasted)
        paste(window.get(), entered);
    else
        type(window.get(), entered);
    // Whatever was entered, the field holds at most its first five characters.
    QCOMPARE(entryField(window.get())->text(), entered.left(5));
    if (mac.isEmpty()) {
        // An invalid entry shows the red message, turns the lamp red and disables OK.
        QCOMPARE(status(window.get())->text(), INVALID_TEXT);
        QCOMPARE(status(window.get())->styleSheet(), QStringLiteral("color: red"));
        QCOMPARE(lamp(window.get())->styleSheet(), RED_LAMP);
        QVERIFY(!okButton(window.get())->isEnabled());
    } else {
        // A valid entry shows the derived address in green, turns the lamp green and enables OK.
        QCOMPARE(status(window.get())->text(), QStringLiteral("MAC: ") + mac);
        QCOMPARE(status(window.get())->styleSheet(), QStringLiteral("color: green"));
        QCOMPARE(lamp(window.get())->styleSheet(), GREEN_LAMP);
        QVERIFY(okButton(window.get())->isEnabled());
    }
}

void tst_macrecordwindow::setCard_data() {
    QTest::addColumn<QString>("before"); // the entry when the card is attached
    QTest::addColumn<QString>("shown");

    QTest::newRow("empty entry: the card's address") << ""
                                                     << "OLD MAC:  " + MAC_A_TEXT;
    QTest::newRow("filled entry: emptied, so invalid") << "12345" << INVALID_TEXT;
    QTest::newRow("the initial entry") << "4827." << INVALID_TEXT;
}

void tst_macrecordwindow::setCard() {
    QFETCH(QString, before);
    QFETCH(QString, shown);

    MacRecordWindow window(*link);
    entryField(&window)->setText(before);
    window.show();
    cardInterface = SimulatedCards::hostInterface();
    const CardRecord card = cardA();
    window.setCard(&card, cardInterface);
    // Attaching a card always empties the entry and leaves OK disabled until five valid digits are
    // typed.
    QVERIFY(entryField(&window)->text().isEmpty());
    QCOMPARE(status(&window)->text(), shown);
    QVERIFY(!okButton(&window)->isEnabled());
    // The window must be active before the focus widget can be compared.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QCOMPARE(QApplication::focusWidget(), entryField(&window));
    // The window keeps the attached card, and its MAC text reads back as card A's.
    QCOMPARE(window.attachedCard()->macText(), MAC_A_TEXT);
}

void tst_macrecordwindow::setCardToNoneChangesNothing() {
    MacRecordWindow window(*link);
    window.show();
    type(&window, QStringLiteral("abcde"));
    // cardInterface is still empty here, since openFor was not called. A null card must leave the
    // entry, status and OK exactly as they were.
    window.setCard(nullptr, cardInterface);
    QCOMPARE(entryField(&window)->text(), QStringLiteral("abcde"));
    QCOMPARE(status(&window)->text(), QStringLiteral("MAC: 02:5A:C3:9A:BC:DE"));
    QVERIFY(okButton(&window)->isEnabled());
    QVERIFY(window.attachedCard() == nullptr);
}

void tst_macrecordwindow::write_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QByteArray>("serial");
    QTest::addColumn<QString>("mac");

    // The serial written is the entry's value in decimal text, for example "12345" becomes 74565
    // and so "74565". The MAC written is the one derived from the entry.
    QTest::newRow("12345") << "12345" << QByteArray("74565") << "02:5A:C3:91:23:45";
    QTest::newRow("abcde") << "abcde" << QByteArray("703710") << "02:5A:C3:9A:BC:DE";
    QTest::newRow("FFFFF") << "FFFFF" << QByteArray("1048575") << "02:5A:C3:9F:FF:FF";
    QTest::newRow("00000") << "00000" << QByteArray("0") << "02:5A:C3:90:00:00";
}

void tst_macrecordwindow::write() {
    QFETCH(QString, typed);
    QFETCH(QByteArray, serial);
    QFETCH(QString, mac);

    SimulatedCards sim({CARD_A});
    QVERIFY2(sim.isReady(), qPrintable(sim.error()));
    const CardRecord card = cardA();
    auto window = openFor(&card);
    type(window.get(), typed);

    ModalBoxWatcher watcher;
    // Pressing OK starts the exchange. The result box arrives later from the event loop.
    QTest::mouseClick(okButton(window.get()), Qt::LeftButton);
    QVERIFY(waitForBoxes(watcher, 1));
    QCOMPARE(watcher.boxes().size(), 1);
    QCOMPARE(watcher.boxes()[0].informativeText, SUCCESS_TEXT);

    const QList<ReceivedFrame> frames = sim.received();
    // One write gives exactly one frame, carrying the write-identity command and the record built
    // by writeRecord.
    QCOMPARE(frames.size(), 1);
    QCOMPARE(frames[0].destination, MAC_A_TEXT); // the card's current address, not the new one
    QCOMPARE(frames[0].code, int(CMD_WRITE_IDENTITY));
    QCOMPARE(frames[0].payload, writeRecord(serial, toMac(mac)));
}

void tst_macrecordwindow::writeOutcome_data() {
    QTest::addColumn<QString>("card");
    QTest::addColumn<bool>("success");

    // Row names give the card's reply. Replies 3 and 7 count as success, while a refusal or
    // silence counts as failure.
    QTest::newRow("answered 3") << CARD_A << true;
    QTest::newRow("answered 7") << CARD_A + " reply=seven" << true;
    QTest::newRow("answered 4") << CARD_A + " reply=refuse" << false;
    QTest::newRow("unanswered") << CARD_A + " reply=silent" << false;
}

void tst_macrecordwindow::writeOutcome() {
    QFETCH(QString, card);
    QFETCH(bool, success);

    SimulatedCards sim({card});
    QVERIFY2(sim.isReady(), qPrintable(sim.error()));
    const CardRecord attached = cardA();
    auto window = openFor(&attached);
    // The pending flag is cleared before a success and set before a failure, so its final value
    // proves which path ran.
    window->clearRefreshPending();
    if (!success)
        window->setRefreshPending(); // a failure resets it
    type(window.get(), QStringLiteral("12345"));

    ModalBoxWatcher watcher;
    // Stays -1 unless finished is emitted. It records how many boxes existed at that moment.
    int boxesWhenFinished = -1;
    QSignalSpy finished(window.get(), &QDialog::finished);
    QSignalSpy changed(window.get(), &CardWindow::cardsMayHaveChanged);
    connect(window.get(), &QDialog::finished, &watcher,
            [&] { boxesWhenFinished = watcher.boxes().size(); });
    QTest::mouseClick(okButton(window.get()), Qt::LeftButton);
    QVERIFY(waitForBoxes(watcher, 1));

    QCOMPARE(watcher.boxes().size(), 1);
    const SeenBox box = watcher.boxes()[0];
    QCOMPARE(box.text, QStringLiteral("AVISO"));
    // A failure says why on a line of its own (the reasons have a suite of their own).
    QCOMPARE(box.informativeText.section(QLatin1Char('\n'), 0, 0),
             success ? SUCCESS_TEXT : FAILURE_TEXT);
    QCOMPARE(box.informativeText.contains(QLatin1Char('\n')), !success);
    QCOMPARE(box.styleSheet,
             success ? boxStyle("rgb(0, 128, 0)", 27) : boxStyle("rgb(255, 0, 0)", 27));
    // Only a success asks the main window to search again.
    QCOMPARE(window->isRefreshPending(), success);
    QCOMPARE(changed.count(), success ? 1 : 0); // a written card answers at its new MAC
    // Success closes the window. Failure leaves it open.
    QCOMPARE(window->isVisible(), !success);
    QCOMPARE(sim.received().size(), 1);
    if (success) {
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.first().first().toInt(), int(QDialog::Rejected));
        // 0 shows the window finished before the box appeared.
        QCOMPARE(boxesWhenFinished, 0);
    } else {
        // Everything stays for another try.
        QCOMPARE(finished.count(), 0);
        QCOMPARE(entryField(window.get())->text(), QStringLiteral("12345"));
        QCOMPARE(status(window.get())->text(), QStringLiteral("MAC: 02:5A:C3:91:23:45"));
        QCOMPARE(status(window.get())->styleSheet(), QStringLiteral("color: green"));
        QCOMPARE(lamp(window.get())->styleSheet(), GREEN_LAMP);
        QVERIFY(okButton(window.get())->isEnabled());
    }
}

void tst_macrecordwindow::okWithTheInitialEntry() {
    // Before any card is attached "OK" is enabled with the entry "4827.", which does
    // not convert.
    SimulatedCards sim({CARD_A});
    QVERIFY2(sim.isReady(), qPrintable(sim.error()));
    cardInterface = SimulatedCards::hostInterface();
    MacRecordWindow window(*link);
    window.show();
    QVERIFY(okButton(&window)->isEnabled());
    ModalBoxWatcher watcher;
    QTest::mouseClick(okButton(&window), Qt::LeftButton);
    QVERIFY(waitForBoxes(watcher, 1));
    QCOMPARE(watcher.boxes().size(), 1);
    QCOMPARE(watcher.boxes()[0].text, QStringLiteral("AVISO"));
    QCOMPARE(watcher.boxes()[0].informativeText, INVALID_TEXT);
    // This box uses 26 blanks in its style, where the others use 27.
    QCOMPARE(watcher.boxes()[0].styleSheet, boxStyle("rgb(255, 0, 0)", 26));
    QVERIFY(window.isVisible());
    // Gives any stray send time to reach the simulated card before checking that none arrived.
    QTest::qWait(300);
    QCOMPARE(sim.received().size(), 0);
}

void tst_macrecordwindow::writeWithoutCard() {
    SimulatedCards sim({CARD_A});
    QVERIFY2(sim.isReady(), qPrintable(sim.error()));
    const CardRecord card = cardA();
    auto window = openFor(&card);
    type(window.get(), QStringLiteral("12345"));
    // Detaching does not touch the entry, so OK stays enabled with a valid "12345". Pressing it
    // must report that no card is selected.
    window->setCard(nullptr, cardInterface);
    QVERIFY(okButton(window.get())->isEnabled());

    ModalBoxWatcher watcher;
    QTest::mouseClick(okButton(window.get()), Qt::LeftButton);
    QVERIFY(waitForBoxes(watcher, 1));
    QCOMPARE(watcher.boxes().size(), 1);
    QCOMPARE(watcher.boxes()[0].text, QStringLiteral("AVISO"));
    QCOMPARE(watcher.boxes()[0].informativeText, NO_CARD_TEXT);
    QCOMPARE(watcher.boxes()[0].styleSheet, boxStyle("rgb(255, 0, 0)", 27));
    QVERIFY(window->isVisible());
    QCOMPARE(entryField(window.get())->text(), QStringLiteral("12345"));
    QTest::qWait(300);
    QCOMPARE(sim.received().size(), 0);
}

void tst_macrecordwindow::keepsItsOwnCopy() {
    SimulatedCards sim({CARD_A});
    QVERIFY2(sim.isReady(), qPrintable(sim.error()));
    auto card = std::make_shared<CardRecord>(cardA());
    // The record is changed and then destroyed after being attached. The frame still goes to
    // MAC_A, so the window uses its own copy made at setCard.
    auto window = openFor(card.get());
    card->setMac({0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F});
    card.reset();
    type(window.get(), QStringLiteral("12345"));
    ModalBoxWatcher watcher;
    QTest::mouseClick(okButton(window.get()), Qt::LeftButton);
    QVERIFY(waitForBoxes(watcher, 1));
    QCOMPARE(watcher.boxes().size(), 1);
    QCOMPARE(watcher.boxes()[0].informativeText, SUCCESS_TEXT);
    QCOMPARE(sim.received().size(), 1);
    QCOMPARE(sim.received()[0].destination, MAC_A_TEXT);
}

void tst_macrecordwindow::secondWriteGoesToTheNewAddress() {
    // Shown again without a new search: the card now answers at the address written.
    SimulatedCards sim({CARD_A});
    QVERIFY2(sim.isReady(), qPrintable(sim.error()));
    const CardRecord card = cardA();
    auto window = openFor(&card);
    type(window.get(), QStringLiteral("12345"));
    ModalBoxWatcher watcher;
    QTest::mouseClick(okButton(window.get()), Qt::LeftButton);
    QVERIFY(waitForBoxes(watcher, 1));
    // The success closed the window. It is shown again with no new card attached.
    QVERIFY(!window->isVisible());
    window->show();
    type(window.get(), QStringLiteral("54321"));
    QTest::mouseClick(okButton(window.get()), Qt::LeftButton);
    QVERIFY(waitForBoxes(watcher, 2));

    QCOMPARE(watcher.boxes().size(), 2);
    QCOMPARE(watcher.boxes()[1].informativeText, SUCCESS_TEXT);
    const QList<ReceivedFrame> frames = sim.received();
    QCOMPARE(frames.size(), 2);
    // The second write goes to 02:5A:C3:91:23:45, the MAC the first write derived from "12345".
    QCOMPARE(frames[1].destination, QStringLiteral("02:5A:C3:91:23:45"));
}

void tst_macrecordwindow::writeGoesOutWhereTheCardWasFound() {
    // A later search moved the link to another interface; the card is still on the
    // one it was found on.
    SimulatedCards sim({CARD_A});
    QVERIFY2(sim.isReady(), qPrintable(sim.error()));
    const CardRecord card = cardA();
    auto window = openFor(&card);
    // Pointing the member at the loopback interface after attaching must not redirect the write.
    // The frame still reaches the simulated card.
    cardInterface = QStringLiteral("lo");
    type(window.get(), QStringLiteral("12345"));
    ModalBoxWatcher watcher;
    QTest::mouseClick(okButton(window.get()), Qt::LeftButton);
    QVERIFY(waitForBoxes(watcher, 1));
    QCOMPARE(watcher.boxes().size(), 1);
    QCOMPARE(watcher.boxes()[0].informativeText, SUCCESS_TEXT);
    QCOMPARE(sim.received().size(), 1);
}

void tst_macrecordwindow::cancelCloses() {
    const CardRecord card = cardA();
    auto window = openFor(&card);
    type(window.get(), QStringLiteral("12345"));
    // Cancel finishes the dialog as Rejected without sending anything.
    QSignalSpy finished(window.get(), &QDialog::finished);
    QTest::mouseClick(child<QPushButton>(window.get(), "cancelButton"), Qt::LeftButton);
    QVERIFY(!window->isVisible());
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.first().first().toInt(), int(QDialog::Rejected));
    // The digits stay until the next card is attached.
    QCOMPARE(entryField(window.get())->text(), QStringLiteral("12345"));
}

void tst_macrecordwindow::writeDoesNotBlock() {
    // A silent card keeps the link busy until its 3 s deadline.
    SimulatedCards sim({CARD_A + " reply=silent"});
    QVERIFY2(sim.isReady(), qPrintable(sim.error()));
    const CardRecord card = cardA();
    auto window = openFor(&card);
    type(window.get(), QStringLiteral("12345"));

    ModalBoxWatcher watcher;
    // LoopGap records the longest pause between event-loop turns, and how many turns ran, from
    // this point on.
    LoopGap gap; // from before the press (a block in its handler counts)
    QTest::mouseClick(okButton(window.get()), Qt::LeftButton);
    QVERIFY(
        QTest::qWaitFor([&sim] { return !sim.received().isEmpty(); }, 3000)); // the loop runs on
    // A second press while the write runs sends nothing.
    QTest::mouseClick(okButton(window.get()), Qt::LeftButton);
    // Most of the exchange (the card is silent: it lasts 3 s from the send).
    QTest::qWait(EXCHANGE_SPAN_MS);
    // Read before the wait for the box, so it covers the press, the second press and most of the
    // exchange.
    const qint64 longest = gap.longest();
    // Still busy and no box yet: the result is shown only when the deadline ends the exchange.
    QVERIFY(link->isBusy());
    QVERIFY(watcher.boxes().isEmpty());
    QVERIFY(waitForBoxes(watcher, 1));

    QCOMPARE(watcher.boxes()[0].informativeText,
             FAILURE_TEXT + QString::fromUtf8("\nA placa não respondeu em 3 s"));
    QVERIFY2(longest <= loopGapLimitMs(), qPrintable(QString::number(longest)));
    QVERIFY(gap.ticks() > 0);
    QTest::qWait(300);
    // A single frame proves the second press sent nothing.
    QCOMPARE(sim.received().size(), 1);
    QCOMPARE(watcher.boxes().size(), 1);
    QVERIFY(window->isVisible());
    // The failure leaves the pending flag as it started, false for a new window.
    QVERIFY(!window->isRefreshPending());
}

void tst_macrecordwindow::closedDuringWrite_data() {
    QTest::addColumn<bool>("destroy"); // the window goes, as when the program ends
    QTest::newRow("closed") << false;
    QTest::newRow("destroyed") << true;
}

void tst_macrecordwindow::closedDuringWrite() {
    QFETCH(bool, destroy);

    SimulatedCards sim({CARD_A + " reply=silent"});
    QVERIFY2(sim.isReady(), qPrintable(sim.error()));
    const CardRecord card = cardA();
    auto window = openFor(&card);
    // Cleared so that a true value after the close can only come from closing during the write.
    window->clearRefreshPending();
    type(window.get(), QStringLiteral("12345"));
    QSignalSpy finished(window.get(), &QDialog::finished);
    QSignalSpy changed(window.get(), &CardWindow::cardsMayHaveChanged);
    ModalBoxWatcher watcher;
    QTest::mouseClick(okButton(window.get()), Qt::LeftButton);
    QVERIFY(
        QTest::qWaitFor([&sim] { return !sim.received().isEmpty(); }, 3000)); // the loop runs on
    QVERIFY(link->isBusy());

    if (destroy) {
        // The window is destroyed while the link is still busy. The link is a member and outlives
        // the window.
        window.reset();
    } else {
        window->close();
        QCOMPARE(finished.count(), 1);
        // The card may have taken its new address: the main window searches again.
        QVERIFY(window->isRefreshPending());
        QCOMPARE(changed.count(), 1);
    }
    // The link ends the exchange at its deadline; no box comes for a window closed.
    QTRY_VERIFY_WITH_TIMEOUT(!link->isBusy(), 6000);
    // Gives a late result box time to appear before checking that none did.
    QTest::qWait(100);
    QCOMPARE(watcher.boxes().size(), 0);
    QCOMPARE(sim.received().size(), 1);
}

QTEST_MAIN(tst_macrecordwindow)
#include "tst_macrecordwindow.moc"
