// Cards that send what no card should: texts that fill their field without an end,
// bytes that are not UTF-8, markup and control characters, and hundreds of cards with
// one serial number. The main window shows them as text and exports a file that reads
// back field for field; the message boxes show a card's text and a file's name as
// text, never as markup. Runs on a simulated segment.

#include "cardtable.h"
#include "csvreader.h"
#include "mainwindow.h"
#include "quicklink.h"
#include "settingsdialog.h"
#include "simulatedcards.h"
#include "uilanguage.h"
#include "widgetchild.h"

#include <QtTest>

#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTextBrowser>
#include <QTextCodec>
#include <QTextDocument>

namespace {

const int SAME_SERIAL_CARDS = 500;

QStringList hostileCards() {
    QStringList lines;
    // 32 bytes and no end: the serial must stop at its field, not run into the firmware.
    lines << QStringLiteral("serial=\"%1\" firmware=\"%2\" mac=02:5A:C3:D1:00:01 ip=10.60.0.1")
                 .arg(QString(32, QLatin1Char('S')), QString(32, QLatin1Char('F')));
    lines << QStringLiteral("serial=\"\\xff\\xfe\\xc3(\" firmware=\"\\xed\\xa0\\x80ok\" "
                            "mac=02:5A:C3:D1:00:02 ip=10.60.0.2");
    lines << QStringLiteral(
        "serial=\"<b>x</b>\" firmware=\"<img src=http://x/y.png><script>1</script>\" "
        "mac=02:5A:C3:D1:00:03 ip=10.60.0.3");
    lines << QStringLiteral("serial=\"a\\x01b\\x07\\x1b[31m\" firmware=\"\\t\\n\\x7f\" "
                            "mac=02:5A:C3:D1:00:04 ip=10.60.0.4");
    lines << QStringLiteral(
        "serial=\"x;y\\\"z\\nw\" firmware=\";;\" mac=02:5A:C3:D1:00:05 ip=10.60.0.5");
    for (int i = 0; i < SAME_SERIAL_CARDS; ++i) {
        lines << QStringLiteral("serial=SAME mac=02:5A:C3:D2:%1:%2 ip=10.61.%3.%4")
                     .arg(i / 256, 2, 16, QLatin1Char('0'))
                     .arg(i % 256, 2, 16, QLatin1Char('0'))
                     .arg(i / 256)
                     .arg(i % 256);
    }
    return lines;
}

// A message box as it was shown: its texts, and the format each of its two labels
// gives them (a label in Qt::AutoText renders a text that looks like markup).
struct ShownBox {
    QString text;
    QString informativeText;
    Qt::TextFormat boxFormat = Qt::AutoText;
    Qt::TextFormat textFormat = Qt::AutoText;
    Qt::TextFormat informativeFormat = Qt::AutoText;
    QString informativeShown; // what the informative label holds
};

ShownBox describe(QMessageBox *box) {
    ShownBox shown;
    shown.text = box->text();
    shown.informativeText = box->informativeText();
    shown.boxFormat = box->textFormat();
    const auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
    const auto *informative =
        box->findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel"));
    if (label != nullptr)
        shown.textFormat = label->textFormat();
    if (informative != nullptr) {
        shown.informativeFormat = informative->textFormat();
        shown.informativeShown = informative->text();
    }
    return shown;
}

// The message box up now, if any.
QMessageBox *activeBox() {
    auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    return box != nullptr && box->isVisible() ? box : nullptr;
}

// Records and closes the boxes a blocking call shows (exec()).
class BoxCloser : public QObject {
public:
    BoxCloser() {
        connect(&m_timer, &QTimer::timeout, this, [this] {
            if (QMessageBox *box = activeBox()) {
                boxes << describe(box);
                box->done(QMessageBox::Ok);
            }
        });
        m_timer.start(10);
    }
    QList<ShownBox> boxes;

private:
    QTimer m_timer;
};

const MacAddress MAC_A{0x02, 0x5A, 0xC3, 0xD1, 0x00, 0x0A};
const MacAddress MAC_B{0x02, 0x5A, 0xC3, 0xD1, 0x00, 0x0B};

CardRecord card(const QByteArray &serial, const MacAddress &mac, quint32 ip) {
    CardRecord record;
    record.setSerialNumber(serial);
    record.setMac(mac);
    record.setIp(ip);
    record.setMask(0xFFFFFF00u);
    record.setGateway(0xC0A80001u);
    return record;
}

} // namespace

