// The main window's card list on a simulated segment: the context menu's entries and
// the copies they and Ctrl+C make, the status line under a filter, the details that
// follow the selection however it moves, a click taken during an automatic search, the
// table growing with the window, and the MAC window's key sequence typed in the filter.

#include "cardtable.h"
#include "macrecordwindow.h"
#include "mainwindow.h"
#include "quicklink.h"
#include "simulatedcards.h"
#include "uilanguage.h"

#include <QtTest>

#include <QClipboard>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTextBrowser>

namespace {

// The three cards share the MAC prefix 02:5A:C3:90:00 and sit on three different subnets. A filter
// on that prefix keeps all of them, and a filter on part of one IP keeps only that card.
const QString CARD_A =
    QStringLiteral("serial=SN-A mac=02:5A:C3:90:00:0A ip=192.168.0.10 mask=255.255.255.0 "
                   "gateway=192.168.0.1 firmware=2.1.0");
const QString CARD_B = QStringLiteral("serial=SN-B mac=02:5A:C3:90:00:0B ip=10.0.0.5 "
                                      "mask=255.0.0.0 gateway=10.0.0.1 firmware=2.2.0");
const QString CARD_C = QStringLiteral("serial=SN-C mac=02:5A:C3:90:00:0C ip=172.16.0.9 "
                                      "mask=255.255.0.0 gateway=172.16.0.1 firmware=1.0");

// The details browser's whole plain text. With no card selected it holds the status line, and
// after a click it holds that card's details, after any status lines.
QString panel(QWidget *w) {
    return w->findChild<QTextBrowser *>(QStringLiteral("detailsBrowser"))->toPlainText();
}

QLineEdit *filterField(QWidget *w) {
    return w->findChild<QLineEdit *>(QStringLiteral("filterEdit"));
}

// Column 0 of every row, in the view's current order after sorting and filtering. Tests compare
// this list before they pick a row by index, so a row number always means a known card.
QStringList serials(const CardTable &table) {
    QStringList texts;
    for (int row = 0; row < table.rowCount(); ++row)
        texts << table.item(row, 0).text();
    return texts;
}

} // namespace

// Each test function starts its own SimulatedCards, opens a window on the shared link, and acts on
// the card table through the CardTable wrapper and helpers that look up widgets by object name.
class tst_mainwindow_list : public QObject {
    Q_OBJECT

private:
    // Replaced in cleanup after every test function, so a setting one test makes on it, such as
    // the search window, never reaches the next one.
    std::unique_ptr<CardLink> link = quickLink();
    // Filled once in initTestCase, before any window is built, and kept for the whole run.
    UiLanguage::Installed language;
    // A window after its first search of the cards A, B and C (C answered last).
    std::unique_ptr<MainWindow> openWindow();

private slots:
    void initTestCase();
    void cleanup();
    void copies_data();
    void copies();
    void statusLineWithFilter();
    void detailsFollowSelection_data();
    void detailsFollowSelection();
    void clickDuringAutomaticSearch();
    void tableGrowsWithWindow();
    void columnsShareTheWidth_data();
    void columnsShareTheWidth();
    void doubleClickOnAnEdgeFitsItsColumn();
    void macSequenceFromFilter();
    void exportsEveryCardInArrivalOrder_data();
    void exportsEveryCardInArrivalOrder();
};

void tst_mainwindow_list::initTestCase() {
    // Switches off debug output of every logging category, so search logs do not bury the test
    // results.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    // Installed before the first MainWindow exists, so every text the window shows comes out in
    // the wording the expected strings below use.
    language = UiLanguage::install(UiLanguage::Program::Window, QLocale::c());
    // No card can answer without the simulated segment, so the run stops here with a hint on how
    // to start it.
    QVERIFY2(SimulatedCards::segmentAvailable(), "run through tools/segment.sh");
}

void tst_mainwindow_list::cleanup() {
    link = quickLink();
}

