// The main window on a simulated segment (two ports): its form, the search cycle and
// the table, the selection, the details panel and the card's web page.

#include "loopgap.h"
#include "maintenancewindow.h"
#include "mainwindow.h"
#include "modalboxwatcher.h"
#include "quicklink.h"
#include "settingsdialog.h"
#include "simulatedcards.h"
#include "uilanguage.h"

#include "cardtable.h"
#include "warningrecorder.h"
#include "widgetchild.h"

#include <QtTest>

#include <QDesktopServices>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTextBrowser>

#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace {

// Card A answers at once, with no delay_ms, so in a search with B and C it answers first and ends
// up in the bottom row. Its MAC is already upper case.
const QString CARD_A =
    QStringLiteral("serial=SN-A mac=02:5A:C3:90:00:0A ip=192.168.0.10 mask=255.255.255.0 "
                   "gateway=192.168.0.1 firmware=2.1.0");
// Card B's MAC is in lower case, and the table shows it upper case as 0A:1B:2C:3D:4E:5F. Setting
// protected=1 makes the details read "Protegido por senha:   Sim". Its 200 ms delay puts its
// answer after A's.
const QString CARD_B = QStringLiteral(
    "serial=SN-B mac=0a:1b:2c:3d:4e:5f ip=10.0.0.5 mask=255.0.0.0 "
    "gateway=10.0.0.1 firmware=2.2.0 protected=1 user=admin password=x delay_ms=200");
// Card C reports only zero addresses, with dhcp on. Its 400 ms delay makes it the last to answer,
// so it lands in the top row.
const QString CARD_C = QStringLiteral("serial=SN-C mac=02:5A:C3:90:00:0C ip=0.0.0.0 mask=0.0.0.0 "
                                      "gateway=0.0.0.0 firmware=1.0 dhcp=on delay_ms=400");

// The details panel shows this text in three cases: when the window is made, after a search that
// lists nothing, and after a search on a port that is down while another port still works.
const QString NO_CARD_TEXT = QStringLiteral("Nenhum item localizado na rede");
// The child process started by withoutPrivileges must show exactly this text after its search.
const QString PERMISSION_TEXT =
    QString::fromUtf8("Sem permissão para capturar pacotes de rede. Entre no grupo idevuva (sudo "
                      "adduser SEU_USUÁRIO idevuva) "
                      "ou execute como root.");

// Once initTestCase registers this object as the handler for http, QDesktopServices hands it each
// web page the window opens, instead of starting a browser. Tests compare the list, and cleanup
// empties it.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    // The slot is looked up by the name "open", as given to setUrlHandler, so renaming it breaks
    // that lookup.
    void open(const QUrl &url) { urls << url; }
};

CardTable table(QWidget *w) {
    return cardTable(w);
}
QString status(QWidget *w) {
    // This returns the whole plain text of the details panel, including any site warnings that
    // follow it.
    return child<QTextBrowser>(w, "detailsBrowser")->toPlainText();
}

// The details panel without the site warnings that follow a card's details (every card
// here is outside the host end's network; tst_mainwindow_site tests the warnings).
QString cardDetails(QWidget *w) {
    QStringList lines = status(w).split(QLatin1Char('\n'));
    // Lines are dropped only from the end, so a warning line followed by a details line would
    // stay.
    while (!lines.isEmpty() && lines.last().startsWith(QString::fromUtf8("Atenção: ")))
        lines.removeLast();
    return lines.join(QLatin1Char('\n'));
}

QStringList column(QWidget *w, int col) {
    // The texts of one column, from top to bottom. Per the headers, column 0 is the serial number,
    // 1 the MAC and 2 the IP address.
    QStringList texts;
    for (int row = 0; row < table(w).rowCount(); ++row)
        texts << table(w).item(row, col).text();
    return texts;
}

int discoveries(const SimulatedCards &sim) {
    // This counts the discovery requests the simulator received. Only frames with the card frame
    // size and the discover code count, and each bool adds 0 or 1. One search sends one per port,
    // so the count is 1 right after openWindow.
    int count = 0;
    for (const ReceivedFrame &frame : sim.received())
        count += frame.length == CARD_FRAME_SIZE && frame.code == CMD_DISCOVER;
    return count;
}

// The row of the card with this MAC text, or -1.
int rowOf(QWidget *w, const QString &mac) {
    return column(w, 1).indexOf(mac);
}

QString keyOfSelected(MainWindow *w) {
    const FoundCard card = w->selectedCard();
    // The key has the form "MAC%interface", for example "02:5A:C3:90:00:0A%" followed by the port.
    // With no selected card it is an empty QString, so two empty selections compare equal.
    return card.record ? card.record->macText() + QLatin1Char('%') + card.interfaceName : QString();
}

void clickCell(const CardTable &t, int row, int col, bool twice = false) {
    // The rectangle is in viewport coordinates, which is why the click goes to viewport() rather
    // than to the table.
    const QRect rect = t.visualItemRect(t.item(row, col));
    // A click just before, elsewhere, would otherwise pair up with this one.
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    QTest::mouseClick(t.viewport(), Qt::LeftButton, {}, rect.center());
    // With twice set, the single click is followed by a double click at the same point, and that
    // double click opens the card's web page.
    if (twice)
        QTest::mouseDClick(t.viewport(), Qt::LeftButton, {}, rect.center());
}

} // namespace

// The class runs on the simulated segment. Every test gets a fresh link from cleanup, so a search
// window or scope set by one test never reaches the next.
class tst_mainwindow : public QObject {
    Q_OBJECT

private:
    // The link the windows are given, new for each test, and the interface the
    // attached cards answered on (their commands go out of it).
    std::unique_ptr<CardLink> link = quickLink();
    QString cardInterface;
    // Holds the result of UiLanguage::install for the whole run.
    UiLanguage::Installed language;

private slots:
    void initTestCase();
    void cleanup();

    void form_data();
    void form();
    void tableAndWindowSettings();
    void slotsAreConnectedByName();

    void firstSearchComesByItself();
    void searchListsCardsNewestFirst();
    void searchWithoutCards();
    void f5Searches();
    void periodicTickRespectsPause();
    void contextMenuSearches();

    void anyCellShowsSameCard();
    void webWithoutSelection_data();
    void webWithoutSelection();
    void clickedRowsCardWinsSharedText_data();
    void clickedRowsCardWinsSharedText();
    void failedSearchShowsNoStaleCards_data();
    void failedSearchShowsNoStaleCards();
    void hostileTextsShowLiterally();

    void withoutPrivileges();

    void eventLoopRunsDuringSearch();
    void secondSearchWhileOneRunsStartsNothing_data();
    void secondSearchWhileOneRunsStartsNothing();
    void oneSearchListsEveryPort();
    void rowShowsBeforeSearchEnds();
    void selectionKeptAcrossSearches_data();
    void selectionKeptAcrossSearches();
    void cardAnsweringAgainKeepsItsRow_data();
    void cardAnsweringAgainKeepsItsRow();
    void closingMidSearch();

private:
    std::unique_ptr<MainWindow> openWindow();
    // Receives each http URL that any window opens, through UrlRecorder::open.
    UrlRecorder m_urls;
};

