// "Aplicar" in the network settings dialog, end to end on a simulated segment: the
// checks that stop it, the record that arrives at the card byte for byte, the card's
// answers, and what the dialog does after each. Runs inside the host namespace of
// tools/segment.sh; every test starts the simulated cards it needs.

#include "cardlink.h"
#include "loopgap.h"
#include "settingsdialog.h"
#include "simulatedcards.h"
#include "uilanguage.h"
#include "widgetchild.h"

#include <QtTest>

#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMovie>
#include <QPushButton>
#include <QRadioButton>

#include <chrono>
#include <functional>

namespace {

// MAC_A_TEXT and MAC_A name the same card, as text for comparing frame destinations and as bytes
// for building records; both match the mac in CARD_A.
const QString MAC_A_TEXT = QStringLiteral("02:5A:C3:90:00:0A");
const MacAddress MAC_A{0x02, 0x5A, 0xC3, 0x90, 0x00, 0x0A};
// Each string describes one simulated card to SimulatedCards; tests append more keys, such as
// reply=, delay_ms= or dhcp=off, to change how that card answers.
const QString CARD_A =
    QStringLiteral("serial=SN-A mac=02:5A:C3:90:00:0A ip=192.168.0.10 mask=255.255.255.0 "
                   "gateway=192.168.0.1");
// CARD_B differs from CARD_A only in serial, last mac octet and ip. It is used where a search has
// to list two cards.
const QString CARD_B =
    QStringLiteral("serial=SN-B mac=02:5A:C3:90:00:0B ip=192.168.0.11 mask=255.255.255.0 "
                   "gateway=192.168.0.1");

// The title every box carries, compared with QMessageBox::text(). The message that varies from
// case to case is in informativeText.
const QString BOX_TEXT = QStringLiteral("VARNEL Zored Idevuva");
// The expected informativeText strings are compared exactly, spacing and accents included, so any
// change to a text in the dialog breaks these comparisons.
const QString BLANK_ADDRESS =
    QString::fromUtf8("IP, máscara de rede e gateway não podem ficar em branco");
const QString INVALID_ADDRESS = QStringLiteral("Endereços IP inválidos, verifique os campos");
const QString BLANK_CREDENTIALS =
    QString::fromUtf8("Campos de autenticação não podem ficar em branco");
const QString PASSWORDS_DIFFER = QStringLiteral("As duas senhas nao sao iguais");
const QString SUCCESS = QString::fromUtf8(
    "Configurações executadas com sucesso,aguarde alguns segundos para convergência de rede...");
const QString FAILURE = QString::fromUtf8("As configurações não puderam ser replicadas,Verifique "
                                          "novamente os parâmetros e se seu dispositivo "
                                          "estáligado corretamente.");
// NO_CARD comes before any form check: the faulty-form row of noAttachedCardSendsNothing expects
// it and not BLANK_ADDRESS.
const QString NO_CARD = QString::fromUtf8("Selecione um item válido");
// The reason line under the failure text.
const QString REFUSED_REASON =
    QString::fromUtf8("\nA placa recusou o comando (código de resposta 4)");
// This 3 s deadline is what cardAnswers and commandDoesNotBlock time against.
const QString SILENT_REASON = QString::fromUtf8("\nA placa não respondeu em 3 s");

QLineEdit *edit(QWidget *w, const char *name) {
    return child<QLineEdit>(w, name);
}
QRadioButton *radio(QWidget *w, const char *name) {
    return child<QRadioButton>(w, name);
}

// One message box the dialog showed, and the dialog's state while it was up.
struct Box {
    // text and informativeText are copied out because the box is gone once it has been answered.
    QString text;
    QString informativeText;
    Qt::WindowFlags flags;
    QWidget *parent = nullptr;
    Qt::WindowModality modality = Qt::NonModal;
    QMessageBox::StandardButtons buttons;
    // The dialog's state is captured while the box is still up. This lets a test tell whether the
    // dialog closed or marked itself before or after showing the box.
    bool dialogVisible = false;
    bool refreshPendingThen = false;
    bool spinnerShown = false; // visible, with the animation running
};

// Answers the dialog's modal boxes with OK, recording each.
class BoxAnswerer : public QObject {
public:
    // A modal box runs its own nested event loop, so test code after the click cannot see it. A 10
    // ms timer keeps firing inside that nested loop and finds the box.
    explicit BoxAnswerer(SettingsDialog *dialog) : m_dialog(dialog) {
        connect(&m_timer, &QTimer::timeout, this, &BoxAnswerer::poll);
        m_timer.start(10);
    }
    // The boxes in the order they were seen, one entry per box.
    QList<Box> boxes;

