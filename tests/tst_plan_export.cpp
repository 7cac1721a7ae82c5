// "Exportar planejamento" of the main window on a simulated segment, read back by the
// command line: apply --dry-run finds nothing to change on any card, check finds every
// card as planned, and list --as-plan writes the same bytes.

#include "clirunner.h"
#include "mainwindow.h"
#include "modalboxwatcher.h"
#include "quicklink.h"
#include "simulatedcards.h"
#include "uilanguage.h"

#include <QtTest>

#include <QAction>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

class tst_plan_export : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void readBackUnchanged_data();
    void readBackUnchanged();

private:
    UiLanguage::Installed language;
    QTemporaryDir dir;
};

void tst_plan_export::initTestCase() {
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    language = UiLanguage::install(UiLanguage::Program::Window, QLocale::c());
    QVERIFY2(SimulatedCards::segmentAvailable(), "run through tools/segment.sh");
    QVERIFY(dir.isValid());
}

void tst_plan_export::readBackUnchanged_data() {
    QTest::addColumn<QStringList>("cards");
    QTest::addColumn<int>("exitCode");         // of apply --dry-run
    QTest::addColumn<QStringList>("results");  // of its rows, by line
    QTest::addColumn<QStringList>("guarded");  // fields the sheet holds with the formula guard
    QTest::addColumn<QByteArray>("sheetRows"); // the sheet's rows, as written here

    const QStringList open{
        QStringLiteral("serial=NB-01 mac=02:5A:C3:91:00:01 ip=10.203.0.21 mask=255.255.255.0 "
                       "gateway=10.203.0.1"),
        QString::fromUtf8("serial=\"AÇÃO;7\" mac=02:5A:C3:91:00:02 ip=10.203.0.22 "
                          "mask=255.255.0.0 gateway=10.203.0.254"),
        QStringLiteral("serial=NB-03 mac=02:5A:C3:91:00:03 dhcp=on ip=10.203.0.23"),
    };
    // A card on DHCP leaves its address cells empty; a field with the separator is quoted.
    const QByteArray openRows(
        "NB-01;02:5A:C3:91:00:01;10.203.0.21;255.255.255.0;10.203.0.1;não;\n"
        "\"AÇÃO;7\";02:5A:C3:91:00:02;10.203.0.22;255.255.0.0;10.203.0.254;não;\n"
        "NB-03;02:5A:C3:91:00:03;;;;sim;\n");
    QTest::newRow("open cards, static and on DHCP")
        << open << 0 << QStringList{"unchanged", "unchanged", "unchanged"} << QStringList()
        << openRows;
    // A protected card's user is in the sheet, its password is not: as nothing changes,
    // apply needs no login for it.
    QTest::newRow("a protected card too")
        << (QStringList(open) << QStringLiteral("serial=NB-04 mac=02:5A:C3:91:00:04 ip=10.203.0.24 "
                                                "mask=255.255.255.0 gateway=10.203.0.1 "
                                                "protected=1 user=tecnico password=s3nha"))
        << 0 << QStringList{"unchanged", "unchanged", "unchanged", "unchanged"} << QStringList()
        << openRows + "NB-04;02:5A:C3:91:00:04;10.203.0.24;255.255.255.0;10.203.0.1;não;tecnico\n";
    // A serial and a user that a spreadsheet would run as formulas: written as text (a
    // leading apostrophe), read back as the cards report them.
    QTest::newRow("card fields a spreadsheet would run: guarded, still as planned")
        << QStringList{QStringLiteral("serial=\"=HYPERLINK(1)\" mac=02:5A:C3:91:00:05 "
                                      "ip=10.203.0.25 mask=255.255.255.0 gateway=10.203.0.1"),
                       QStringLiteral("serial=@SUM mac=02:5A:C3:91:00:06 ip=10.203.0.26 "
                                      "mask=255.255.255.0 gateway=10.203.0.1 protected=1 "
                                      "user=-tec password=s3nha")}
        << 0 << QStringList{"unchanged", "unchanged"}
        << QStringList{"'=HYPERLINK(1);", "'@SUM;", ";'-tec\n"}
        << QByteArray("'=HYPERLINK(1);02:5A:C3:91:00:05;10.203.0.25;255.255.255.0;10.203.0.1;não;\n"
                      "'@SUM;02:5A:C3:91:00:06;10.203.0.26;255.255.255.0;10.203.0.1;não;'-tec\n");
}