void tst_mainwindow::initTestCase() {
    // Debug output from every category is turned off, so only warnings and worse reach the test
    // log.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    // The texts in the program's own language for this machine's C locale.
    language = UiLanguage::install(UiLanguage::Program::Window, QLocale::c());
    // The child process started by withoutPrivileges runs only that test. It returns here, before
    // the segment check and the URL handler, since its one test uses neither.
    if (qEnvironmentVariableIsSet("UPS_UNPRIVILEGED_CHILD"))
        return;
    // Without the simulated segment, the whole test case stops here with this hint.
    QVERIFY2(SimulatedCards::segmentAvailable(), "run through tools/segment.sh");
    // From now on, QDesktopServices::openUrl with an http URL calls m_urls.open instead of a
    // browser.
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &m_urls, "open");
}

void tst_mainwindow::cleanup() {
    m_urls.urls.clear();
    // Some tests replace the link with a nowhere scope or a single port, or lengthen its search
    // window. A new quickLink puts the default back.
    link = quickLink();
    cardInterface.clear();
}

// A shown main window whose first search (one second after start) has run.
std::unique_ptr<MainWindow> tst_mainwindow::openWindow() {
    // The window is built on the member link, so a test can set the link's scope or search window
    // first.
    auto window = std::make_unique<MainWindow>(*link);
    // The spy exists before show() so the first search cannot finish unobserved. A timeout only
    // warns, and each test then checks the table itself.
    QSignalSpy searched(window.get(), &MainWindow::searchFinished);
    window->show();
    if (!searched.wait(8000))
        qWarning("the first search did not come");
    return window;
}

// Each row names a widget of the form with its geometry, text, image and font weight. An empty
// image means no icon is expected, and a weight of -1 means the font is not checked.
void tst_mainwindow::form_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("text");
    // A button's icon; the background of the banner and the logo.
    QTest::addColumn<QString>("image");
    QTest::addColumn<int>("weight");

    QTest::newRow("bannerView") << "bannerView" << QRect(0, 0, 640, 121) << ""
                                << "bg_topo.png" << -1;
    QTest::newRow("logoView") << "logoView" << QRect(20, 30, 191, 71) << ""
                              << "logo_varnel_principal.png" << -1;
    QTest::newRow("titleLabel") << "titleLabel" << QRect(260, 20, 371, 81) << "ZORED Idevuva"
                                << "" << 75;
    QTest::newRow("webButton") << "webButton" << QRect(20, 140, 130, 50) << "GERENCIAR\nVIA WEB"
                               << "web-icon.png" << 75;
    QTest::newRow("settingsButton") << "settingsButton" << QRect(20, 200, 130, 50) << "CONFIGURAR"
                                    << "config-icon.png" << 75;
    QTest::newRow("searchButton") << "searchButton" << QRect(20, 260, 130, 50) << "PROCURAR"
                                  << "search-icon.png" << 75;
    QTest::newRow("exportButton") << "exportButton" << QRect(20, 320, 130, 50) << "EXPORTAR\nLISTA"
                                  << "export-icon.png" << 75;
    // The leading blanks in the help and exit texts are part of the compared text.
    QTest::newRow("helpButton") << "helpButton" << QRect(20, 380, 130, 50) << "       AJUDA"
                                << "help-icon.png" << 75;
    QTest::newRow("exitButton") << "exitButton" << QRect(20, 440, 130, 50) << "           SAIR"
                                << "exit-icon.png" << 75;
    // The table and the spinner have no text to check, only their geometry and font weight.
    QTest::newRow("cardTable") << "cardTable" << QRect(180, 140, 441, 250) << ""
                               << "" << 50;
    QTest::newRow("detailsBrowser")
        << "detailsBrowser" << QRect(180, 410, 441, 80) << NO_CARD_TEXT << "" << 75;
    QTest::newRow("spinnerLabel") << "spinnerLabel" << QRect(270, 210, 128, 128) << ""
                                  << "" << 50;
    QTest::newRow("topLeftCornerButton") << "topLeftCornerButton" << QRect(0, 0, 50, 50) << ""
                                         << "" << -1;
    QTest::newRow("topRightCornerButton") << "topRightCornerButton" << QRect(590, 0, 50, 50) << ""
                                          << "" << -1;
    QTest::newRow("bottomRightCornerButton")
        << "bottomRightCornerButton" << QRect(590, 480, 50, 50) << ""
        << "" << -1;
    QTest::newRow("bottomLeftCornerButton")
        << "bottomLeftCornerButton" << QRect(0, 480, 50, 50) << ""
        << "" << -1;
}