// Makes the window and shows it, waits for its first search, then makes it the active window.
std::unique_ptr<MainWindow> tst_mainwindow_list::openWindow() {
    auto window = std::make_unique<MainWindow>(*link);
    // The spy is made before show(), so a search that ends while the window is being shown is
    // still caught.
    QSignalSpy searched(window.get(), &MainWindow::searchFinished);
    window->show();
    // Only warns on a timeout; a test that needs the cards then fails at its own row check, and
    // this warning tells why.
    if (!searched.wait(8000))
        qWarning("the first search did not come");
    // Key clicks such as Ctrl+L and Ctrl+C sent to the window or its children need it to be the
    // active window.
    QApplication::setActiveWindow(window.get());
    if (!QTest::qWaitForWindowActive(window.get()))
        qWarning("the window is not active");
    return window;
}

void tst_mainwindow_list::copies_data() {
    QTest::addColumn<int>("entry"); // the menu entry; -1: Ctrl+C on the table
    QTest::addColumn<QString>("copied");

    // The row names follow the menu entries' wording. The numbers index the menu's action list
    // from the top, so an entry added above these shifts them.
    QTest::newRow("Copiar número de série") << 4 << "SN-B";
    QTest::newRow("Copiar MAC") << 5 << "02:5A:C3:90:00:0B";
    QTest::newRow("Copiar IP") << 6 << "10.0.0.5";
    // Ctrl+C puts the selected row's serial, MAC and IP on one line, separated by tabs.
    QTest::newRow("Ctrl+C") << -1 << "SN-B\t02:5A:C3:90:00:0B\t10.0.0.5";
}

void tst_mainwindow_list::copies() {
    QFETCH(int, entry);
    QFETCH(QString, copied);
    // SN-B answers after SN-A, and the newest answer goes on top, so SN-B is row 0, as the next
    // comparison checks.
    SimulatedCards sim({CARD_A, CARD_B});
    QVERIFY2(sim.isReady(), qPrintable(sim.error()));
    auto window = openWindow();
    const CardTable table = cardTable(window.get());
    QCOMPARE(serials(table), (QStringList{"SN-B", "SN-A"}));
    // A known text goes in first, so a copy that does nothing leaves "before" and fails, instead
    // of passing on text an earlier row left.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    if (entry < 0) {
        // The table takes the focus and row 0 (SN-B) is selected, so Ctrl+C goes to the view with
        // SN-B selected.
        table->setFocus();
        table->selectRow(0);
        QTest::keyClick(table.view(), Qt::Key_C, Qt::ControlModifier);
    } else {
        // Row 1 is selected; a right click on row 0 selects it before the menu opens.
        table->selectRow(1);
        // The centre of row 0's IP cell, in viewport coordinates, which is what the menu slot
        // takes.
        const QPoint pos = table.visualItemRect(table.item(0, 2)).center();
        // Invokes the slot by name with that point, as a right click would. It must stay a slot or
        // invokable, or the QVERIFY fails.
        QVERIFY(QMetaObject::invokeMethod(window.get(), "onCardMenuRequested", Q_ARG(QPoint, pos)));
        // The slot itself moved the selection from row 1 to the clicked row 0 before the menu
        // opened.
        QCOMPARE(window->selectedCard().record->serialNumber(), QStringLiteral("SN-B"));
        QMenu *menu = nullptr;
        // Polls until the window has a visible QMenu child; the assignment inside keeps the
        // pointer for the trigger below.
        QTRY_VERIFY((menu = window->findChild<QMenu *>()) != nullptr && menu->isVisible());
        // trigger() runs the entry as a click on it would.
        menu->actions().at(entry)->trigger();
        // Closed here so the menu does not stay open into the next data row.
        menu->close();
    }
    QCOMPARE(QGuiApplication::clipboard()->text(), copied);
}