    // The box comes when the check or the command has ended, from the event loop.
    bool waitForBoxes(int count, int ms = 8000) {
        // qWaitFor keeps the event loop turning, so the timer, the dialog and the link all make
        // progress. It returns false at timeout, and QVERIFY reports that.
        return QTest::qWaitFor([this, count] { return boxes.size() >= count; }, ms);
    }

private:
    void poll() {
        // Only a QMessageBox that is the active modal widget counts. Any other modal widget casts
        // to null and is skipped.
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        // A box that is not shown yet is picked up on a later tick.
        if (box == nullptr || !box->isVisible())
            return;
        Box seen;
        seen.text = box->text();
        seen.informativeText = box->informativeText();
        seen.flags = box->windowFlags();
        seen.parent = box->parentWidget();
        seen.modality = box->windowModality();
        seen.buttons = box->standardButtons();
        // These are read before the click below, so they describe the moment the box was on
        // screen.
        seen.dialogVisible = m_dialog->isVisible();
        seen.refreshPendingThen = m_dialog->isRefreshPending();
        const QLabel *spinner = m_dialog->findChild<QLabel *>(QStringLiteral("spinnerLabel"));
        // Counts as shown only if the label is visible relative to the dialog, has a movie, and
        // that movie is running.
        seen.spinnerShown = spinner->isVisibleTo(m_dialog) && spinner->movie() != nullptr &&
                            spinner->movie()->state() == QMovie::Running;
        boxes << seen;
        // Closing the box means it is no longer the active modal widget, so the next poll cannot
        // record it a second time. A box without an OK button is ended with done(0).
        box->button(QMessageBox::Ok) != nullptr ? box->button(QMessageBox::Ok)->click()
                                                : box->done(0);
    }

    SettingsDialog *m_dialog;
    QTimer m_timer;
};

// What the user puts in the form before pressing "Aplicar".
struct FormInput {
    // true selects dhcpOffRadio in fill; false selects dhcpOnRadio.
    bool staticAddressing = true;
    QString ip, mask, gateway;
    bool protect = false;
    QString user, password, repeat;
};

// Types into a field as a user does: the validator decides what stays.
void type(QLineEdit *field, const QString &keys) {
    // Clearing first stops the loaded settings from prefixing the typed keys. keyClicks sends real
    // key events, so the field's own limits can refuse characters, and the accented-letter rows
    // depend on that.
    field->clear();
    QTest::keyClicks(field, keys);
}

void choose(SettingsDialog &dialog, const char *name) {
    // A real click makes the radio's toggle handlers run as they would for a user.
    QTest::mouseClick(radio(&dialog, name), Qt::LeftButton);
}

void fill(SettingsDialog &dialog, const FormInput &input) {
    // Each group is opened for typing, filled, then set to the user's choice.
    choose(dialog, "dhcpOffRadio");
    type(edit(&dialog, "ipEdit"), input.ip);
    type(edit(&dialog, "maskEdit"), input.mask);
    type(edit(&dialog, "gatewayEdit"), input.gateway);
    // The final choice may disable the fields again, but their text stays. The DHCP and
    // protection-off rows check that such leftover text is not sent.
    choose(dialog, input.staticAddressing ? "dhcpOffRadio" : "dhcpOnRadio");

    choose(dialog, "protectionOnRadio");
    type(edit(&dialog, "userEdit"), input.user);
    type(edit(&dialog, "passwordEdit"), input.password);
    type(edit(&dialog, "passwordRepeatEdit"), input.repeat);
    choose(dialog, input.protect ? "protectionOnRadio" : "protectionOffRadio");
}

CardRecord cardRecord(const MacAddress &mac) {
    CardRecord card;
    card.setMac(mac);
    card.setIp(0xC0A8000A);
    card.setMask(0xFFFFFF00);
    card.setGateway(0xC0A80001);
    card.setDhcpDisabled(true);
    return card;
}

// The network-settings frames the simulator received.
QList<ReceivedFrame> settingsFrames(const SimulatedCards &sim) {
    // Only frames of the settings size with the settings command are kept. Other traffic on the
    // segment is ignored.
    QList<ReceivedFrame> frames;
    for (const ReceivedFrame &frame : sim.received())
        if (frame.length == CARD_FRAME_SIZE && frame.code == CMD_SET_NETWORK)
            frames << frame;
    return frames;
}

// Waits until the simulator's log holds `count` settings frames, or a while.
QList<ReceivedFrame> waitSettingsFrames(const SimulatedCards &sim, int count) {
    // Polls every 20 ms for up to 3000 ms and then returns whatever it has. Callers compare the
    // size, so a missing frame and an extra frame both show up.
    QElapsedTimer timer;
    timer.start();
    QList<ReceivedFrame> frames = settingsFrames(sim);
    while (frames.size() < count && timer.elapsed() < 3000) {
        QTest::qWait(20);
        frames = settingsFrames(sim);
    }
    return frames;
}

QByteArray hex(const char *text) {
    return QByteArray::fromHex(text);
}

QByteArray expectedRecord(const QByteArray &ip, const QByteArray &mask, const QByteArray &gateway,
                          int dhcpDisabled, const QByteArray &user, const QByteArray &password,
                          int passwordProtected) {
    // The record starts all zero, so every byte a case does not write, including text bytes past
    // the given user or password, must arrive as zero.
    QByteArray record(CARD_RECORD_SIZE, '\0');
    // ip, mask and gateway are given as the 4 bytes in wire order. Replacing 4 bytes with 4 bytes
    // keeps the size.
    record.replace(recordfield::IP, 4, ip);
    record.replace(recordfield::MASK, 4, mask);
    record.replace(recordfield::GATEWAY, 4, gateway);
    record[recordfield::DHCP_DISABLED] = char(dhcpDisabled);
    // User and password replace exactly their own length. A 12-byte text fills its field, and the
    // bytes after it stay zero.
    record.replace(recordfield::USER, user.size(), user);
    record.replace(recordfield::PASSWORD, password.size(), password);
    record[recordfield::PASSWORD_PROTECTED] = char(passwordProtected);
    record[recordfield::COMMAND] = char(CMD_SET_NETWORK);
    return record;
}

// Joins the informative texts with " | ", so a comparison against one message fails showing every
// box if more than one came.
QString describe(const QList<Box> &boxes) {
    QStringList texts;
    for (const Box &box : boxes)
        texts << box.informativeText;
    return texts.join(QStringLiteral(" | "));
}

// How long a test watches the event loop during an exchange with a silent card.
constexpr int EXCHANGE_SPAN_MS = 2500;

} // namespace