void tst_mainwindow::form() {
    // Each case checks one widget: its parent and geometry, then text, icon and font according to
    // its kind.
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    QFETCH(QString, text);
    QFETCH(QString, image);
    QFETCH(int, weight);

    link =
        std::make_unique<CardLink>(QString(), CardLink::SearchScope::nowhere()); // no search here
    MainWindow window(*link);
    auto *widget = window.findChild<QWidget *>(name);
    QVERIFY(widget != nullptr);
    // Every widget of the form is a direct child of centralWidget.
    QCOMPARE(widget->parentWidget()->objectName(), QStringLiteral("centralWidget"));
    QCOMPARE(widget->geometry(), geometry);
    if (auto *button = qobject_cast<QPushButton *>(widget)) {
        QCOMPARE(button->text(), text);
        // A button has an icon exactly when its row names an image.
        QCOMPARE(button->icon().isNull(), image.isEmpty());
        if (!image.isEmpty()) {
            QCOMPARE(button->iconSize(), QSize(32, 32));
            // The named image itself, in full, as soon as the window is made.
            const QImage file(QStringLiteral(":/resources/") + image);
            // The icon holds one size only, the file's own, so it is the unscaled image. The
            // pixmap is compared with the file converted to premultiplied ARGB, so both sides are
            // in one pixel format.
            QCOMPARE(button->icon().availableSizes(), QList<QSize>{file.size()});
            QCOMPARE(button->icon().pixmap(file.size()).toImage(),
                     file.convertToFormat(QImage::Format_ARGB32_Premultiplied));
        }
        // The four corner buttons draw nothing of their own.
        if (name.endsWith(QLatin1String("CornerButton")))
            QCOMPARE(button->styleSheet(), QStringLiteral("background: transparent;"));
        // Only the export button starts disabled, since the table is empty when the window is
        // made. searchListsCardsNewestFirst sees it enabled once cards are listed.
        QCOMPARE(button->isEnabled(), name != QLatin1String("exportButton"));
    } else if (auto *label = qobject_cast<QLabel *>(widget)) {
        QCOMPARE(label->text(), text);
    } else if (!image.isEmpty()) {
        // The banner repeated across the whole width, the logo once in its corner: each
        // opaque pixel of the image where it is drawn, and the banner's first column
        // again at its right end.
        const QImage file =
            QImage(QStringLiteral(":/resources/") + image).convertToFormat(QImage::Format_ARGB32);
        const QImage drawn = widget->grab().toImage().convertToFormat(QImage::Format_ARGB32);
        const bool banner = name == QLatin1String("bannerView");
        int compared = 0;
        // Rows go down to the shorter of the two heights. The banner's columns span the drawn
        // width and wrap with x % file.width(), so with a 100 px file the drawn column 639 is
        // compared with file column 39. The logo's columns span only the file's width.
        for (int y = 0; y < std::min(file.height(), drawn.height()); ++y) {
            for (int x = 0; x < (banner ? drawn.width() : file.width()); ++x) {
                const QRgb expected = file.pixel(x % file.width(), y);
                // A partly transparent pixel blends with what lies under it, so only fully opaque
                // pixels are compared.
                if (qAlpha(expected) < 255)
                    continue;
                ++compared;
                if (drawn.pixel(x, y) != expected)
                    QFAIL(qPrintable(QStringLiteral("pixel %1,%2 is %3, not %4")
                                         .arg(x)
                                         .arg(y)
                                         .arg(drawn.pixel(x, y), 8, 16)
                                         .arg(expected, 8, 16)));
            }
        }
        // A nearly empty picture cannot pass on few pixels. The banner must match more than 640 ×
        // 120 = 76 800 opaque pixels, and the logo more than 2000.
        QVERIFY(compared > (banner ? 640 * 120 : 2000)); // the logo is mostly clear
        if (!banner) { // the logo once: what lies right of it and under it is clear
            QPoint clear(-1, -1);
            // The scan goes row by row to the logo's first fully transparent pixel. What is drawn
            // at that point is the background that the logo leaves showing.
            for (int i = 0; i < file.width() * file.height() && clear.x() < 0; ++i) {
                if (qAlpha(file.pixel(i % file.width(), i / file.width())) == 0)
                    clear = QPoint(i % file.width(), i / file.width());
            }
            QVERIFY(clear.x() >= 0);
            for (int y = 0; y < drawn.height(); ++y) {
                // Within the logo's height, each row is checked from the logo's right edge onward.
                // Below it, each row is checked from x = 0. Every such pixel must equal the
                // background, so no second copy of the logo appears.
                for (int x = y < file.height() ? file.width() : 0; x < drawn.width(); ++x)
                    QCOMPARE(drawn.pixel(x, y), drawn.pixel(clear));
            }
        }
    } else if (auto *browser = qobject_cast<QTextBrowser *>(widget)) {
        QCOMPARE(browser->toPlainText(), text);
        // The details text has a font family set from the start.
        QCOMPARE(browser->document()->defaultFont().family().isEmpty(), false);
    }
    // The weight is compared only for rows that give one, that is, rows not marked -1.
    if (weight >= 0)
        QCOMPARE(widget->font().weight(), weight);
}

void tst_mainwindow::tableAndWindowSettings() {
    // With the nowhere scope, no search runs while the settings are read.
    link = std::make_unique<CardLink>(QString(), CardLink::SearchScope::nowhere());
    MainWindow window(*link);
    QCOMPARE(window.windowTitle(), QStringLiteral("VARNEL ZORED Idevuva 01.05b"));
    // The form's 640 x 510 under the menu bar (Planejamento).
    const int menuHeight = window.menuBar()->sizeHint().height();
    QVERIFY(menuHeight > 0);
    // The window must not shrink below the form plus the menu bar. Its starting size is exactly
    // that.
    QCOMPARE(window.minimumSize(), QSize(640, 510 + menuHeight));
    QCOMPARE(window.size(), QSize(640, 510 + menuHeight));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(child<QWidget>(&window, "centralWidget")->size(), QSize(640, 510));
    QVERIFY(!window.windowIcon().isNull());
    QCOMPARE(child<QLabel>(&window, "titleLabel")->font().pointSize(), 36);
    QCOMPARE(child<QLabel>(&window, "spinnerLabel")->font().pointSize(), 26);
    // F5 is the search button's own shortcut, so F5 and a click take the same path.
    QCOMPARE(child<QPushButton>(&window, "searchButton")->shortcut(), QKeySequence(Qt::Key_F5));

    CardTable t = table(&window);
    QCOMPARE(t->model()->columnCount(), 3);
    QCOMPARE(t.rowCount(), 0);
    QCOMPARE(t->model()->headerData(0, Qt::Horizontal).toString(),
             QString::fromUtf8("Número de série"));
    QCOMPARE(t->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("MAC Address"));
    QCOMPARE(t->model()->headerData(2, Qt::Horizontal).toString(),
             QString::fromUtf8("Endereço IP"));
    // Right clicks are not handled by Qt's default menu. They raise customContextMenuRequested,
    // which contextMenuSearches reaches through onCardMenuRequested.
    QCOMPARE(t->contextMenuPolicy(), Qt::CustomContextMenu);
    QCOMPARE(t->selectionMode(), QAbstractItemView::SingleSelection);
    QCOMPARE(t->selectionBehavior(), QAbstractItemView::SelectRows);
    QCOMPARE(t->horizontalHeader()->defaultSectionSize(), 140);
    QVERIFY(t->horizontalHeader()->stretchLastSection());
    QVERIFY(t->verticalHeader()->isHidden());
    // 20 px rows, unless the style's smallest row is taller.
    QCOMPARE(t->verticalHeader()->defaultSectionSize(),
             qMax(20, t->verticalHeader()->minimumSectionSize()));

    const QList<QWidget *> order{
        child<QWidget>(&window, "webButton"),    child<QWidget>(&window, "settingsButton"),
        child<QWidget>(&window, "searchButton"), child<QWidget>(&window, "exportButton"),
        child<QWidget>(&window, "helpButton"),   child<QWidget>(&window, "exitButton"),
        child<QWidget>(&window, "cardTable"),    child<QWidget>(&window, "detailsBrowser")};
    // For each widget in the list, the next widget in the focus chain that is not its own
    // descendant must be the next widget in the list. This fixes the tab order from the web button
    // through to the details panel.
    for (int i = 0; i + 1 < order.size(); ++i) {
        QWidget *next = order[i]->nextInFocusChain();
        while (order[i]->isAncestorOf(next)) // a table's own viewport and headers
            next = next->nextInFocusChain();
        QCOMPARE(next->objectName(), order[i + 1]->objectName());
    }
}

void tst_mainwindow::slotsAreConnectedByName() {
    // The recorder collects the warnings issued while a window is built and destroyed. Any slot it
    // reports as unconnected is listed in the failure message.
    WarningRecorder warnings;
    link = std::make_unique<CardLink>(QString(), CardLink::SearchScope::nowhere());
    { MainWindow window(*link); }
    QVERIFY2(warnings.unconnectedSlots().isEmpty(),
             qPrintable(warnings.unconnectedSlots().join(QLatin1Char('\n'))));
}

void tst_mainwindow::firstSearchComesByItself() {
    SimulatedCards sim({CARD_A});
    QVERIFY2(sim.isReady(), qPrintable(sim.error()));
    link->setSearchWindow(CardLink::SEARCH_WINDOW); // the program's, timed here
    // The clock starts before the window is made, so the time measured includes the delay before
    // the first search.
    QElapsedTimer clock;
    clock.start();
    MainWindow window(*link);
    QSignalSpy searched(&window, &MainWindow::searchFinished);
    window.show();
    QVERIFY(searched.wait(8000));
    // One second, then a search window of 2.5 s.
    QVERIFY2(clock.elapsed() >= 2900 && clock.elapsed() <= 5500,
             qPrintable(QString::number(clock.elapsed())));
    // One show gives exactly one discovery request, and its only card fills the table.
    QCOMPARE(discoveries(sim), 1);
    QCOMPARE(column(&window, 0), QStringList{"SN-A"});
}