void tst_mainwindow_list::statusLineWithFilter() {
    SimulatedCards sim({CARD_A, CARD_B, CARD_C});
    QVERIFY2(sim.isReady(), qPrintable(sim.error()));
    auto window = openWindow();
    // With no filter, the status line only counts the cards found.
    QCOMPARE(panel(window.get()), QStringLiteral("3 nobreak(s) localizado(s) na rede"));
    // Ctrl+L, sent to the window, must put the focus in the filter field.
    QTest::keyClick(window.get(), Qt::Key_L, Qt::ControlModifier);
    QLineEdit *filter = filterField(window.get());
    QVERIFY(filter->hasFocus());
    // Lower case and without colons, this still matches every card's MAC. The unchanged status
    // line shows that all three rows stay.
    QTest::keyClicks(filter, QStringLiteral("025ac3900"));
    // Every card still shown: no count.
    QCOMPARE(panel(window.get()), QStringLiteral("3 nobreak(s) localizado(s) na rede"));
    filter->clear();
    QTest::keyClicks(filter, QStringLiteral("10.0.0"));
    QCOMPARE(panel(window.get()),
             QStringLiteral("3 nobreak(s) localizado(s) na rede\nMostrando 1 de 3"));
    // Escape in the field empties it, and the count line goes with the filter.
    QTest::keyClick(filter, Qt::Key_Escape);
    QVERIFY(filter->text().isEmpty());
    QCOMPARE(panel(window.get()), QStringLiteral("3 nobreak(s) localizado(s) na rede"));
}

void tst_mainwindow_list::detailsFollowSelection_data() {
    QTest::addColumn<QString>("clicked"); // the card clicked first
    QTest::addColumn<QString>("move");    // what moves the selection after the click
    QTest::addColumn<QString>("serial");

    // The rows are SN-C, SN-B, SN-A, and SN-C is row 0, so Down from it lands on SN-B.
    QTest::newRow("arrow down") << "SN-C"
                                << "down"
                                << "SN-B";
    // Typing into the view runs its keyboard search, which jumps to the row whose first column
    // starts with "SN-A".
    QTest::newRow("type-ahead") << "SN-C"
                                << "type"
                                << "SN-A";
    QTest::newRow("a sort by IP") << "SN-C"
                                  << "sort"
                                  << "SN-C";
    // A card that answers for the first time comes on top: the clicked card moves down.
    QTest::newRow("a search that keeps it") << "SN-C"
                                            << "search"
                                            << "SN-C";
    // "16" hides SN-B (10.0.0.5): SN-A moves up from the last row, not to the first.
    QTest::newRow("a filter that keeps it") << "SN-A"
                                            << "filter"
                                            << "SN-A";
}

void tst_mainwindow_list::detailsFollowSelection() {
    QFETCH(QString, clicked);
    QFETCH(QString, move);
    QFETCH(QString, serial);
    SimulatedCards sim({CARD_A, CARD_B, CARD_C});
    QVERIFY2(sim.isReady(), qPrintable(sim.error()));
    auto window = openWindow();
    const CardTable table = cardTable(window.get());
    QCOMPARE(serials(table), (QStringList{"SN-C", "SN-B", "SN-A"}));
    // The row comes from the live order, so each data row names a card, not a row number.
    const int clickedRow = int(serials(table).indexOf(clicked));
    // A real click on the viewport, so the selection goes through the view's own mouse handling.
    QTest::mouseClick(table.viewport(), Qt::LeftButton, {},
                      table.visualItemRect(table.item(clickedRow, 0)).center());
    // The details begin with the serial line. The run of spaces after the colon is part of the
    // expected text.
    QVERIFY(
        panel(window.get())
            .startsWith(QString::fromUtf8("Número de série:   ") + clicked + QLatin1Char('\n')));
    // Declared out here so that, when the "search" branch fills it, the fourth card keeps
    // answering until the test ends.
    std::unique_ptr<SimulatedCards> newcomer;
    if (move == QLatin1String("down")) {
        QTest::keyClick(table.view(), Qt::Key_Down);
    } else if (move == QLatin1String("type")) {
        QTest::keyClicks(table.view(), QStringLiteral("SN-A"));
    } else if (move == QLatin1String("sort")) {
        table->horizontalHeader()->setSortIndicator(2, Qt::DescendingOrder);
        QCOMPARE(serials(table), (QStringList{"SN-A", "SN-C", "SN-B"}));
    } else if (move == QLatin1String("search")) {
        newcomer = std::make_unique<SimulatedCards>(QStringList{QStringLiteral(
            "serial=SN-D mac=02:5A:C3:90:00:0D ip=10.0.0.7 mask=255.0.0.0 gateway=10.0.0.1")});
        QVERIFY2(newcomer->isReady(), qPrintable(newcomer->error()));
        QSignalSpy searched(window.get(), &MainWindow::searchFinished);
        // startSearch is invoked by name, so it must stay a slot or invokable.
        QVERIFY(QMetaObject::invokeMethod(window.get(), "startSearch"));
        QVERIFY(searched.wait(6000));
        // SN-D answers for the first time and goes on top, so every earlier row moves down one.
        QCOMPARE(serials(table), (QStringList{"SN-D", "SN-C", "SN-B", "SN-A"}));
    } else {
        // Setting the text directly, without key clicks, is enough to filter. "16" is in SN-C's
        // 172.16.x and in SN-A's 192.168.x, but not in any field of SN-B.
        filterField(window.get())->setText(QStringLiteral("16"));
        QCOMPARE(serials(table), (QStringList{"SN-C", "SN-A"}));
    }
    // The window's selected card, not just the highlighted row, must be the expected one.
    QCOMPARE(window->selectedCard().record->serialNumber(), serial);
    const QString shown = panel(window.get());
    const QString expected = QString::fromUtf8("Número de série:   ") + serial + QLatin1Char('\n');
    // The serial line may come first or after status lines, so both places are accepted. On a
    // failure the message shows the whole panel.
    QVERIFY2(shown.startsWith(expected) || shown.contains(QLatin1Char('\n') + expected),
             qPrintable(shown));
}