// Needed so FormInput can be a column in the data tables and be fetched with QFETCH.
Q_DECLARE_METATYPE(FormInput)

#define START_CARDS(name, lines)                                                                   \
    SimulatedCards name(lines);                                                                    \
    QVERIFY2(name.isReady(), qPrintable(name.error()))

class tst_settingsdialog_apply : public QObject {
    Q_OBJECT

private:
    // The link the windows are given, new for each test, and the interface the
    // attached cards answered on (their commands go out of it).
    std::unique_ptr<CardLink> link = std::make_unique<CardLink>();
    // Empty until useSegment runs; passed to setCard as the interface the card was found on.
    QString cardInterface;
    UiLanguage::Installed language;

    // The link on the segment's host interface only; the cards answer on it.
    void useSegment() {
        // The host side of the simulated segment, where the cards answer.
        const QString host = SimulatedCards::hostInterface();
        link = std::make_unique<CardLink>(QString(), CardLink::SearchScope::only(host));
        cardInterface = host;
    }

private slots:
    void initTestCase();
    void cleanup();

    void checksStopBeforeSending_data();
    void checksStopBeforeSending();
    void noAttachedCardSendsNothing_data();
    void noAttachedCardSendsNothing();

    void recordArrivesByteForByte_data();
    void recordArrivesByteForByte();
    void successThenSearchFindsNewSettings();
    void cardAnswers_data();
    void cardAnswers();

    void attachedCopyOutlivesSearch();
    void commandLeavesOnTheCardsInterface();

    void commandDoesNotBlock();
    void closedDuringCommand_data();
    void closedDuringCommand();
};

void tst_settingsdialog_apply::initTestCase() {
    // Keeps debug output from the code under test out of the test log.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    // The texts in the program's own language for this machine's C locale.
    language = UiLanguage::install(UiLanguage::Program::Window, QLocale::c());
    // Every test needs the simulated segment, so the whole run stops here outside it.
    QVERIFY2(SimulatedCards::segmentAvailable(), "run through tools/segment.sh");
}

void tst_settingsdialog_apply::cleanup() {
    // Each test gets a fresh unscoped link and no card interface, so a scope set in one test
    // cannot reach the next.
    link = std::make_unique<CardLink>();
    cardInterface.clear();
}

void tst_settingsdialog_apply::checksStopBeforeSending_data() {
    QTest::addColumn<FormInput>("input");
    QTest::addColumn<QString>("message");

    const QString ip = QStringLiteral("192.168.0.20");
    const QString mask = QStringLiteral("255.255.255.0");
    const QString gw = QStringLiteral("192.168.0.1");
    // A form that passes every check: static addressing, protection on, matching passwords. Each
    // row below changes only what it names.
    const FormInput good{true, ip, mask, gw, true, "admin", "secret", "secret"};
    auto with = [good](std::function<void(FormInput &)> change) {
        FormInput input = good;
        change(input);
        return input;
    };

    QTest::newRow("empty IP") << with([](FormInput &f) { f.ip.clear(); }) << BLANK_ADDRESS;
    QTest::newRow("empty mask") << with([](FormInput &f) { f.mask.clear(); }) << BLANK_ADDRESS;
    QTest::newRow("empty gateway")
        << with([](FormInput &f) { f.gateway.clear(); }) << BLANK_ADDRESS;
    // An invalid IP together with a blank mask gives BLANK_ADDRESS, so the blank check runs before
    // the address check.
    QTest::newRow("1.2.3 with an empty mask reports the empty field") << with([](FormInput &f) {
        f.ip = "1.2.3";
        f.mask.clear();
    }) << BLANK_ADDRESS;
    QTest::newRow("1.2.3. with an empty mask reports the empty field") << with([](FormInput &f) {
        f.ip = "1.2.3.";
        f.mask.clear();
    }) << BLANK_ADDRESS;
    QTest::newRow("incomplete IP 192.168.")
        << with([](FormInput &f) { f.ip = "192.168."; }) << INVALID_ADDRESS;
    QTest::newRow("incomplete mask 1.2.3")
        << with([](FormInput &f) { f.mask = "1.2.3"; }) << INVALID_ADDRESS;
    QTest::newRow("incomplete gateway 10.")
        << with([](FormInput &f) { f.gateway = "10."; }) << INVALID_ADDRESS;
    // The address fault wins even though the user is blank and the passwords differ.
    QTest::newRow("address fault wins over access fault") << with([](FormInput &f) {
        f.ip = "10.0";
        f.user.clear();
        f.repeat = "other";
    }) << INVALID_ADDRESS;
    QTest::newRow("protection on, empty user")
        << with([](FormInput &f) { f.user.clear(); }) << BLANK_CREDENTIALS;
    QTest::newRow("protection on, empty password")
        << with([](FormInput &f) { f.password.clear(); }) << BLANK_CREDENTIALS;
    QTest::newRow("protection on, both empty") << with([](FormInput &f) {
        f.user.clear();
        f.password.clear();
        f.repeat.clear();
    }) << BLANK_CREDENTIALS;
    // With DHCP chosen, the incomplete IP "1." is not checked, but the credential check still
    // applies.
    QTest::newRow("protection on, DHCP, empty user") << with([](FormInput &f) {
        f.staticAddressing = false;
        f.ip = "1.";
        f.user.clear();
    }) << BLANK_CREDENTIALS;
    QTest::newRow("passwords differ")
        << with([](FormInput &f) { f.repeat = "secreT"; }) << PASSWORDS_DIFFER;
    // The password comparison is exact: case and trailing blanks count.
    QTest::newRow("passwords differ by a trailing blank")
        << with([](FormInput &f) { f.repeat = "secret "; }) << PASSWORDS_DIFFER;
    // An empty repeat field with a password typed is a mismatch, not blank credentials. Only user
    // and password are checked for being blank.
    QTest::newRow("empty repeat field")
        << with([](FormInput &f) { f.repeat.clear(); }) << PASSWORDS_DIFFER;
}