void tst_mainwindow::searchListsCardsNewestFirst() {
    SimulatedCards sim({CARD_A, CARD_B, CARD_C});
    QVERIFY2(sim.isReady(), qPrintable(sim.error()));
    auto window = openWindow();
    // Every card answers the single search. A answers at 0 ms, B at 200 ms and C at 400 ms, and
    // each new answer takes the top row, which gives C, B, A.
    QCOMPARE(column(window.get(), 0), (QStringList{"SN-C", "SN-B", "SN-A"}));
    QCOMPARE(column(window.get(), 1),
             (QStringList{"02:5A:C3:90:00:0C", "0A:1B:2C:3D:4E:5F", "02:5A:C3:90:00:0A"}));
    QCOMPARE(column(window.get(), 2), (QStringList{"0.0.0.0", "10.0.0.5", "192.168.0.10"}));
    QCOMPARE(status(window.get()), QStringLiteral("3 nobreak(s) localizado(s) na rede"));
    QVERIFY(child<QPushButton>(window.get(), "exportButton")->isEnabled());
    // After the search, the top row is selected.
    QVERIFY(table(window.get()).item(0, 0).isSelected());
    // The cells cannot be edited in place.
    QVERIFY(!(table(window.get()).item(1, 1).flags() & Qt::ItemIsEditable));
    for (const char *name :
         {"webButton", "settingsButton", "searchButton", "helpButton", "exitButton"})
        QVERIFY2(child<QPushButton>(window.get(), name)->isEnabled(), name);
}

void tst_mainwindow::searchWithoutCards() {
    // No simulator runs, so nothing answers the first search.
    auto window = openWindow();
    QCOMPARE(table(window.get()).rowCount(), 0);
    QCOMPARE(status(window.get()), NO_CARD_TEXT);
    QVERIFY(!child<QPushButton>(window.get(), "exportButton")->isEnabled());
}

void tst_mainwindow::f5Searches() {
    SimulatedCards sim({CARD_A});
    QVERIFY2(sim.isReady(), qPrintable(sim.error()));
    auto window = openWindow();
    // The window must be active for the F5 key to reach the search button's shortcut.
    QApplication::setActiveWindow(window.get());
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    QSignalSpy searched(window.get(), &MainWindow::searchFinished);
    QTest::keyClick(window.get(), Qt::Key_F5);
    QTRY_COMPARE_WITH_TIMEOUT(searched.count(), 1, 6000);
    // Two requests in all: one from the automatic first search and one from F5.
    QCOMPARE(discoveries(sim), 2);
}

void tst_mainwindow::periodicTickRespectsPause() {
    SimulatedCards sim({CARD_A});
    QVERIFY2(sim.isReady(), qPrintable(sim.error()));
    auto window = openWindow();
    QSignalSpy searched(window.get(), &MainWindow::searchFinished);
    // The slot is invoked by name, as the timer would. With periodic search off, the tick starts
    // nothing, and 3.5 s later still only the first request has been sent.
    window->setPeriodicSearchEnabled(false);
    QVERIFY(QMetaObject::invokeMethod(window.get(), "onPeriodicTimeout"));
    QVERIFY(!window->isSearching());
    QVERIFY(!searched.wait(3500));
    QCOMPARE(discoveries(sim), 1);
    // A secondary window pauses it; once the window finishes, the periodic search is back.
    window->setPeriodicSearchEnabled(true);
    // Opening the maintenance window turns periodic search off, and rejecting it turns periodic
    // search back on.
    QVERIFY(QMetaObject::invokeMethod(window.get(), "openMaintenanceWindow"));
    QVERIFY(!window->isPeriodicSearchEnabled());
    window->maintenanceWindow()->reject();
    QVERIFY(window->isPeriodicSearchEnabled());
    QVERIFY(QMetaObject::invokeMethod(window.get(), "onPeriodicTimeout"));
    QVERIFY(window->isSearching());
    QVERIFY(searched.wait(6000));
    QCOMPARE(searched.count(), 1);
    // Two requests in all: the first search and the tick after the maintenance window closed.
    QCOMPARE(discoveries(sim), 2);
}

void tst_mainwindow::contextMenuSearches() {
    auto window = openWindow();
    CardTable t = table(window.get());
    QSignalSpy searched(window.get(), &MainWindow::searchFinished);
    // A right click on the empty table opens the menu; its entries in order.
    QMetaObject::invokeMethod(window.get(), "onCardMenuRequested", Q_ARG(QPoint, QPoint(10, 10)));
    QMenu *menu = nullptr;
    // The menu is found as a child of the window. QTRY keeps polling until it is shown.
    QTRY_VERIFY((menu = window->findChild<QMenu *>()) != nullptr && menu->isVisible());
    QStringList entries;
    for (QAction *action : menu->actions())
        entries << action->text();
    // The three entries of the card, then (after a separator) the copies.
    QCOMPARE(entries,
             (QStringList{"Interface WEB", "Primeiros ajustes", "Procurar dispositivos", "",
                          QString::fromUtf8("Copiar número de série"), "Copiar MAC", "Copiar IP"}));
    // The separator's text is the empty entry in the list above.
    QVERIFY(menu->actions().at(3)->isSeparator());
    // Entry 2, "Procurar dispositivos", starts a search like the button does.
    menu->actions().at(2)->trigger();
    menu->close();
    QVERIFY(window->isSearching());
    QVERIFY(searched.wait(6000));
    QCOMPARE(searched.count(), 1);
    Q_UNUSED(t);
}