void tst_mainwindow_list::clickDuringAutomaticSearch() {
    // SN-LATE answers 1500 ms late and gives only a serial and a MAC.
    SimulatedCards sim(
        {CARD_A, CARD_B, QStringLiteral("serial=SN-LATE mac=02:5A:C3:90:00:31 delay_ms=1500")});
    QVERIFY2(sim.isReady(), qPrintable(sim.error()));
    link->setSearchWindow(CardLink::SEARCH_WINDOW); // long enough for the late reply
    auto window = openWindow();
    const CardTable table = cardTable(window.get());
    QSignalSpy searched(window.get(), &MainWindow::searchFinished);
    // Invoked as the periodic timer would. The search this starts must still be running for the
    // checks below.
    QVERIFY(QMetaObject::invokeMethod(window.get(), "onPeriodicTimeout"));
    QVERIFY(window->isSearching());
    // Nothing is held: the buttons and the table take a click at once.
    for (const char *name : {"webButton", "settingsButton", "searchButton", "exitButton"})
        QVERIFY2(window->findChild<QPushButton *>(QLatin1String(name))->isEnabled(), name);
    QVERIFY(table->isEnabled());
    // The last row, whichever card it holds; a card that arrives late goes on top, not here.
    const int row = table.rowCount() - 1;
    QTest::mouseClick(table.viewport(), Qt::LeftButton, {},
                      table.visualItemRect(table.item(row, 0)).center());
    QVERIFY(window->isSearching());
    // The click takes effect at once, although the search is still running.
    QCOMPARE(window->selectedKey(), table.item(row, 0).key());
    QVERIFY(searched.wait(6000));
    // The card clicked stays the user's.
    QCOMPARE(window->selectedKey(), table.item(table.rowCount() - 1, 0).key());
}

void tst_mainwindow_list::tableGrowsWithWindow() {
    CardLink nowhere(QString(), CardLink::SearchScope::nowhere()); // no search here
    MainWindow window(nowhere);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const int menuHeight = window.menuBar()->sizeHint().height();
    // The window opens at the form's 640 by 510, plus the menu bar's height, which differs by
    // platform and style.
    QCOMPARE(window.size(), QSize(640, 510 + menuHeight));
    const QRect table = cardTable(&window)->geometry();
    const QRect details =
        window.findChild<QTextBrowser *>(QStringLiteral("detailsBrowser"))->geometry();
    // 260 pixels wider and 190 taller in its central area.
    window.resize(900, 700 + menuHeight);
    // Waits until the layout has applied the resize before any geometry is read.
    QTRY_COMPARE(window.centralWidget()->size(), QSize(900, 700));
    // The table and the details share the new height.
    QCOMPARE(cardTable(&window)->geometry(), table.adjusted(0, 0, 260, 95));
    QCOMPARE(window.findChild<QTextBrowser *>(QStringLiteral("detailsBrowser"))->geometry(),
             details.adjusted(0, 95, 260, 190));
    // Not smaller than the form.
    window.resize(300, 200);
    QCOMPARE(window.size(), QSize(640, 510 + menuHeight));
}

