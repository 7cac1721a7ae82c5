#pragma once
// The program's main window: the card table with its search cycle, the details
// panel, the card's web page, and the entries to the other windows.
//
// A search asks every usable interface at once and never blocks the window: each
// card's row appears as its reply comes in, a card that answers again keeps its row,
// and the card the user selected stays selected.
//
// After each search every row tells what is wrong with its card's address (a warning
// mark in its IP cell, the sentences in its tooltip and under its details), and, while
// a site plan is open, where the card stands against the plan (a mark in its serial
// cell, a line under its details, the counts in the status line).

#include "cardlink.h"
#include "hostnetworks.h"
#include "siteplan.h"
#include "sitewarnings.h"

#include <QElapsedTimer>
#include <QHash>
#include <QIcon>
#include <QMainWindow>
#include <QPointer>
#include <QSet>
#include <QVector>

#include <array>
#include <functional>
#include <memory>
#include <optional>

class QMovie;
class QTableWidgetItem;
class QTimer;
class MacRecordWindow;
class MaintenanceWindow;
class SettingsDialog;

namespace Ui {
class MainWindow;
}

class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    // This computer's networks, read anew after every search.
    using NetworksSource = std::function<HostNetworks()>;

    // Searches and commands go through `link`, which outlives the window. The site
    // checks compare the cards with the system's networks.
    explicit MainWindow(CardLink &link, QWidget *parent = nullptr);
    // The same with the networks `networks` gives (a test's own).
    MainWindow(CardLink &link, NetworksSource networks, QWidget *parent = nullptr);
    ~MainWindow() override;

    // The periodic search runs only while this is set; it is cleared while a
    // secondary window is open.
    bool isPeriodicSearchEnabled() const { return periodicSearchEnabled; }
    void setPeriodicSearchEnabled(bool enabled) { periodicSearchEnabled = enabled; }

    // The table's selected row (its column-0 item), and the card a cell stands for.
    QTableWidgetItem *selectedItem() const;
    std::shared_ptr<CardRecord> recordForItem(const QTableWidgetItem *item) const;
    // The card a cell stands for, with the interface it answered on.
    FoundCard cardForItem(const QTableWidgetItem *item) const;
    // The cards listed now, from the bottom row up (the oldest answer first).
    QVector<FoundCard> listedCards() const;
    // True while a search runs.
    bool isSearching() const { return searching; }

    // The secondary windows, each created once, when first needed (so that the main
    // window shows sooner), and kept until the main window goes.
    SettingsDialog *settingsWindow() const;
    MaintenanceWindow *maintenanceWindow() const;
    MacRecordWindow *macRecordingWindow() const;

    // Asks for the name of the list file to write; the save dialog by default.
    using SaveFileChooser = std::function<QString(QWidget *parent)>;
    void setSaveFileChooser(SaveFileChooser chooser);
    // Asks for the name of the site plan to open; the open dialog by default.
    using OpenFileChooser = std::function<QString(QWidget *parent)>;
    void setPlanFileChooser(OpenFileChooser chooser);

    // The warning sentences of a listed card after the last search (none: empty).
    QStringList warningsOf(const QTableWidgetItem *item) const;
    // Opens the site plan `fileName` in place of the open one; a file that cannot be
    // read, or a sheet with faults (told by their lines), is refused with a message.
    bool openPlanFile(const QString &fileName);
    // True while a site plan is open.
    bool hasPlan() const { return plan.has_value(); }

signals:
    // A search has ended and the table is complete; `cards` rows are listed.
    void searchFinished(int cards);

private slots:
    // Connected by pointer to member in connectControls() and the constructor.
    void onExitClicked();
    void onHelpClicked();
    void onCardMenuRequested(const QPoint &pos);
    void onCardDoubleClicked(QTableWidgetItem *item);
    void onCardClicked(QTableWidgetItem *item);
    void onExportClicked();
    // The hidden entry to the maintenance window: the four corners in one order.
    void onBottomRightCornerClicked();
    void onBottomLeftCornerClicked();
    void onTopRightCornerClicked();
    void onTopLeftCornerClicked();
    // One search of every port, unless one runs.
    void startSearch();
    void onPeriodicTimeout();
    // A secondary window closed: the periodic search goes on, and a change the window
    // sent to a card is followed by a search a little later.
    void onSecondaryWindowFinished();
    void openMacRecordWindow();
    void openMaintenanceWindow();
    void openSelectedWebInterface();
    void openSettingsDialog();
    void openPlan();
    void closePlan();