void tst_mainwindow::anyCellShowsSameCard() {
    SimulatedCards sim({CARD_A, CARD_B});
    QVERIFY2(sim.isReady(), qPrintable(sim.error()));
    auto window = openWindow();
    CardTable t = table(window.get());
    // With A at 0 ms and B at 200 ms, B is in row 0 and A in row 1.
    QCOMPARE(t.rowCount(), 2);
    // Row 1 holds card A (row 0 is the last answer, B).
    // Plain text shows each label's three non-breaking spaces as blanks.
    const QString expected = QString::fromUtf8("Número de série:   SN-A\n"
                                               "MAC Address:   02:5A:C3:90:00:0A\n"
                                               "URL para acesso:   http://192.168.0.10\n"
                                               "Versão de firmware:   2.1.0\n"
                                               "Máscara de rede:   255.255.255.0\n"
                                               "Default gateway:   192.168.0.1\n"
                                               "Protegido por senha:   Não\n"
                                               "Interface de rede:   ") +
                             SimulatedCards::hostInterface();
    // The cards are outside this computer's networks here: each page opens once its
    // warning is answered Sim.
    ModalBoxWatcher questions;
    questions.answerWith(QStringLiteral("Sim"));
    // Each pass clears the details first, so the text compared comes from this click alone. The
    // double click adds one URL each time, so after column col the list holds col + 1 URLs.
    for (int col = 0; col < 3; ++col) {
        child<QTextBrowser>(window.get(), "detailsBrowser")->clear();
        clickCell(t, 1, col);
        QCOMPARE(cardDetails(window.get()), expected);
        clickCell(t, 1, col, true);
        QCOMPARE(m_urls.urls.size(), col + 1);
        QCOMPARE(m_urls.urls.last(), QUrl(QStringLiteral("http://192.168.0.10")));
        // Opening a page shows the spinner.
        QVERIFY(child<QLabel>(window.get(), "spinnerLabel")->isVisible());
    }
    clickCell(t, 0, 1);
    // Row 0 is B, the card with protected=1.
    QVERIFY(status(window.get()).contains(QString::fromUtf8("Protegido por senha:   Sim\n")));
    // The HTML keeps the three non-breaking spaces, which plain text turns into blanks.
    QVERIFY(child<QTextBrowser>(window.get(), "detailsBrowser")
                ->toHtml()
                .contains(QString(3, QChar::Nbsp) + QStringLiteral("Sim")));

    // The web button acts on the selected row: B.
    QTest::mouseClick(child<QPushButton>(window.get(), "webButton"), Qt::LeftButton);
    // Three pages were opened by the loop above, and the web button opens a fourth.
    QCOMPARE(m_urls.urls.size(), 4);
    QCOMPARE(m_urls.urls.last(), QUrl(QStringLiteral("http://10.0.0.5")));
}

void tst_mainwindow::webWithoutSelection_data() {
    QTest::addColumn<bool>("viaMenu");
    QTest::newRow("button") << false;
    QTest::newRow("menu entry") << true;
}

void tst_mainwindow::webWithoutSelection() {
    // The button and the menu entry's slot must act the same when nothing is selected.
    QFETCH(bool, viaMenu);
    auto window = openWindow(); // no card: empty table, nothing selected
    ModalBoxWatcher boxes;
    if (viaMenu)
        QVERIFY(QMetaObject::invokeMethod(window.get(), "openSelectedWebInterface"));
    else
        QTest::mouseClick(child<QPushButton>(window.get(), "webButton"), Qt::LeftButton);
    // Exactly one box is shown, carrying the title text and the request to pick an item. No URL is
    // opened, and the spinner is hidden or has no animation.
    QCOMPARE(boxes.boxes().size(), 1);
    QCOMPARE(boxes.boxes()[0].text, QStringLiteral("VARNEL SNMP Utility"));
    QCOMPARE(boxes.boxes()[0].informativeText, QString::fromUtf8("Selecione um item válido"));
    QVERIFY(!child<QLabel>(window.get(), "spinnerLabel")->isVisible() ||
            child<QLabel>(window.get(), "spinnerLabel")->movie() == nullptr);
    QVERIFY(m_urls.urls.isEmpty());
}

void tst_mainwindow::clickedRowsCardWinsSharedText_data() {
    QTest::addColumn<QStringList>("cards");
    QTest::addColumn<QString>("rowZeroUrl");
    QTest::addColumn<QString>("rowOneUrl");

    // New cards leave the factory on one address; serial numbers repeat too.
    QTest::newRow("same IP address")
        << QStringList{QStringLiteral("serial=ONE mac=02:00:00:00:00:01 ip=192.168.0.10 "
                                      "mask=255.255.255.0 firmware=first"),
                       QStringLiteral("serial=TWO mac=02:00:00:00:00:02 ip=192.168.0.10 "
                                      "mask=255.0.0.0 firmware=second "
                                      "delay_ms=300")}
        << "http://192.168.0.10"
        << "http://192.168.0.10";
    QTest::newRow("same serial number")
        << QStringList{QStringLiteral(
                           "serial=TWIN mac=02:00:00:00:00:01 ip=10.1.1.1 firmware=first"),
                       QStringLiteral("serial=TWIN mac=02:00:00:00:00:02 ip=10.1.1.2 "
                                      "firmware=second delay_ms=300")}
        << "http://10.1.1.2"
        << "http://10.1.1.1";
}

void tst_mainwindow::clickedRowsCardWinsSharedText() {
    QFETCH(QStringList, cards);
    QFETCH(QString, rowZeroUrl);
    QFETCH(QString, rowOneUrl);

    SimulatedCards sim(cards);
    QVERIFY2(sim.isReady(), qPrintable(sim.error()));
    auto window = openWindow();
    CardTable t = table(window.get());
    // The MAC column tells the two rows apart, with TWO (…:02) on top.
    QCOMPARE(column(window.get(), 1), (QStringList{"02:00:00:00:00:02", "02:00:00:00:00:01"}));
    // Every cell of a row shows that row's card, whatever the other row's texts are.
    const QString firmwareOf[] = {QStringLiteral("second"), QStringLiteral("first")};
    // Each of the six cells must show only its own row's firmware. Picking a card by the shared IP
    // or serial text would show the other row's firmware.
    for (int row = 0; row < 2; ++row) {
        for (int col = 0; col < 3; ++col) {
            clickCell(t, row, col);
            const QString shown = status(window.get());
            QVERIFY2(
                shown.contains(firmwareOf[row]) && !shown.contains(firmwareOf[1 - row]),
                qPrintable(QStringLiteral("row %1 column %2: %3").arg(row).arg(col).arg(shown)));
        }
    }
    // Outside this computer's networks here: each page opens once its warning is
    // answered Sim.
    ModalBoxWatcher questions;
    questions.answerWith(QStringLiteral("Sim"));
    // The double clicks go to row 0 and then row 1, so the URLs are expected in that order.
    clickCell(t, 0, 0, true);
    clickCell(t, 1, 2, true);
    QCOMPARE(m_urls.urls, (QList<QUrl>{QUrl(rowZeroUrl), QUrl(rowOneUrl)}));
    // A selection made by code, not by a click, also sets selectedCard.
    t->selectRow(1);
    const std::shared_ptr<CardRecord> selected = window->selectedCard().record;
    QVERIFY(selected);
    QCOMPARE(selected->macText(), QStringLiteral("02:00:00:00:00:01"));

    // CONFIGURAR hands the settings dialog the selected row's own card.
    const QString macOf[] = {QStringLiteral("02:00:00:00:00:02"),
                             QStringLiteral("02:00:00:00:00:01")};
    // For each row in turn, a click selects it, CONFIGURAR opens the dialog, and the dialog must
    // hold that row's MAC and firmware. The dialog is then closed before the next row.
    for (int row = 0; row < 2; ++row) {
        clickCell(t, row, 2);
        QTest::mouseClick(child<QPushButton>(window.get(), "settingsButton"), Qt::LeftButton);
        SettingsDialog *settings = window->settingsWindow();
        QVERIFY(settings->isVisible());
        QVERIFY(settings->attachedCard() != nullptr);
        QCOMPARE(settings->attachedCard()->macText(), macOf[row]);
        QCOMPARE(settings->attachedCard()->firmwareVersion(), firmwareOf[row]);
        settings->close();
    }
}