class tst_hostile_cards : public QObject {
    Q_OBJECT

private:
    // The link the windows are given, new for each test, and the interface the
    // attached cards answered on (their commands go out of it).
    std::unique_ptr<CardLink> link = quickLink();
    QString cardInterface;
    UiLanguage::Installed language;

private slots:
    void initTestCase();
    void shownAndExportedSafely();
    void settingsRefusalShowsSerialAsText_data();
    void settingsRefusalShowsSerialAsText();
    void planFileNameShownAsText_data();
    void planFileNameShownAsText();
    void controlCharacterCredentialRefused_data();
    void controlCharacterCredentialRefused();
    void listTextsStayPlain_data();
    void listTextsStayPlain();
};

void tst_hostile_cards::initTestCase() {
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    // The texts in the program's own language for this machine's C locale.
    language = UiLanguage::install(UiLanguage::Program::Window, QLocale::c());
    QVERIFY2(SimulatedCards::segmentAvailable(), "run through tools/segment.sh");
}

void tst_hostile_cards::shownAndExportedSafely() {
    SimulatedCards sim(hostileCards());
    QVERIFY2(sim.isReady(), qPrintable(sim.error()));
    MainWindow window(*link);
    QSignalSpy searched(&window, &MainWindow::searchFinished);
    window.show();
    QVERIFY(searched.wait(10000));

    // What each card must show, by its MAC, written here from the cards' lines: a
    // serial that fills its field keeps its 32 bytes; bytes that are not UTF-8 show as
    // replacement characters; control characters stay in the text as they came.
    struct Shown {
        QString serial;
        QString ip;
    };
    QHash<QString, Shown> expected{
        {QStringLiteral("02:5A:C3:D1:00:01"), {QString(32, QLatin1Char('S')), "10.60.0.1"}},
        {QStringLiteral("02:5A:C3:D1:00:02"),
         {QString(3, QChar(0xFFFD)) + QLatin1Char('('), "10.60.0.2"}},
        {QStringLiteral("02:5A:C3:D1:00:03"), {QStringLiteral("<b>x</b>"), "10.60.0.3"}},
        {QStringLiteral("02:5A:C3:D1:00:04"),
         {QStringLiteral("a\x01") + QStringLiteral("b\x07\x1b[31m"), "10.60.0.4"}},
        {QStringLiteral("02:5A:C3:D1:00:05"), {QStringLiteral("x;y\"z\nw"), "10.60.0.5"}},
    };
    for (int i = 0; i < SAME_SERIAL_CARDS; ++i) {
        expected.insert(
            QStringLiteral("02:5A:C3:D2:%1:%2")
                .arg(i / 256, 2, 16, QLatin1Char('0'))
                .arg(i % 256, 2, 16, QLatin1Char('0'))
                .toUpper(),
            {QStringLiteral("SAME"), QStringLiteral("10.61.%1.%2").arg(i / 256).arg(i % 256)});
    }

    const CardTable table = cardTable(&window);
    auto *panel = window.findChild<QTextBrowser *>(QStringLiteral("detailsBrowser"));
    QCOMPARE(table.rowCount(), int(expected.size()));
    QSet<QString> listed;
    for (int row = 0; row < table.rowCount(); ++row) {
        const QString mac = table.item(row, 1).text();
        QVERIFY2(expected.contains(mac), qPrintable(mac));
        QVERIFY2(!listed.contains(mac), qPrintable(mac + QStringLiteral(" listed twice")));
        listed << mac;
        QCOMPARE(table.item(row, 0).text(), expected.value(mac).serial);
        QCOMPARE(table.item(row, 2).text(), expected.value(mac).ip);
    }
    // The details show the card clicked (clicking the MAC cell, which is unique), its
    // markup and control characters as text.
    for (const QString &mac :
         {QStringLiteral("02:5A:C3:D1:00:05"), QStringLiteral("02:5A:C3:D1:00:01"),
          QStringLiteral("02:5A:C3:D2:01:F3"), QStringLiteral("02:5A:C3:D1:00:04")}) {
        const QModelIndexList cells = table->model()->match(
            table->model()->index(0, 1), Qt::DisplayRole, mac, -1, Qt::MatchExactly);
        QCOMPARE(cells.size(), 1);
        QMetaObject::invokeMethod(&window, "onCardClicked", Q_ARG(QModelIndex, cells.first()));
        const QString shown = panel->toPlainText();
        QVERIFY2(shown.contains(QStringLiteral("http://") + expected.value(mac).ip),
                 qPrintable(mac + QStringLiteral(": ") + shown));
        QVERIFY2(shown.contains(QStringLiteral("Default gateway:")), qPrintable(shown));
    }
    // The card whose firmware text is markup: the panel shows that text literally, and
    // its document holds neither an image nor a script.
    const QString markupMac = QStringLiteral("02:5A:C3:D1:00:03");
    // (the card's 32-byte field keeps the first 32 characters)
    const QString markupFirmware = QStringLiteral("<img src=http://x/y.png><script>");
    const QModelIndexList markupCells = table->model()->match(
        table->model()->index(0, 1), Qt::DisplayRole, markupMac, -1, Qt::MatchExactly);
    QCOMPARE(markupCells.size(), 1);
    QMetaObject::invokeMethod(&window, "onCardClicked", Q_ARG(QModelIndex, markupCells.first()));
    QVERIFY2(panel->toPlainText().contains(markupFirmware), qPrintable(panel->toPlainText()));
    const QString html = panel->toHtml();
    QVERIFY2(!html.contains(QLatin1String("<img")) && !html.contains(QLatin1String("<script")),
             qPrintable(html));

    // The export reads back as one header and one row of three fields per card, each
    // card once with the texts above.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("hostile.csv"));
    window.setSaveFileChooser([&](QWidget *) { return path; });
    QTest::mouseClick(window.findChild<QPushButton *>(QStringLiteral("exportButton")),
                      Qt::LeftButton);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    bool ok = false;
    const QList<QStringList> rows =
        CsvReader::parse(QTextCodec::codecForLocale()->toUnicode(file.readAll()), ok);
    QVERIFY(ok);
    QCOMPARE(rows.size(), int(expected.size()) + 1);
    QSet<QString> exported;
    for (int i = 1; i < rows.size(); ++i) {
        QCOMPARE(rows[i].size(), 3);
        const QString mac = rows[i].at(2);
        QVERIFY2(expected.contains(mac) && !exported.contains(mac), qPrintable(mac));
        exported << mac;
        const QStringList wanted{expected.value(mac).ip, expected.value(mac).serial, mac};
        QCOMPARE(rows[i], wanted);
    }
}