void tst_settingsdialog_apply::checksStopBeforeSending() {
    QFETCH(FormInput, input);
    QFETCH(QString, message);

    START_CARDS(sim, QStringList{CARD_A});
    useSegment();
    SettingsDialog dialog(*link);
    const CardRecord card = cardRecord(MAC_A);
    dialog.setCard(&card, cardInterface);
    dialog.loadSettings(1, card.ip(), card.mask(), card.gateway(), 0, QString(), QString());
    // Any mark seen later can then come only from pressing Aplicar.
    dialog.clearRefreshPending();
    QSignalSpy finished(&dialog, &QDialog::finished);
    QSignalSpy changed(&dialog, &CardWindow::cardsMayHaveChanged);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    fill(dialog, input);
    // Snapshot of every field, to prove a failed check leaves the typed input as it was.
    const QStringList before{
        edit(&dialog, "ipEdit")->text(),       edit(&dialog, "maskEdit")->text(),
        edit(&dialog, "gatewayEdit")->text(),  edit(&dialog, "userEdit")->text(),
        edit(&dialog, "passwordEdit")->text(), edit(&dialog, "passwordRepeatEdit")->text()};

    BoxAnswerer answerer(&dialog);
    QTest::mouseClick(child<QPushButton>(&dialog, "applyButton"), Qt::LeftButton);
    QVERIFY(answerer.waitForBoxes(1));

    QCOMPARE(answerer.boxes.size(), 1);
    const Box &box = answerer.boxes.first();
    QCOMPARE(box.text, BOX_TEXT);
    QCOMPARE(box.informativeText, message);
    QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    // No parent and stay-on-top, so the box is a top-level window above the others.
    QCOMPARE(box.parent, nullptr);
    QVERIFY(box.flags.testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(!box.spinnerShown); // nothing is sent, so no spinner

    // The dialog stays open with the input as it was; nothing marked, nothing sent.
    QVERIFY(dialog.isVisible());
    QCOMPARE(finished.count(), 0);
    QVERIFY(!dialog.isRefreshPending());
    QCOMPARE(changed.count(), 0);
    const QStringList after{
        edit(&dialog, "ipEdit")->text(),       edit(&dialog, "maskEdit")->text(),
        edit(&dialog, "gatewayEdit")->text(),  edit(&dialog, "userEdit")->text(),
        edit(&dialog, "passwordEdit")->text(), edit(&dialog, "passwordRepeatEdit")->text()};
    QCOMPARE(after, before);
    // The pause gives any frame sent asynchronously time to reach the simulator before the count
    // is taken.
    QTest::qWait(300);
    QCOMPARE(sim.received().size(), 0);
}

void tst_settingsdialog_apply::noAttachedCardSendsNothing_data() {
    QTest::addColumn<bool>("attachThenDetach");
    QTest::addColumn<bool>("validForm");
    QTest::newRow("never attached") << false << true;
    QTest::newRow("detached with nullptr") << true << true;
    QTest::newRow("never attached, faulty form") << false << false;
}

void tst_settingsdialog_apply::noAttachedCardSendsNothing() {
    QFETCH(bool, attachThenDetach);
    QFETCH(bool, validForm);

    START_CARDS(sim, QStringList{CARD_A});
    useSegment();
    SettingsDialog dialog(*link);
    if (attachThenDetach) {
        const CardRecord card = cardRecord(MAC_A);
        dialog.setCard(&card, cardInterface);
        // Detaching with nullptr after an attach must leave the dialog as if no card was ever set.
        dialog.setCard(nullptr, cardInterface);
    }
    QSignalSpy finished(&dialog, &QDialog::finished);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    fill(dialog,
         FormInput{true, validForm ? "10.0.0.2" : "", "255.0.0.0", "10.0.0.1", false, "", "", ""});

    BoxAnswerer answerer(&dialog);
    QTest::mouseClick(child<QPushButton>(&dialog, "applyButton"), Qt::LeftButton);
    QVERIFY(answerer.waitForBoxes(1));

    QCOMPARE(answerer.boxes.size(), 1);
    QCOMPARE(answerer.boxes.first().text, BOX_TEXT);
    QCOMPARE(answerer.boxes.first().informativeText, NO_CARD);
    QVERIFY(dialog.isVisible());
    QCOMPARE(finished.count(), 0);
    QVERIFY(!dialog.isRefreshPending());
    QTest::qWait(300);
    QCOMPARE(sim.received().size(), 0); // not even a frame to an all-zero address
}

void tst_settingsdialog_apply::recordArrivesByteForByte_data() {
    QTest::addColumn<FormInput>("input");
    QTest::addColumn<QByteArray>("record");

    // Zero addresses for the rows where DHCP is chosen and no address is sent.
    const QByteArray zero4(4, '\0');
    QTest::newRow("static 192.168.0.10/255.255.255.0/192.168.0.1")
        << FormInput{true, "192.168.0.10", "255.255.255.0", "192.168.0.1", false, "", "", ""}
        << expectedRecord(hex("0A00A8C0"), hex("00FFFFFF"), hex("0100A8C0"), 1, {}, {}, 0);
    // Leading zeros are read as decimal, not octal: 010 is 10 (0A) and 254 is FE.
    QTest::newRow("leading zeros 010.001.000.001 is 10.1.0.1")
        << FormInput{true, "010.001.000.001", "255.000.000.000", "010.001.000.254", false, "", "",
                     ""}
        << expectedRecord(hex("0100010A"), hex("000000FF"), hex("FE00010A"), 1, {}, {}, 0);
    // With DHCP, the incomplete ip and mask are neither checked nor sent, and the DHCP byte is 0.
    QTest::newRow("DHCP ignores incomplete address fields")
        << FormInput{false, "192.168.", "1.2.3", "", false, "", "", ""}
        << expectedRecord(zero4, zero4, zero4, 0, {}, {}, 0);
    // With protection off, user and password go as zeros and the mismatched repeat is not checked.
    QTest::newRow("protection off sends zeros although the fields hold text")
        << FormInput{true, "10.0.0.5", "255.0.0.0", "10.0.0.1", false, "admin", "secret", "other"}
        << expectedRecord(hex("0500000A"), hex("000000FF"), hex("0100000A"), 1, {}, {}, 0);
    QTest::newRow("protection on")
        << FormInput{false, "", "", "", true, "admin", "s3cret", "s3cret"}
        << expectedRecord(zero4, zero4, zero4, 0, "admin", "s3cret", 1);
    // Each of these letters takes 2 bytes in UTF-8, so the field keeps 6 of the 12 typed letters,
    // filling its 12 bytes exactly.
    QTest::newRow("12 accented letters typed: the field takes 6, 12 bytes")
        << FormInput{false, "", "", "", true, QString::fromUtf8("ÁÉÍÓÚÂÊÔÃÕÇÀ"), "x", "x"}
        << expectedRecord(zero4, zero4, zero4, 0, hex("C381C389C38DC393C39AC382"), "x", 1);
    // "a" takes 1 byte and five accented letters take 10, making 11. The sixth accented letter
    // would need bytes 12 and 13, so it is refused whole and byte 12 stays zero.
    QTest::newRow("a letter that does not fit whole is not typed: nothing is cut")
        << FormInput{false,
                     "",
                     "",
                     "",
                     true,
                     "u",
                     QString::fromUtf8("aÁÉÍÓÚÂ"),
                     QString::fromUtf8("aÁÉÍÓÚÂ")}
        << expectedRecord(zero4, zero4, zero4, 0, "u", hex("61C381C389C38DC393C39A"), 1);
    // 12 ASCII characters fill the field with no terminator inside it. The checks after the
    // comparison confirm the bytes that follow are zero.
    QTest::newRow("12-byte user and password fill 12 bytes, then zero")
        << FormInput{true, "192.168.1.2",  "255.255.0.0",  "192.168.1.1",
                     true, "abcdefghijkl", "ABCDEFGHIJKL", "ABCDEFGHIJKL"}
        << expectedRecord(hex("0201A8C0"), hex("0000FFFF"), hex("0101A8C0"), 1, "abcdefghijkl",
                          "ABCDEFGHIJKL", 1);
}

void tst_settingsdialog_apply::recordArrivesByteForByte() {
    QFETCH(FormInput, input);
    QFETCH(QByteArray, record);
    // Guards the data table itself, so a wrongly sized expectation fails here and not as a
    // confusing byte difference.
    QCOMPARE(record.size(), CARD_RECORD_SIZE);

    START_CARDS(sim, QStringList{CARD_A});
    useSegment();
    SettingsDialog dialog(*link);
    const CardRecord card = cardRecord(MAC_A);
    dialog.setCard(&card, cardInterface);
    dialog.loadSettings(1, card.ip(), card.mask(), card.gateway(), 0, QString(), QString());
    dialog.clearRefreshPending();
    QSignalSpy finished(&dialog, &QDialog::finished);
    // The cards may have changed: said once, as the dialog finishes, before finished().
    int finishedWhenChanged = -1;
    QSignalSpy changed(&dialog, &CardWindow::cardsMayHaveChanged);
    connect(&dialog, &CardWindow::cardsMayHaveChanged, &dialog,
            [&] { finishedWhenChanged = finished.count(); });
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    fill(dialog, input);

    BoxAnswerer answerer(&dialog);
    QTest::mouseClick(child<QPushButton>(&dialog, "applyButton"), Qt::LeftButton);
    QVERIFY(answerer.waitForBoxes(1));

    QCOMPARE(answerer.boxes.size(), 1);
    QCOMPARE(answerer.boxes.first().informativeText, SUCCESS);
    const QList<ReceivedFrame> frames = waitSettingsFrames(sim, 1);
    QCOMPARE(frames.size(), 1);
    QCOMPARE(frames.first().destination, MAC_A_TEXT);
    // Hex with spaces, so a failure shows which byte differs.
    QCOMPARE(frames.first().payload.toHex(' '), record.toHex(' '));
    // Bytes 108 to 127 and the byte after any 12-byte text are zero.
    QCOMPARE(frames.first().payload.mid(recordfield::USER + 12, 20), QByteArray(20, '\0'));
    QCOMPARE(frames.first().payload.mid(recordfield::PASSWORD + 12, 20), QByteArray(20, '\0'));

    QVERIFY(!dialog.isVisible());
    QVERIFY(dialog.isRefreshPending());
    QCOMPARE(finished.count(), 1);
    // The dialog finishes as Rejected even after a successful command.
    QCOMPARE(finished.first().first().toInt(), int(QDialog::Rejected));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(finishedWhenChanged, 0);
}

void tst_settingsdialog_apply::successThenSearchFindsNewSettings() {
    // dhcp=off makes the search report static addressing, which loadSettings then receives.
    START_CARDS(sim, QStringList{CARD_A + " dhcp=off"});
    useSegment();

    // The card as a search lists it, attached and loaded as the main window does.
    const SearchResult before = link->searchAll(cardInterface);
    QCOMPARE(before.cards.size(), 1);
    SettingsDialog dialog(*link);
    {
        // Only this block holds the shared_ptr, so the dialog cannot rely on it staying alive
        // afterwards.
        const std::shared_ptr<CardRecord> card = before.cards.first().record;
        dialog.setCard(card.get(), cardInterface);
        dialog.loadSettings(card->record()[recordfield::DHCP_DISABLED], card->ip(), card->mask(),
                            card->gateway(), card->record()[recordfield::PASSWORD_PROTECTED],
                            card->user(), card->password());
    }
    dialog.clearRefreshPending();
    dialog.setRefreshPending();
    dialog.clearRefreshPending(); // as after a finished earlier opening
    QCOMPARE(edit(&dialog, "ipEdit")->text(), QStringLiteral("192.168.0.10"));
    QSignalSpy finished(&dialog, &QDialog::finished);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    fill(dialog, FormInput{true, "10.20.30.40", "255.255.0.0", "10.20.0.1", true, "instalador",
                           "n0break", "n0break"});

    BoxAnswerer answerer(&dialog);
    QTest::mouseClick(child<QPushButton>(&dialog, "applyButton"), Qt::LeftButton);
    QVERIFY(answerer.waitForBoxes(1));

    QCOMPARE(answerer.boxes.size(), 1);
    const Box &box = answerer.boxes.first();
    QCOMPARE(box.text, BOX_TEXT);
    QCOMPARE(box.informativeText, SUCCESS);
    QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(box.parent, nullptr);
    // Stay-on-top as its only flag: a top-level window with the toolkit's usual title
    // bar, not a dialog.
    QWidget reference;
    // A plain widget given only stay-on-top shows the flags the toolkit derives from that hint.
    // Equal flags mean the box adds no other hints.
    reference.setWindowFlags(Qt::WindowStaysOnTopHint);
    QCOMPARE(box.flags, reference.windowFlags());
    QCOMPARE(box.flags & Qt::WindowType_Mask, Qt::Window);
    // Application-modal: while the box is up, the user cannot reach the dialog or any other
    // window.
    QCOMPARE(box.modality, Qt::ApplicationModal);
    // The box comes while the dialog is still open and unmarked, the spinner on screen.
    QVERIFY(box.dialogVisible);
    // Seen by the answerer while the box was up: the dialog only closes and marks itself for a
    // search after the box is answered.
    QVERIFY(!box.refreshPendingThen);
    QVERIFY(box.spinnerShown);

    QVERIFY(!dialog.isVisible());
    QVERIFY(dialog.isRefreshPending());
    QCOMPARE(finished.count(), 1);
    auto *spinner = child<QLabel>(&dialog, "spinnerLabel");
    QVERIFY(spinner->movie() != nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(!spinner->isVisibleTo(&dialog), 4000); // its 3 s are up

    // The next search lists the card with its new settings.
    const SearchResult after = link->searchAll(cardInterface);
    QCOMPARE(after.cards.size(), 1);
    const std::shared_ptr<CardRecord> card = after.cards.first().record;
    QCOMPARE(card->macText(), MAC_A_TEXT);
    QCOMPARE(card->ipText(), QStringLiteral("10.20.30.40"));
    QCOMPARE(card->maskText(), QStringLiteral("255.255.0.0"));
    QCOMPARE(card->gatewayText(), QStringLiteral("10.20.0.1"));
    QVERIFY(card->dhcpDisabled());
    QVERIFY(card->passwordProtected());
    QCOMPARE(card->user(), QStringLiteral("instalador"));
    QCOMPARE(card->password(), QStringLiteral("n0break"));
}

void tst_settingsdialog_apply::cardAnswers_data() {
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("message");
    QTest::addColumn<double>("minSeconds");
    QTest::addColumn<double>("maxSeconds");

    // Each row gives the seconds allowed from the click to the box. Prompt answers must come
    // within 1.5 s; the 1200 ms delay must land inside the wait.
    QTest::newRow("done (3)") << "normal" << SUCCESS << 0.0 << 1.5;
    // Reply code 7 gives the same success text as code 3.
    QTest::newRow("factory-reset code (7) counts as done") << "seven" << SUCCESS << 0.0 << 1.5;
    QTest::newRow("late answer within the wait") << "normal delay_ms=1200" << SUCCESS << 1.0 << 2.5;
    QTest::newRow("refused (4)") << "refuse" << FAILURE + REFUSED_REASON << 0.0 << 1.5;
    // A silent card is waited for until the deadline, so the box cannot come before 1.9 s.
    QTest::newRow("silent: the deadline ends the wait")
        << "silent" << FAILURE + SILENT_REASON << 1.9 << 4.5;
}

void tst_settingsdialog_apply::cardAnswers() {
    QFETCH(QString, reply);
    QFETCH(QString, message);
    QFETCH(double, minSeconds);
    QFETCH(double, maxSeconds);

    START_CARDS(sim, QStringList{CARD_A + " reply=" + reply});
    useSegment();
    SettingsDialog dialog(*link);
    const CardRecord card = cardRecord(MAC_A);
    dialog.setCard(&card, cardInterface);
    dialog.loadSettings(1, card.ip(), card.mask(), card.gateway(), 0, QString(), QString());
    dialog.clearRefreshPending();
    QSignalSpy finished(&dialog, &QDialog::finished);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    fill(dialog,
         FormInput{true, "192.168.0.50", "255.255.255.0", "192.168.0.1", false, "", "", ""});

    BoxAnswerer answerer(&dialog);
    // A monotonic clock, so a system clock change cannot distort the measured time.
    const auto start = std::chrono::steady_clock::now();
    QTest::mouseClick(child<QPushButton>(&dialog, "applyButton"), Qt::LeftButton);
    QVERIFY(answerer.waitForBoxes(1));
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    QCOMPARE(answerer.boxes.size(), 1);
    QCOMPARE(answerer.boxes.first().informativeText, message);
    // On failure, the message shows the measured seconds.
    QVERIFY2(seconds >= minSeconds && seconds <= maxSeconds, qPrintable(QString::number(seconds)));
    QCOMPARE(waitSettingsFrames(sim, 1).size(), 1);
    // Whatever the answer, the dialog closes marked for a new search.
    QVERIFY(!dialog.isVisible());
    QVERIFY(dialog.isRefreshPending());
    QCOMPARE(finished.count(), 1);
}

void tst_settingsdialog_apply::attachedCopyOutlivesSearch() {
    // CARD_B answers 200 ms late, so the search must wait long enough to list both cards.
    START_CARDS(sim, (QStringList{CARD_A, CARD_B + " delay_ms=200"}));
    useSegment();
    std::optional<SearchResult> found = link->searchAll(cardInterface);
    QCOMPARE(found->cards.size(), 2);

    SettingsDialog dialog(*link);
    // A weak_ptr does not keep the record alive, so expired() after the second search proves the
    // list's copy is gone.
    std::weak_ptr<CardRecord> listed;
    for (const FoundCard &card : found->cards)
        if (card.record->macText() == MAC_A_TEXT)
            listed = card.record;
    QVERIFY(!listed.expired());
    {
        const std::shared_ptr<CardRecord> card = listed.lock();
        dialog.setCard(card.get(), cardInterface);
        dialog.loadSettings(1, card->ip(), card->mask(), card->gateway(), 0, card->user(),
                            card->password());
    }
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));

    // A search while the dialog is open replaces the list: the record that was
    // attached is gone.
    found = link->searchAll(cardInterface);
    // The dialog's card pointer now outlives the record it was set from, yet the command must
    // still reach MAC_A.
    QVERIFY(listed.expired());

    fill(dialog,
         FormInput{true, "192.168.0.77", "255.255.255.0", "192.168.0.1", false, "", "", ""});
    BoxAnswerer answerer(&dialog);
    QTest::mouseClick(child<QPushButton>(&dialog, "applyButton"), Qt::LeftButton);
    QVERIFY(answerer.waitForBoxes(1));

    QCOMPARE(describe(answerer.boxes), SUCCESS);
    const QList<ReceivedFrame> frames = waitSettingsFrames(sim, 1);
    QCOMPARE(frames.size(), 1);
    QCOMPARE(frames.first().destination, MAC_A_TEXT);
    QCOMPARE(frames.first().payload.mid(recordfield::IP, 4), hex("4D00A8C0"));
}