void tst_mainwindow::failedSearchShowsNoStaleCards_data() {
    // The two lists are appended to "ip link set dev <port>". For example, "mtu 68" breaks the
    // port and "mtu 1500" restores it.
    QTest::addColumn<QStringList>("breakLink");
    QTest::addColumn<QStringList>("repairLink");
    // When set, the link searches only port 1. Otherwise it searches every port.
    QTest::addColumn<bool>("onlyThatPort");
    // The details text after the failed search must begin with this.
    QTest::addColumn<QString>("statusStart");

    const QString cannotOpen = QString::fromUtf8("Não foi possível abrir a interface de rede: ");
    // A port that is down is not a usable interface at all: the other port is searched.
    QTest::newRow("port taken down")
        << QStringList{"down"} << QStringList{"up"} << false << NO_CARD_TEXT;
    // The only port searched, down: the request goes out nowhere.
    QTest::newRow("the only port taken down")
        << QStringList{"down"} << QStringList{"up"} << true << cannotOpen;
    // Too small a frame size for a card frame: the request cannot be sent.
    QTest::newRow("request cannot be sent")
        << QStringList{"mtu", "68"} << QStringList{"mtu", "1500"} << true << cannotOpen;
}

void tst_mainwindow::failedSearchShowsNoStaleCards() {
    QFETCH(QStringList, breakLink);
    QFETCH(QStringList, repairLink);
    QFETCH(bool, onlyThatPort);
    QFETCH(QString, statusStart);

    SimulatedCards sim({CARD_A, CARD_B, CARD_C});
    QVERIFY2(sim.isReady(), qPrintable(sim.error()));
    // The first port alone: breaking it leaves the request nowhere to go.
    if (onlyThatPort)
        link = quickLink(CardLink::SearchScope::only(SimulatedCards::hostInterface(1)));
    auto window = openWindow();
    QCOMPARE(table(window.get()).rowCount(), 3);
    QCOMPARE(status(window.get()), QStringLiteral("3 nobreak(s) localizado(s) na rede"));
    QVERIFY(child<QPushButton>(window.get(), "exportButton")->isEnabled());

    const QString port = SimulatedCards::hostInterface();
    const QStringList record{QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("dev"),
                             port};
    // The command must succeed, which needs the rights to change the port.
    QCOMPARE(QProcess::execute(QStringLiteral("ip"), record + breakLink), 0);
    // The destructor puts the port back when the test returns, including an early return from a
    // failed check, so the following tests find a working port.
    struct Repair {
        QStringList arguments;
        ~Repair() { QProcess::execute(QStringLiteral("ip"), arguments); }
    } repair{record + repairLink};

    QSignalSpy searched(window.get(), &MainWindow::searchFinished);
    QTest::mouseClick(child<QPushButton>(window.get(), "searchButton"), Qt::LeftButton);
    // The count is checked first because a search that fails at once may finish during the click
    // itself, before any wait starts.
    QVERIFY(searched.count() == 1 || searched.wait(10000));
    // The signal's first argument is the number of cards found. Here it is 0, and the three rows
    // listed earlier must be gone.
    QCOMPARE(searched.takeFirst().at(0).toInt(), 0);
    QCOMPARE(table(window.get()).rowCount(), 0);
    QVERIFY(!child<QPushButton>(window.get(), "exportButton")->isEnabled());
    QVERIFY2(status(window.get()).startsWith(statusStart), qPrintable(status(window.get())));
    QVERIFY(window->selectedCard().record == nullptr);
    // No old card's page opens either.
    m_urls.urls.clear();
    ModalBoxWatcher boxes;
    // The menu's slot reaches no card from before the failure: it opens no page and shows exactly
    // one box.
    QVERIFY(QMetaObject::invokeMethod(window.get(), "openSelectedWebInterface"));
    QVERIFY(m_urls.urls.isEmpty());
    QCOMPARE(boxes.boxes().size(), 1);
}

void tst_mainwindow::hostileTextsShowLiterally() {
    // The serial and firmware are markup. They must show as literal characters, both in the table
    // and in the details panel.
    SimulatedCards sim({QStringLiteral("serial=\"<b>bold</b>\" mac=02:00:00:00:00:03 ip=10.1.1.3 "
                                       "firmware=\"<img src=x>&amp;<i>\"")});
    QVERIFY2(sim.isReady(), qPrintable(sim.error()));
    auto window = openWindow();
    QCOMPARE(column(window.get(), 0), QStringList{"<b>bold</b>"});
    clickCell(table(window.get()), 0, 2);
    // "&amp;" stays as these five characters rather than being read as an entity.
    QVERIFY2(status(window.get()).contains(QStringLiteral("<img src=x>&amp;<i>")),
             qPrintable(status(window.get())));
}

void tst_mainwindow::withoutPrivileges() {
    // This branch runs only in the child process started below.
    if (qEnvironmentVariableIsSet("UPS_UNPRIVILEGED_CHILD")) {
        // The child, without root or capabilities: the search says why it found nothing.
        QVERIFY(geteuid() != 0);
        MainWindow window(*link);
        QSignalSpy searched(&window, &MainWindow::searchFinished);
        // startSearch is invoked directly, so the child does not wait for the first timer.
        QVERIFY(QMetaObject::invokeMethod(&window, "startSearch"));
        QVERIFY(searched.wait(8000));
        QCOMPARE(searched.count(), 1);
        QCOMPARE(status(&window), PERMISSION_TEXT);
        QCOMPARE(table(&window).rowCount(), 0);
        return;
    }
    // The parent runs this same binary again under setpriv, with only this test. The child gets
    // user and group 65534, no supplementary groups, no inheritable capabilities, and the marker
    // variable. The child's exit code carries its result.
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("UPS_UNPRIVILEGED_CHILD"), QStringLiteral("1"));
    // Without this variable, the child, running as another user, does not use the starting user's
    // runtime directory.
    env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    child.setProcessEnvironment(env);
    // With merged channels, all of the child's output ends up in the failure message.
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QStringLiteral("setpriv"),
                {"--reuid=65534", "--regid=65534", "--clear-groups", "--inh-caps=-all",
                 QCoreApplication::applicationFilePath(), "withoutPrivileges"});
    QVERIFY(child.waitForFinished(20000));
    const QString output = QString::fromUtf8(child.readAll());
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
             qPrintable(output));
}

void tst_mainwindow::eventLoopRunsDuringSearch() {
    // Many cards, answering in one burst.
    SimulatedCards sim(
        {QStringLiteral("serial=MANY mac=02:5A:C3:A0:00:00 ip=10.20.0.1 count=300")});
    QVERIFY2(sim.isReady(), qPrintable(sim.error()));
    link->setSearchWindow(CardLink::SEARCH_WINDOW); // the program's: the loop is timed through it
    MainWindow window(*link);
    window.show();
    QSignalSpy searched(&window, &MainWindow::searchFinished);
    // The gap recorder measures how long the event loop goes between timer ticks during the
    // search.
    LoopGap gaps;
    QVERIFY(QMetaObject::invokeMethod(&window, "startSearch"));
    QVERIFY(searched.wait(10000));
    QCOMPARE(searched.takeFirst().at(0).toInt(), 300);
    QVERIFY2(gaps.longest() <= loopGapLimitMs(),
             qPrintable(QStringLiteral("%1 ms without a tick").arg(gaps.longest())));
    // A long enough search with the timer still firing means the burst was taken in while the
    // event loop kept running.
    QVERIFY(gaps.ticks() > 50); // the search lasted 2.5 s: the timer kept firing
}