void tst_hostile_cards::settingsRefusalShowsSerialAsText_data() {
    QTest::addColumn<QByteArray>("serial");
    // A link to any scheme; an image from a file that never ends (showing it as
    // markup read the file until memory ran out); markup that changes the text.
    QTest::newRow("link") << QByteArray("<a href=x-evil:run>ok</a>");
    QTest::newRow("endless image") << QByteArray("<img src=/dev/zero>");
    QTest::newRow("bold") << QByteArray("<b>SN</b>&amp;");
}

// Another card that claims the address typed: the refusal names it by its serial, which
// the box shows as it is.
void tst_hostile_cards::settingsRefusalShowsSerialAsText() {
    QFETCH(QByteArray, serial);
    const QString interfaceName = SimulatedCards::hostInterface();
    const CardRecord own = card("SN-A", MAC_A, 0xC0A8000Au);   // 192.168.0.10
    const CardRecord other = card(serial, MAC_B, 0xC0A8000Bu); // 192.168.0.11
    QCOMPARE(other.serialNumber(), QString::fromLatin1(serial));

    SettingsDialog dialog(*link);
    dialog.setCard(&own, interfaceName);
    SettingsSite site;
    for (const CardRecord &record : {own, other})
        site.cards << FoundCard{std::make_shared<CardRecord>(record), interfaceName};
    dialog.setSite(site);
    dialog.loadSettings(1, own.ip(), own.mask(), own.gateway(), 0, QString(), QString());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    child<QLineEdit>(&dialog, "ipEdit")->setText(QStringLiteral("192.168.0.11"));
    QTest::mouseClick(child<QPushButton>(&dialog, "applyButton"), Qt::LeftButton);

    // Refused before anything is sent: the box is up at once.
    QMessageBox *box = activeBox();
    QVERIFY(box != nullptr);
    const ShownBox shown = describe(box);
    box->done(QMessageBox::Ok);
    QVERIFY2(shown.informativeText.contains(QString::fromLatin1(serial)),
             qPrintable(shown.informativeText));
    QVERIFY2(shown.informativeText.contains(QString::fromUtf8("já é usado por outra placa")),
             qPrintable(shown.informativeText));
    QCOMPARE(shown.boxFormat, Qt::PlainText);
    QCOMPARE(shown.textFormat, Qt::PlainText);
    QCOMPARE(shown.informativeFormat, Qt::PlainText);
    QCOMPARE(shown.informativeShown, shown.informativeText);
}