void tst_plan_export::readBackUnchanged() {
    QFETCH(QStringList, cards);
    QFETCH(int, exitCode);
    QFETCH(QStringList, results);
    QFETCH(QStringList, guarded);
    QFETCH(QByteArray, sheetRows);
    SimulatedCards sim(cards);
    QVERIFY2(sim.isReady(), qPrintable(sim.error()));
    CardLink link(QString(), CardLink::SearchScope::only(SimulatedCards::hostInterface()));
    link.setSearchWindow(QUICK_SEARCH_WINDOW);
    MainWindow window(link);
    QSignalSpy searched(&window, &MainWindow::searchFinished);
    window.show();
    QVERIFY(searched.wait(8000));
    QCOMPARE(searched.first().first().toInt(), cards.size());

    const QString path = dir.filePath(QStringLiteral("%1.csv").arg(QTest::currentDataTag()));
    window.plans().setSaveChooser([path](QWidget *) { return path; });
    auto *exportAction = window.findChild<QAction *>(QStringLiteral("exportPlanAction"));
    QVERIFY(exportAction && exportAction->isEnabled());
    ModalBoxWatcher boxes;
    exportAction->trigger();
    // The window says where the sheet went.
    QCOMPARE(boxes.boxes().size(), 1);
    QCOMPARE(boxes.boxes().first().informativeText,
             QStringLiteral("Planejamento exportado para %1").arg(QDir::toNativeSeparators(path)));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray sheet = file.readAll();
    // Every byte as this test writes it: a writer that left a setting out would read
    // back as "unchanged" through the program's own reader.
    QCOMPARE(sheet,
             QByteArray("\xEF\xBB\xBFserial;mac;ip;mask;gateway;dhcp;login_user\n") + sheetRows);
    QVERIFY(!sheet.contains("s3nha"));
    for (const QString &field : guarded)
        QVERIFY2(sheet.contains(field.toUtf8()), sheet.constData());

    const CliRun dryRun = CliRunner::run(
        {QStringLiteral("apply"), path, QStringLiteral("--dry-run"), QStringLiteral("--json")});
    QVERIFY2(dryRun.finished && dryRun.exitCode == exitCode, qPrintable(dryRun.failText()));
    const QJsonObject report = QJsonDocument::fromJson(dryRun.out.toUtf8()).object();
    QCOMPARE(report.value(QStringLiteral("errors")).toArray(), QJsonArray());
    const QJsonArray rows = report.value(QStringLiteral("rows")).toArray();
    QStringList found;
    for (const QJsonValue &row : rows) {
        found << row.toObject().value(QStringLiteral("result")).toString();
        QCOMPARE(row.toObject().value(QStringLiteral("changes")).toArray(), QJsonArray());
    }
    QCOMPARE(found, results);

    const CliRun check = CliRunner::run({QStringLiteral("check"), path, QStringLiteral("--json")});
    QVERIFY2(check.finished && check.exitCode == 0, qPrintable(check.failText()));
    const QJsonObject compared = QJsonDocument::fromJson(check.out.toUtf8()).object();
    QCOMPARE(compared.value(QStringLiteral("as-planned")).toInt(), cards.size());

    // The bytes as written, the byte-order mark first (a text read would drop it).
    QProcess list;
    list.start(CliRunner::program(), {QStringLiteral("list"), QStringLiteral("--as-plan")});
    QVERIFY(list.waitForFinished(60000));
    QCOMPARE(list.exitCode(), 0);
    QCOMPARE(list.readAllStandardOutput(), sheet);
    QCOMPARE(sim.settingsCommandsReceived(), 0);
}

QTEST_MAIN(tst_plan_export)
#include "tst_plan_export.moc"