void tst_mainwindow::secondSearchWhileOneRunsStartsNothing_data() {
    QTest::addColumn<QString>("trigger");
    QTest::newRow("search button") << "button";
    QTest::newRow("F5") << "F5";
    QTest::newRow("context menu entry") << "menu";
    QTest::newRow("periodic tick") << "periodic";
}

void tst_mainwindow::secondSearchWhileOneRunsStartsNothing() {
    QFETCH(QString, trigger);
    SimulatedCards sim({CARD_A});
    QVERIFY2(sim.isReady(), qPrintable(sim.error()));
    auto window = openWindow();
    QApplication::setActiveWindow(window.get());
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    // The program's window for this search: the second request comes well inside it.
    link->setSearchWindow(CardLink::SEARCH_WINDOW);
    QSignalSpy searched(window.get(), &MainWindow::searchFinished);
    QTest::keyClick(window.get(), Qt::Key_F5);
    QTRY_VERIFY(window->isSearching()); // the shortcut clicks the button a moment later
    // While the search runs, both the search button and the table are disabled.
    QVERIFY(!child<QPushButton>(window.get(), "searchButton")->isEnabled());
    QVERIFY(!table(window.get())->isEnabled());
    // Once the simulator has received the second request, the search is surely under way before
    // the second trigger arrives.
    QVERIFY(sim.waitReceived(2));

    if (trigger == QLatin1String("button"))
        QTest::mouseClick(child<QPushButton>(window.get(), "searchButton"), Qt::LeftButton);
    else if (trigger == QLatin1String("F5"))
        QTest::keyClick(window.get(), Qt::Key_F5);
    else if (trigger == QLatin1String("menu"))
        QVERIFY(QMetaObject::invokeMethod(window.get(), "startSearch"));
    else
        QVERIFY(QMetaObject::invokeMethod(window.get(), "onPeriodicTimeout"));

    QVERIFY(searched.wait(6000));
    // The first wait sees the running search end. The second sees nothing for 3.5 s, so the
    // trigger queued nothing.
    QVERIFY(!searched.wait(3500)); // no second search follows
    QCOMPARE(searched.count(), 1);
    // Two requests in all: the first automatic search and the F5 search. The card is not
    // duplicated.
    QCOMPARE(discoveries(sim), 2);
    QCOMPARE(column(window.get(), 0), QStringList{"SN-A"});
}

void tst_mainwindow::oneSearchListsEveryPort() {
    SimulatedCards first({CARD_A, CARD_B});
    QVERIFY2(first.isReady(), qPrintable(first.error()));
    // The second simulator serves port 2, so one search must reach both ports.
    SimulatedCards second(
        {QStringLiteral("serial=SN-D mac=02:5A:C3:90:00:0D ip=172.16.0.4 firmware=4.0"),
         QStringLiteral("serial=SN-E mac=02:5A:C3:90:00:0E ip=172.16.0.5 firmware=5.0")},
        2);
    QVERIFY2(second.isReady(), qPrintable(second.error()));
    auto window = openWindow();
    // Each port receives exactly one request from the one search.
    QCOMPARE(discoveries(first), 1);
    QCOMPARE(discoveries(second), 1);
    QCOMPARE(status(window.get()), QStringLiteral("4 nobreak(s) localizado(s) na rede"));
    QStringList serials = column(window.get(), 0);
    // The order across the two ports depends on timing, so only the set of serials is compared.
    serials.sort();
    QCOMPARE(serials, (QStringList{"SN-A", "SN-B", "SN-D", "SN-E"}));

    // Each row's details name the port its card answered on.
    const QString port1 = SimulatedCards::hostInterface(1);
    const QString port2 = SimulatedCards::hostInterface(2);
    const QHash<QString, QString> portOf{
        {"SN-A", port1}, {"SN-B", port1}, {"SN-D", port2}, {"SN-E", port2}};
    CardTable t = table(window.get());
    for (int row = 0; row < t.rowCount(); ++row) {
        clickCell(t, row, 1);
        const QString port = portOf.value(t.item(row, 0).text());
        QVERIFY2(cardDetails(window.get()).endsWith(QStringLiteral("Interface de rede:   ") + port),
                 qPrintable(status(window.get())));
        // Looking the card up from the IP cell of the same row gives the same port as the details.
        QCOMPARE(cardOf(*window, t.item(row, 2)).interfaceName, port);
    }
}

void tst_mainwindow::rowShowsBeforeSearchEnds() {
    SimulatedCards sim({CARD_A});
    QVERIFY2(sim.isReady(), qPrintable(sim.error()));
    link->setSearchWindow(CardLink::SEARCH_WINDOW); // the row comes well before its end
    MainWindow window(*link);
    QSignalSpy searched(&window, &MainWindow::searchFinished);
    // The spy watches the model, so it catches the row as soon as the first answer arrives.
    QSignalSpy rows(table(&window)->model(), &QAbstractItemModel::rowsInserted);
    window.show();
    QVERIFY(rows.wait(4000)); // the first search starts after one second
    // The row is listed while the search still runs and the panel reads "Procurando ...".
    QCOMPARE(searched.count(), 0);
    QVERIFY(window.isSearching());
    QCOMPARE(status(&window), QStringLiteral("Procurando ..."));
    QCOMPARE(column(&window, 0), QStringList{"SN-A"});
    QVERIFY(searched.wait(4000));
    // The whole search inserts one row, so the one answer is not inserted a second time at the
    // end.
    QCOMPARE(rows.count(), 1);
}

void tst_mainwindow::selectionKeptAcrossSearches_data() {
    QTest::addColumn<bool>("periodic");
    QTest::addColumn<bool>("cardGone");

    QTest::newRow("manual search, card still there") << false << false;
    QTest::newRow("periodic search, card still there") << true << false;
    QTest::newRow("manual search, card gone") << false << true;
    QTest::newRow("periodic search, card gone") << true << true;
}