void tst_mainwindow_list::columnsShareTheWidth_data() {
    QTest::addColumn<int>("gained");     // pixels beyond the form's width
    QTest::addColumn<QString>("serial"); // the serial column's width: "form", "fit", "form+N"

    QTest::newRow("the form's size: the form's widths") << 0 << "form";
    // 460 extra pixels are taken as enough for the long serial to fit whole. The remainder goes to
    // the last column, not to the serial column.
    QTest::newRow("enough for the longest serial") << 460 << "fit";
    // All 12 extra pixels go to the serial column: 140 + 12 = 152, still short of what the serial
    // needs.
    QTest::newRow("less than the longest serial needs: all of it") << 12 << "form+12";
}

void tst_mainwindow_list::columnsShareTheWidth() {
    QFETCH(int, gained);
    QFETCH(QString, serial);
    // The long serial is what makes column 0 too narrow at the form's width.
    SimulatedCards sim({CARD_A, QStringLiteral("serial=SALA-SERVIDORES-BLOCO-B-RACK-07 "
                                               "mac=02:5A:C3:90:00:3A ip=192.168.0.30")});
    QVERIFY2(sim.isReady(), qPrintable(sim.error()));
    auto window = openWindow();
    const CardTable table = cardTable(window.get());
    QHeaderView *header = table->horizontalHeader();
    // Column 0's width at the form's size. Column 1 keeps this same 140 in every data row.
    const int formWidth = header->sectionSize(0);
    QCOMPARE(formWidth, 140);
    // The longest serial needs more than the form gives it.
    const int fit = static_cast<QAbstractItemView *>(table.view())->sizeHintForColumn(0);
    // The "form+12" row needs fit above 152; otherwise the column would reach fit and that row
    // would be measuring "fit".
    QVERIFY2(fit > formWidth + 12, qPrintable(QString::number(fit)));
    const int menuHeight = window->menuBar()->sizeHint().height();
    // Only the width changes; the height stays the form's.
    window->resize(640 + gained, 510 + menuHeight);
    QTRY_COMPARE(window->centralWidget()->width(), 640 + gained);
    // Picks the width column 0 should have from the data row's name: 140, fit, or 152.
    const int expected = serial == QLatin1String("form")  ? formWidth
                         : serial == QLatin1String("fit") ? fit
                                                          : formWidth + 12;
    QCOMPARE(header->sectionSize(0), expected);
    QCOMPARE(header->sectionSize(1), formWidth);
    // The last column takes the rest.
    QCOMPARE(header->sectionPosition(2) + header->sectionSize(2), header->viewport()->width());
    // A search that ends keeps it so.
    QSignalSpy searched(window.get(), &MainWindow::searchFinished);
    // A finished search must not set column 0 back to the form's width.
    QVERIFY(QMetaObject::invokeMethod(window.get(), "startSearch"));
    QVERIFY(searched.wait(8000));
    QCOMPARE(header->sectionSize(0), expected);
}

void tst_mainwindow_list::doubleClickOnAnEdgeFitsItsColumn() {
    SimulatedCards sim({CARD_A, QStringLiteral("serial=SALA-SERVIDORES-BLOCO-B-RACK-07 "
                                               "mac=02:5A:C3:90:00:3A ip=192.168.0.30")});
    QVERIFY2(sim.isReady(), qPrintable(sim.error()));
    auto window = openWindow();
    const CardTable table = cardTable(window.get());
    QHeaderView *header = table->horizontalHeader();
    const int fit = static_cast<QAbstractItemView *>(table.view())->sizeHintForColumn(0);
    QVERIFY(fit > header->sectionSize(0));
    // The edge between the serial and the MAC columns.
    const QPoint edge(header->sectionViewportPosition(1) - 1, header->height() / 2);
    // A double click on that edge must size column 0 to its contents, exactly the fit measured
    // above.
    QTest::mouseDClick(header->viewport(), Qt::LeftButton, {}, edge);
    QCOMPARE(header->sectionSize(0), fit);
    // The user's width stays across searches.
    QSignalSpy searched(window.get(), &MainWindow::searchFinished);
    QVERIFY(QMetaObject::invokeMethod(window.get(), "startSearch"));
    QVERIFY(searched.wait(8000));
    // The width set by the user stays through a search that rebuilds nothing the user chose.
    QCOMPARE(header->sectionSize(0), fit);
}

