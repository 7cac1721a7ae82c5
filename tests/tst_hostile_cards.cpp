// Cards that send what no card should: texts that fill their field without an end,
// bytes that are not UTF-8, markup and control characters, and hundreds of cards with
// one serial number. The main window shows them as text and exports a file that reads
// back field for field. Runs on a simulated segment.

#include "cardtable.h"
#include "csvreader.h"
#include "mainwindow.h"
#include "simulatedcards.h"
#include "uilanguage.h"

#include <QtTest>

#include <QLineEdit>
#include <QPushButton>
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

} // namespace

class tst_hostile_cards : public QObject {
    Q_OBJECT

private:
    // The link the windows are given, new for each test, and the interface the
    // attached cards answered on (their commands go out of it).
    std::unique_ptr<CardLink> link = std::make_unique<CardLink>();
    QString cardInterface;
    UiLanguage::Installed language;

private slots:
    void initTestCase();
    void shownAndExportedSafely();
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

    const CardTable table = cardTable(&window);
    auto *panel = window.findChild<QTextBrowser *>(QStringLiteral("detailsBrowser"));
    // The listed cards, the oldest answer first.
    CardRecordList records;
    for (const FoundCard &card : window.listedCards())
        records << card.record;
    QCOMPARE(records.size(), SAME_SERIAL_CARDS + 5);
    QCOMPARE(table.rowCount(), records.size());

    // Every row shows its card's texts as they are; the details panel takes markup
    // and control characters from a card as text (clicking the MAC cell, which is unique).
    for (int row = 0; row < table.rowCount(); ++row) {
        const auto &record = records.at(records.size() - 1 - row);
        QCOMPARE(table.item(row, 0).text(), record->serialNumber());
        QCOMPARE(table.item(row, 1).text(), record->macText());
    }
    for (int row = table.rowCount() - 5; row < table.rowCount(); ++row) {
        QMetaObject::invokeMethod(&window, "onCardClicked",
                                  Q_ARG(QModelIndex, table.item(row, 1).index()));
        const QString shown = panel->toPlainText();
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
    QCOMPARE(records.first()->serialNumber(), QString(32, QLatin1Char('S')));

    // The export reads back as one header and one row of three fields per card.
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
    QCOMPARE(rows.size(), records.size() + 1);
    for (int i = 0; i < records.size(); ++i) {
        const QStringList expected{records[i]->ipText(), records[i]->serialNumber(),
                                   records[i]->macText()};
        QCOMPARE(rows[i + 1], expected);
    }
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