void tst_hostile_cards::planFileNameShownAsText_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("exists"); // else it cannot be opened
    QTest::addColumn<QString>("message");
    const QString unreadable = QString::fromUtf8("Não foi possível abrir o arquivo ");
    const QString refused = QString::fromUtf8("O planejamento ");
    QTest::newRow("missing, an image") << "<img src=x.png>.csv" << false << unreadable;
    QTest::newRow("missing, a link") << "<a href=x-evil:run>plan.csv" << false << unreadable;
    QTest::newRow("faulty, an image") << "<img src=x.png>.csv" << true << refused;
    QTest::newRow("faulty, bold") << "<b>plan.csv" << true << refused;
}

void tst_hostile_cards::planFileNameShownAsText() {
    QFETCH(QString, name);
    QFETCH(bool, exists);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    if (exists) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not;a\nplan\n");
    }
    MainWindow window(*link);
    BoxCloser closer;
    QVERIFY(!window.openPlanFile(path));
    QCOMPARE(closer.boxes.size(), 1);
    const ShownBox shown = closer.boxes.first();
    QVERIFY2(shown.informativeText.startsWith(message + path), qPrintable(shown.informativeText));
    QCOMPARE(shown.boxFormat, Qt::PlainText);
    QCOMPARE(shown.informativeFormat, Qt::PlainText);
    QCOMPARE(shown.informativeShown, shown.informativeText);
}

void tst_hostile_cards::controlCharacterCredentialRefused_data() {
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    // As a plan's cell gives them to the dialog (loadChange): a NUL would end the
    // password on the card early; control characters are no typed password.
    QTest::newRow("NUL in the password") << "admin" << QString::fromLatin1("ab\0cdefgh", 9);
    QTest::newRow("escape in the password") << "admin" << QStringLiteral("ab\x1b[2Jcd");
    QTest::newRow("line break in the password") << "admin" << QStringLiteral("ab\ncd");
    QTest::newRow("NUL in the user") << QString::fromLatin1("ad\0min", 6) << "secret";
}