void tst_settingsdialog_apply::commandLeavesOnTheCardsInterface() {
    START_CARDS(sim, QStringList{CARD_A});
    useSegment();
    // The link itself would search elsewhere: only the card's interface counts.
    link = std::make_unique<CardLink>(QString(), CardLink::SearchScope::only(QStringLiteral("lo")));
    SettingsDialog dialog(*link);
    const CardRecord card = cardRecord(MAC_A);
    dialog.setCard(&card, cardInterface); // the interface the card was found on
    dialog.loadSettings(1, card.ip(), card.mask(), card.gateway(), 0, QString(), QString());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    BoxAnswerer answerer(&dialog);
    QTest::mouseClick(child<QPushButton>(&dialog, "applyButton"), Qt::LeftButton);
    QVERIFY(answerer.waitForBoxes(1));

    QCOMPARE(describe(answerer.boxes), SUCCESS);
    // The frame reached the card's segment although the link would search "lo".
    QCOMPARE(waitSettingsFrames(sim, 1).size(), 1);
}

void tst_settingsdialog_apply::commandDoesNotBlock() {
    START_CARDS(sim, QStringList{CARD_A + " reply=silent"});
    useSegment();
    SettingsDialog dialog(*link);
    const CardRecord card = cardRecord(MAC_A);
    dialog.setCard(&card, cardInterface);
    dialog.loadSettings(1, card.ip(), card.mask(), card.gateway(), 0, QString(), QString());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    fill(dialog,
         FormInput{true, "192.168.0.50", "255.255.255.0", "192.168.0.1", false, "", "", ""});

    BoxAnswerer answerer(&dialog);
    auto *apply = child<QPushButton>(&dialog, "applyButton");
    // Later compared with loopGapLimitMs, to show the event loop kept turning while the command
    // ran.
    LoopGap gap; // from before the press (a block in its handler counts)
    QTest::mouseClick(apply, Qt::LeftButton);
    auto *spinner = child<QLabel>(&dialog, "spinnerLabel");
    QVERIFY(spinner->isVisibleTo(&dialog));
    // The card has the request; a second press while the command runs sends nothing.
    QCOMPARE(waitSettingsFrames(sim, 1).size(), 1);
    // This press comes after the first frame; the count of 1 after the box shows it sent nothing.
    QTest::mouseClick(apply, Qt::LeftButton);
    // Most of the exchange (the card is silent: it lasts 3 s from the send).
    QTest::qWait(EXCHANGE_SPAN_MS);
    // Read here, before waiting for the box, so the measure covers the command's run and not the
    // box's own wait.
    const qint64 longest = gap.longest();
    // After 2.5 s of the 3 s exchange, the link is still busy and no box has come.
    QVERIFY(link->isBusy());
    QVERIFY(answerer.boxes.isEmpty());
    QVERIFY(spinner->isVisibleTo(&dialog) && spinner->movie()->state() == QMovie::Running);
    QVERIFY(answerer.waitForBoxes(1));

    QCOMPARE(answerer.boxes.first().informativeText, FAILURE + SILENT_REASON);
    QVERIFY2(longest <= loopGapLimitMs(), qPrintable(QString::number(longest)));
    // At least one tick shows the loop really turned, so a small gap is not simply the result of
    // no measurement.
    QVERIFY(gap.ticks() > 0);
    // The pause lets a late frame or a second box from the extra press show up before the counts
    // are taken.
    QTest::qWait(300);
    QCOMPARE(settingsFrames(sim).size(), 1);
    QCOMPARE(answerer.boxes.size(), 1);
    QVERIFY(!dialog.isVisible());
    // It turned past its 3 s while the command ran, and stopped with it.
    QVERIFY(!spinner->isVisibleTo(&dialog));
}

