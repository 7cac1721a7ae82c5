#pragma once
// The program's main window: the card table with its search cycle, the details
// panel, the card's web page, and the entries to the other windows.
//
// A search asks every usable interface at once and never blocks the window: each
// card's row appears as its reply comes in (CardListModel), a card that answers again
// keeps its row, and the card the user selected stays selected, whatever the sort or
// the filter (CardFilterModel). A search the user starts holds the controls until it
// ends; the periodic one leaves them usable.
//
// Every row tells what is wrong with its card's address (a warning mark in its IP cell,
// the sentences in its tooltip and under its details), and, while a site plan is open,
// where the card stands against the plan (a mark in its serial cell, a line under its
// details, the counts in the status line).

#include "cardlink.h"
#include "hostnetworks.h"
#include "planmenu.h"
#include "siteplan.h"

#include <QMainWindow>
#include <QPointer>
#include <QSet>

#include <functional>
#include <memory>

class QModelIndex;
class CardFilterBar;
class CardFilterModel;
class CardListModel;
class CardWindows;
class PlanApplication;
class MacRecordWindow;
class MaintenanceWindow;
class SettingsDialog;
class WebPageOpener;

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

    // The selected card (no record: none), and its key (empty: none).
    FoundCard selectedCard() const;
    QString selectedKey() const;
    // The cards listed now, the oldest answer first (the export's order).
    QVector<FoundCard> listedCards() const;
    // The card list, and the part of it the table shows.
    CardListModel &cardList() const { return *cards; }
    CardFilterModel &cardView() const { return *view; }
    // The "Planejamento" menu (open, close, export).
    PlanMenu &plans() const { return *planMenu; }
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
    void setPlanFileChooser(OpenFileChooser chooser) {
        planMenu->setFileChooser(std::move(chooser));
    }

    // The warning sentences of a listed card (none: empty).
    QStringList warningsOf(const QString &key) const;
    // Opens the site plan `fileName` in place of the open one; a file that cannot be
    // read, or a sheet with faults (told by their lines), is refused with a message.
    bool openPlanFile(const QString &fileName) { return planMenu->open(fileName); }
    bool hasPlan() const { return planMenu->hasPlan(); }
    // The filter field's text, and the column the table is sorted by (ascending).
    void setListFilter(const QString &text);
    void sortList(int column);

signals:
    // A search has ended and the table is complete; `cards` rows are listed.
    void searchFinished(int cards);

protected:
    void resizeEvent(QResizeEvent *event) override;

private slots:
    // Connected by pointer to member in connectControls() and the constructor.
    void onExitClicked();
    void onHelpClicked();
    void onCardMenuRequested(const QPoint &pos);
    void onCardDoubleClicked(const QModelIndex &index);
    void onCardClicked(const QModelIndex &index);
    void onExportClicked();
    // Planejamento > "Endereçar em sequência…": a batch of cards given addresses from a
    // range, applied as a plan or saved as a plan sheet.
    void onAddressBatchTriggered();
    // One search of every port, unless one runs: the user's (the controls wait for it).
    void startSearch();
    // The periodic one, which leaves the controls usable.
    void onPeriodicTimeout();
    // A secondary window closed: the periodic search goes on, and a change the window
    // sent to a card is followed by a search a little later.
    void onCardsMayHaveChanged();
    void openMacRecordWindow();
    void openMaintenanceWindow();
    void openSelectedWebInterface();
    void openSettingsDialog();
    void copySelected();

private:
    void connectControls();
    void beginSearch(bool byUser);
    void endSearch(const SearchResult &result);
    void selectKey(const QString &key);
    void onSelectionChanged();
    void onViewChanged();
    void showSearchStatus();
    void showStatus(const QString &html);
    void setControlsEnabled(bool enabled);
    void showMessage(const QString &text);
    // The serial column widened into what the window gained beyond the form, up to its
    // longest text (the user's own widths stay until the window is resized again).
    void fitColumns();
    // What a click on a card leaves of the status line above its details.
    QString statusAboveDetails() const;

    std::unique_ptr<Ui::MainWindow> ui;
    CardLink &link;
    NetworksSource readNetworks;
    SaveFileChooser chooseSaveFile;
    CardListModel *cards;             // owned by the window
    CardFilterModel *view;            // owned by the window
    PlanMenu *planMenu;               // owned by the window
    PlanApplication *planApplication; // owned by the window
    QSet<quint32> planAddresses;      // the addresses of the open plan's rows
    CardFilterBar *filterBar;         // owned by the window
    CardWindows *windows;             // owned by the window
    bool periodicSearchEnabled = true;
    // The card's web page, with the spinner that turns while the browser starts.
    std::unique_ptr<WebPageOpener> webPage;

    QString userKey;                // the card the user selected last (kept while filtered out)
    QString statusHtml;             // the status line above the details
    SearchResult lastResult;        // the last search's outcome
    bool searching = false;         // a search runs
    bool userSearch = false;        // the user started it: the controls wait for it
    bool autoSelecting = false;     // the window, not the user, selects a row
    bool fittingColumns = false;    // the window, not the user, sizes a column
    bool userSizedColumns = false;  // since the window's last resize
    QPointer<QWidget> focusBefore;  // where the keyboard focus was when it began
    QPointer<QWidget> focusMovedTo; // where disabling the controls moved it
};