void tst_hostile_cards::controlCharacterCredentialRefused() {
    QFETCH(QString, user);
    QFETCH(QString, password);
    const CardRecord own = card("SN-A", MAC_A, 0xC0A8000Au);
    SettingsDialog dialog(*link);
    dialog.setCard(&own, SimulatedCards::hostInterface());
    dialog.loadSettings(0, own.ip(), own.mask(), own.gateway(), 0, QString(), QString());
    SettingsChange change;
    change.protection = true;
    change.user = user;
    change.password = password;
    dialog.loadChange(change);
    QCOMPARE(child<QLineEdit>(&dialog, "passwordEdit")->text(), password);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTest::mouseClick(child<QPushButton>(&dialog, "applyButton"), Qt::LeftButton);

    // Refused by the settings rules, before anything is sent: the box is up at once.
    QMessageBox *box = activeBox();
    if (box == nullptr)
        dialog.close(); // the command went out: forget it
    QVERIFY(box != nullptr);
    const ShownBox shown = describe(box);
    box->done(QMessageBox::Ok);
    QVERIFY(dialog.isVisible());
    QVERIFY(!dialog.isRefreshPending());
    // The box says why: the credentials' rule, not another refusal.
    QVERIFY2(shown.informativeText.contains(QString::fromUtf8(
                 "não aceitam caracteres de controle (NUL, quebras de linha, escapes)")),
             qPrintable(shown.informativeText));
    QVERIFY2(!shown.informativeText.contains(password), qPrintable(shown.informativeText));
}

void tst_hostile_cards::listTextsStayPlain_data() {
    // Where the table shows a card's serial: its cell, the tooltip of a card that shares
    // its address, the details under the status line (after a filter that keeps it).
    QTest::addColumn<QString>("serial");
    QTest::newRow("bold markup") << QStringLiteral("<b>x</b>");
    QTest::newRow("an image") << QStringLiteral("<img src=x>");
    QTest::newRow("an entity") << QStringLiteral("&lt;i&gt;");
}

void tst_hostile_cards::listTextsStayPlain() {
    QFETCH(QString, serial);
    SimulatedCards sim(
        {QStringLiteral("serial=\"%1\" mac=02:5A:C3:D1:00:03 ip=10.60.0.3").arg(serial),
         QStringLiteral("serial=PLAIN mac=02:5A:C3:D1:00:04 ip=10.60.0.3")});
    QVERIFY2(sim.isReady(), qPrintable(sim.error()));
    MainWindow window(*link);
    QSignalSpy searched(&window, &MainWindow::searchFinished);
    window.show();
    QVERIFY(searched.wait(10000));
    const CardTable table = cardTable(&window);
    QCOMPARE(table.rowCount(), 2);
    // Row 0 is the last answer; either order, the hostile card is found by its MAC.
    const int hostile = table.item(0, 1).text() == QLatin1String("02:5A:C3:D1:00:03") ? 0 : 1;
    QCOMPARE(table.item(hostile, 0).text(), serial);
    // The other card's tooltip names the hostile one; shown as Qt shows a tooltip.
    const QString tip = table.item(1 - hostile, 2).index().data(Qt::ToolTipRole).toString();
    QTextDocument shown;
    if (Qt::mightBeRichText(tip))
        shown.setHtml(tip);
    else
        shown.setPlainText(tip);
    QVERIFY2(shown.toPlainText().contains(serial + QStringLiteral(", MAC 02:5A:C3:D1:00:03")),
             qPrintable(tip));
    // The status line with a filter, and the details of the card the user picks.
    window.findChild<QLineEdit *>(QStringLiteral("filterEdit"))
        ->setText(QStringLiteral("D1:00:03"));
    QCOMPARE(table.rowCount(), 1);
    QMetaObject::invokeMethod(&window, "onCardClicked",
                              Q_ARG(QModelIndex, table.item(0, 0).index()));
    const QString panel =
        window.findChild<QTextBrowser *>(QStringLiteral("detailsBrowser"))->toPlainText();
    QVERIFY2(panel.contains(QString::fromUtf8("Número de série:   ") + serial), qPrintable(panel));
    QVERIFY2(panel.contains(QStringLiteral("PLAIN, MAC 02:5A:C3:D1:00:04")), qPrintable(panel));
}

QTEST_MAIN(tst_hostile_cards)
#include "tst_hostile_cards.moc"