private:
    // Whether the user's login matches a protected card's record.
    enum class Login { Cancelled, Matches, DoesNotMatch };

    void connectControls();
    void openWebInterface(const QTableWidgetItem *item);
    void showSpinner(int seconds);
    void takeCard(const FoundCard &card);
    void showPendingRows();
    void showRows(const QVector<QString> &keys);
    void endSearch();
    // The warnings and the plan's outcome of every listed card, worked out anew, and
    // the rows' marks: a slice at a time, the search ending after the last (or all at
    // once with `now`).
    void checkSite(bool now);
    void continueSiteCheck();
    // One slice of the check; true once it is over.
    bool checkSiteSlice(qint64 budgetNs);
    void markRow(const QString &key);
    void finishSearch();
    QString planStatusText() const;
    // The line a card's row and details show about the open plan (empty without one),
    // and the mark that goes with it.
    QString planText(const QString &key, const QIcon *&icon) const;
    void showSearchStatus();
    QString detailsHtml(const FoundCard &card, const QString &key) const;
    // The warning sentences of a listed card.
    QStringList sentencesOf(const QString &key) const;
    void dropUnansweredRows();
    void clearTable();
    void showStatus(const QString &text);
    QString keyOf(const QTableWidgetItem *item) const;
    void setControlsEnabled(bool enabled);
    QString searchStatusText(const SearchResult &result, int cards) const;
    Login promptCredentials(const CardRecord &record);
    void showMessage(const QString &text);
    bool exportList(const QString &fileName);

    std::unique_ptr<Ui::MainWindow> ui;
    mutable std::unique_ptr<SettingsDialog> settingsDialog;
    CardLink &link;
    mutable std::unique_ptr<MaintenanceWindow> maintenance;
    mutable std::unique_ptr<MacRecordWindow> macRecord;
    int serviceClickStep = 0;
    bool periodicSearchEnabled = true;
    QTimer *periodicTimer = nullptr;
    std::unique_ptr<QMovie> spinnerMovie;
    SaveFileChooser chooseSaveFile;

    // The listed cards by key (MAC and interface, "MAC%interface"); every cell of a
    // card's row holds its key in Qt::UserRole.
    QHash<QString, FoundCard> cards;
    // The three cells of each listed card's row (owned by the table).
    QHash<QString, std::array<QTableWidgetItem *, 3>> rowCells;
    // The card whose details the panel shows, if any.
    QString detailsKey;

    // The site checks.
    NetworksSource readNetworks;
    OpenFileChooser choosePlanFile;
    QHash<QString, QVector<SiteWarning>> warnings; // of each card that has any
    std::optional<SitePlan> plan;
    PlanComparison planComparison;    // the listed cards against the open plan
    QHash<QString, int> planResultOf; // card key -> its result in planComparison
    QTimer *markTimer = nullptr;      // the check's next slice
    // The check under way: the cards it collects from the table, then their warnings,
    // the plan's outcome, then the marks of each row in turn.
    enum class SiteStep { Collect, Warn, Compare, Mark, Done };
    SiteStep siteStep = SiteStep::Done;
    int siteRow = 0;
    QVector<QString> siteKeys;
    QVector<FoundCard> siteCards;
    QVector<int> siteOrder; // the cards by address
    HostNetworks siteNetworks;
    QVector<QVector<SiteWarning>> siteWarnings;
    QIcon warningMark, asPlannedMark, differsMark, unexpectedMark;
    QString selectedAtEnd;  // the user's card when the search ended
    bool finishing = false; // the search's window is over, rows are marked

    // The search under way.
    bool searching = false;
    bool searchEnded = false;     // its window is over; rows may still be pending
    SearchResult searchResult;    // its outcome, once ended
    QSet<QString> answered;       // cards that answered it
    QVector<QString> pendingRows; // cards whose row is still to be shown or updated
    QSet<QString> pending;
    QTimer *rowTimer = nullptr;     // shows pending rows a slice at a time
    QElapsedTimer turnClock;        // since the first reply of this turn of the event loop
    QPointer<QWidget> focusBefore;  // where the keyboard focus was when it began
    QPointer<QWidget> focusMovedTo; // where disabling the controls moved it
};