void tst_settingsdialog_apply::closedDuringCommand_data() {
    QTest::addColumn<bool>("destroy"); // the dialog goes, as when the program ends
    QTest::newRow("closed") << false;
    QTest::newRow("destroyed") << true;
}

void tst_settingsdialog_apply::closedDuringCommand() {
    QFETCH(bool, destroy);

    START_CARDS(sim, QStringList{CARD_A + " reply=silent"});
    useSegment();
    // Held by a unique_ptr so the destroyed row can delete the dialog while the command runs.
    auto dialog = std::make_unique<SettingsDialog>(*link);
    const CardRecord card = cardRecord(MAC_A);
    dialog->setCard(&card, cardInterface);
    dialog->loadSettings(1, card.ip(), card.mask(), card.gateway(), 0, QString(), QString());
    dialog->clearRefreshPending();
    QSignalSpy finished(dialog.get(), &QDialog::finished);
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    BoxAnswerer answerer(dialog.get());
    QTest::mouseClick(child<QPushButton>(dialog.get(), "applyButton"), Qt::LeftButton);
    // The card has the frame, so the command is running before the dialog goes.
    QCOMPARE(waitSettingsFrames(sim, 1).size(), 1);
    QVERIFY(link->isBusy());

    if (destroy) {
        dialog.reset();
    } else {
        dialog->close();
        // Closing counts as finishing once, even though the command is still pending.
        QCOMPARE(finished.count(), 1);
        QVERIFY(dialog->isRefreshPending()); // the settings may have reached the card
    }
    // The link ends the exchange at its deadline; no box comes for a dialog closed.
    QTRY_VERIFY_WITH_TIMEOUT(!link->isBusy(), 6000);
    // The pause gives any box queued as the exchange ended time to show before the count is taken.
    QTest::qWait(100);
    QCOMPARE(answerer.boxes.size(), 0);
    // Closing or destroying the dialog sends no further frame.
    QCOMPARE(settingsFrames(sim).size(), 1);
}

QTEST_MAIN(tst_settingsdialog_apply)
#include "tst_settingsdialog_apply.moc"