void tst_mainwindow::selectionKeptAcrossSearches() {
    QFETCH(bool, periodic);
    QFETCH(bool, cardGone);

    auto sim = std::make_unique<SimulatedCards>(QStringList{CARD_A, CARD_B, CARD_C});
    QVERIFY2(sim->isReady(), qPrintable(sim->error()));
    auto window = openWindow();
    QApplication::setActiveWindow(window.get());
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    CardTable t = table(window.get());
    QCOMPARE(column(window.get(), 0), (QStringList{"SN-C", "SN-B", "SN-A"}));
    // The user picks card A (the bottom row) and reads its details.
    clickCell(t, 2, 0);
    QCOMPARE(window->focusWidget(), static_cast<QWidget *>(t.view()));
    const QString userCard = keyOfSelected(window.get());
    QCOMPARE(userCard, QStringLiteral("02:5A:C3:90:00:0A%") + SimulatedCards::hostInterface());
    QVERIFY(status(window.get()).contains(QStringLiteral("2.1.0")));

    if (cardGone) {
        // The old simulator is destroyed before the new one is made, so only B and C answer the
        // next search.
        sim.reset();
        sim = std::make_unique<SimulatedCards>(QStringList{CARD_B, CARD_C});
        QVERIFY2(sim->isReady(), qPrintable(sim->error()));
    }
    QSignalSpy searched(window.get(), &MainWindow::searchFinished);
    // Both the periodic tick and F5 go through the search. F5 needs the active window made above.
    if (periodic)
        QVERIFY(QMetaObject::invokeMethod(window.get(), "onPeriodicTimeout"));
    else
        QTest::keyClick(window.get(), Qt::Key_F5);
    QTRY_VERIFY(window->isSearching());
    QVERIFY(searched.wait(6000));

    // After the search, focus is still on the table where the user clicked.
    QCOMPARE(window->focusWidget(), static_cast<QWidget *>(t.view()));
    if (cardGone) {
        QCOMPARE(column(window.get(), 0), (QStringList{"SN-C", "SN-B"}));
        // When A is gone, the top row is selected, and the panel shows only the count of two.
        QCOMPARE(table(window.get()).selected(), t.item(0, 0));
        QCOMPARE(status(window.get()), QStringLiteral("2 nobreak(s) localizado(s) na rede"));
    } else {
        QCOMPARE(column(window.get(), 0), (QStringList{"SN-C", "SN-B", "SN-A"}));
        QCOMPARE(keyOfSelected(window.get()), userCard);
        // When A is still there, the selection stays on row 2 with the same key as before.
        QCOMPARE(table(window.get()).selected(), t.item(2, 0));
        // The count, then the details of the card the user is reading.
        const QString shown = status(window.get());
        QVERIFY2(shown.startsWith(QString::fromUtf8(
                     "3 nobreak(s) localizado(s) na rede\nNúmero de série:   SN-A\n"
                     "MAC Address:   02:5A:C3:90:00:0A\nURL para acesso:   "
                     "http://192.168.0.10\n")) &&
                     shown.contains(QStringLiteral("2.1.0")),
                 qPrintable(shown));
        // CONFIGURAR takes that card.
        QTest::mouseClick(child<QPushButton>(window.get(), "settingsButton"), Qt::LeftButton);
        QVERIFY(window->settingsWindow()->attachedCard() != nullptr);
        QCOMPARE(window->settingsWindow()->attachedCard()->serialNumber(), QStringLiteral("SN-A"));
        window->settingsWindow()->close();
    }
}

void tst_mainwindow::cardAnsweringAgainKeepsItsRow_data() {
    QTest::addColumn<QString>("before");
    // Without a second description, only the first search runs.
    QTest::addColumn<QString>("after"); // empty: no second search
    QTest::addColumn<QString>("mac");
    QTest::addColumn<QString>("ipShown");

    // The card answers twice in the same search.
    QTest::newRow("twice in one search")
        << QStringLiteral("serial=TWICE mac=02:5A:C3:90:00:21 ip=10.2.0.1 discovery=twice")
        << QString() << QStringLiteral("02:5A:C3:90:00:21") << QStringLiteral("10.2.0.1");
    // The card answers the next search from a new address, and its row must show that address.
    QTest::newRow("again in the next search, with a new address")
        << QStringLiteral("serial=AGAIN mac=02:5A:C3:90:00:22 ip=10.2.0.2")
        << QStringLiteral("serial=AGAIN mac=02:5A:C3:90:00:22 ip=10.2.0.99")
        << QStringLiteral("02:5A:C3:90:00:22") << QStringLiteral("10.2.0.99");
}

void tst_mainwindow::cardAnsweringAgainKeepsItsRow() {
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(QString, mac);
    QFETCH(QString, ipShown);

    const QString other =
        QStringLiteral("serial=OTHER mac=02:5A:C3:90:00:2F ip=10.2.0.50 delay_ms=200");
    auto sim = std::make_unique<SimulatedCards>(QStringList{before, other});
    QVERIFY2(sim->isReady(), qPrintable(sim->error()));
    auto window = openWindow();
    CardTable t = table(window.get());
    QCOMPARE(t.rowCount(), 2);
    const int row = rowOf(window.get(), mac);
    QCOMPARE(row, 1); // answered first
    // The cell is kept so it can be compared with the one at the same position after the search.
    CardCell cell = t.item(row, 2);
    if (!after.isEmpty()) {
        sim.reset();
        sim = std::make_unique<SimulatedCards>(QStringList{after, other});
        QVERIFY2(sim->isReady(), qPrintable(sim->error()));
        QSignalSpy searched(window.get(), &MainWindow::searchFinished);
        QVERIFY(QMetaObject::invokeMethod(window.get(), "startSearch"));
        QVERIFY(searched.wait(6000));
    }
    QCOMPARE(t.rowCount(), 2);
    // The same cell at the same row means the row was updated in place rather than added again.
    QCOMPARE(t.item(row, 2), cell); // the same row, not a new one
    QCOMPARE(cell.text(), ipShown);
    QCOMPARE(cardOf(*window, cell).record->ipText(), ipShown);
    // The window lists two cards, with no duplicate for the card that answered again.
    QCOMPARE(window->listedCards().size(), 2);
}

void tst_mainwindow::closingMidSearch() {
    // LATE answers 1.5 s after the request. A answers at once and gives the first row.
    SimulatedCards sim({CARD_A, QStringLiteral("serial=LATE mac=02:5A:C3:90:00:31 delay_ms=1500")});
    QVERIFY2(sim.isReady(), qPrintable(sim.error()));
    link->setSearchWindow(CardLink::SEARCH_WINDOW); // long enough for the late reply
    auto window = std::make_unique<MainWindow>(*link);
    QSignalSpy rows(table(window.get())->model(), &QAbstractItemModel::rowsInserted);
    window->show();
    // The first row is in, while the late reply is still to come.
    QVERIFY(rows.wait(4000));
    QVERIFY(window->isSearching());
    // The link is busy, so the window is destroyed in the middle of its search.
    QVERIFY(link->isBusy());
    QElapsedTimer sinceClose;
    sinceClose.start();
    window.reset(); // with a reply still to come
    // The search runs to its end on the link, which outlives the window: the late reply
    // comes in (1.5 s after the request) and the search ends, and neither reaches the
    // window that is gone (the sanitizer pass sees any use of it).
    QTRY_VERIFY_WITH_TIMEOUT(!link->isBusy(), 5000);
    // The search must outlast the window by more than 500 ms, which means it kept running for the
    // late reply instead of stopping with the window.
    QVERIFY2(sinceClose.elapsed() > 500, "the search ended with the window, before the reply");
    // The link serves the next asker as usual.
    QVERIFY(link->searchAll(SimulatedCards::hostInterface()).cards.size() == 2);
}

// The generated main runs the test functions named on the command line. withoutPrivileges uses
// this to run its child with only itself.
QTEST_MAIN(tst_mainwindow)
#include "tst_mainwindow.moc"