void tst_mainwindow_list::macSequenceFromFilter() {
    SimulatedCards sim({CARD_A});
    QVERIFY2(sim.isReady(), qPrintable(sim.error()));
    auto window = openWindow();
    // Ctrl+L moves the focus into the filter field first, so the sequence below is typed while the
    // line edit has it.
    QTest::keyClick(window.get(), Qt::Key_L, Qt::ControlModifier);
    QLineEdit *filter = filterField(window.get());
    QVERIFY(filter->hasFocus());
    // Ctrl+F, Ctrl+D, Ctrl+R, each sent to the focused filter field. The sequence must still open
    // the MAC window.
    for (Qt::Key key : {Qt::Key_F, Qt::Key_D, Qt::Key_R})
        QTest::keyClick(filter, key, Qt::ControlModifier);
    QVERIFY(window->macRecordingWindow()->isVisible());
    // Closed, so the MAC window does not stay open after the test.
    window->macRecordingWindow()->close();
}

void tst_mainwindow_list::exportsEveryCardInArrivalOrder_data() {
    // -1 leaves the table in arrival order; other values sort by that column, descending.
    QTest::addColumn<int>("sortColumn"); // -1: as listed
    QTest::addColumn<QString>("filter");
    QTest::newRow("as listed") << -1 << "";
    QTest::newRow("sorted by IP, descending") << 2 << "";
    // "16" hides SN-B only (see the filter row above).
    QTest::newRow("a filter that hides one") << -1 << "16";
    // Sorted and filtered to a single row; the file must still list all three cards.
    QTest::newRow("sorted by serial and filtered") << 0 << "SN-C";
}

// EXPORTAR writes every card the search found, the first to answer first, whatever the
// table shows.
void tst_mainwindow_list::exportsEveryCardInArrivalOrder() {
    QFETCH(int, sortColumn);
    QFETCH(QString, filter);
    SimulatedCards sim({CARD_A, CARD_B, CARD_C});
    QVERIFY2(sim.isReady(), qPrintable(sim.error()));
    auto window = openWindow();
    const CardTable table = cardTable(window.get());
    QCOMPARE(serials(table), (QStringList{"SN-C", "SN-B", "SN-A"}));
    // Column 0 holds the serials and column 2 the IPs; descending reverses the serial order.
    if (sortColumn >= 0)
        table->horizontalHeader()->setSortIndicator(sortColumn, Qt::DescendingOrder);
    // Empty text in the rows that do not filter.
    filterField(window.get())->setText(filter);
    // The directory and the written file go away when the test function ends.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cards.csv"));
    // The chooser returns the temporary path, so no save dialog opens. The lambda captures path by
    // reference, and path lives until the function returns.
    window->setSaveFileChooser([&](QWidget *) { return path; });
    QTest::mouseClick(window->findChild<QPushButton *>(QStringLiteral("exportButton")),
                      Qt::LeftButton);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    // The order is A, B, C, the order they answered, although the table shows C first and may sort
    // or hide rows.
    QCOMPARE(lines.mid(1, 3), (QList<QByteArray>{"192.168.0.10;SN-A;02:5A:C3:90:00:0A",
                                                 "10.0.0.5;SN-B;02:5A:C3:90:00:0B",
                                                 "172.16.0.9;SN-C;02:5A:C3:90:00:0C"}));
    QCOMPARE(lines.size(), 5); // the header, three cards, nothing after the last line's end
}

QTEST_MAIN(tst_mainwindow_list)
#include "tst_mainwindow_list.moc"
