#include "mainwindow.h"
#include "addressbatchdialog.h"
#include "cardrequest.h"
#include "plansheet.h"
#include "provisioningsheet.h"

#include "cardfilterbar.h"
#include "cardfiltermodel.h"
#include "cardlistmodel.h"
#include "cardmenu.h"
#include "cardtexthtml.h"
#include "cardwindows.h"
#include "cornersequence.h"
#include "helpbox.h"
#include "listexport.h"
#include "plainmessagebox.h"
#include "planapplication.h"
#include "planmenu.h"
#include "programresources.h"
#include "screenscaling.h"
#include "ui_mainwindow.h"
#include "webpageopener.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QSaveFile>
#include <QShortcut>
#include <QTimer>

namespace {

constexpr int FIRST_SEARCH_DELAY_MS = 1000;
constexpr int PERIODIC_SEARCH_MS = 30000;
constexpr int REFRESH_AFTER_CHANGE_MS = 3000;
// The form's area under the menu bar, the window's smallest and first size.
constexpr int FORM_WIDTH = 640;
constexpr int FORM_HEIGHT = 510;
const QString VERSION_TEXT = QStringLiteral("01.05b");
const QString MESSAGE_TITLE = QStringLiteral("VARNEL SNMP Utility");

} // namespace

MainWindow::MainWindow(CardLink &cardLink, QWidget *parent)
    : MainWindow(cardLink, &HostNetworks::fromSystem, parent) {}

MainWindow::MainWindow(CardLink &cardLink, NetworksSource networks, QWidget *parent)
    : QMainWindow(parent), ui(std::make_unique<Ui::MainWindow>()), link(cardLink),
      readNetworks(networks ? std::move(networks) : NetworksSource(&HostNetworks::fromSystem)),
      chooseSaveFile(&ListExport::chooseFile) {
    ProgramResources::load();
    ui->setupUi(this);
    const auto showImages = ScreenScaling::readImages(this); // read while the rest is built
    cards = new CardListModel(this);
    view = new CardFilterModel(*cards, this);
    // A row the view drops or moves may carry the selection to another card: that one is
    // not the user's pick (set before the view's own slots run, cleared after them).
    for (const auto begins :
         {&QAbstractItemModel::rowsAboutToBeRemoved, &QAbstractItemModel::rowsAboutToBeInserted})
        connect(view, begins, this, [this] { autoSelecting = true; });
    connect(view, &QAbstractItemModel::layoutAboutToBeChanged, this,
            [this] { autoSelecting = true; });
    ui->cardTable->setModel(view);
    for (const auto ends : {&QAbstractItemModel::rowsRemoved, &QAbstractItemModel::rowsInserted})
        connect(view, ends, this, [this] { autoSelecting = false; });
    // The list's own order (the newest first) until the user clicks a header.
    ui->cardTable->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    ui->cardTable->setSortingEnabled(true);
    planMenu = new PlanMenu(ui->openPlanAction, ui->closePlanAction, this,
                            [this](const QString &text) { showMessage(text); });
    planMenu->setExport(ui->exportPlanAction, [this] { return listedCards(); });
    webPage = std::make_unique<WebPageOpener>(ui->spinnerLabel);
    windows = new CardWindows(link, this, [this](const QString &text) { showMessage(text); });
    filterBar = new CardFilterBar(
        *view, ui->menuBar,
        {ui->showAllAction, ui->showWarningsAction, ui->showDifferingAction, ui->showNewAction},
        this);
    connect(filterBar, &CardFilterBar::changed, this, &MainWindow::onViewChanged);
    connectControls();
    // The form is laid out on a 640 x 510 area; the menu bar comes on top of it.
    const QSize form(FORM_WIDTH, FORM_HEIGHT + ui->menuBar->sizeHint().height());
    setMinimumSize(form);
    resize(form);
    // Three chords each, recognised only while this window is the active one.
    auto *macRecordShortcut = new QShortcut(
        QKeySequence(Qt::CTRL + Qt::Key_F, Qt::CTRL + Qt::Key_D, Qt::CTRL + Qt::Key_R), this);
    connect(macRecordShortcut, &QShortcut::activated, this, &MainWindow::openMacRecordWindow);
    auto *maintenanceShortcut = new QShortcut(
        QKeySequence(Qt::CTRL + Qt::Key_A, Qt::CTRL + Qt::Key_M, Qt::CTRL + Qt::Key_I), this);
    connect(maintenanceShortcut, &QShortcut::activated, this, &MainWindow::openMaintenanceWindow);
    auto *copyShortcut = new QShortcut(QKeySequence::Copy, ui->cardTable);
    copyShortcut->setContext(Qt::WidgetShortcut);
    connect(copyShortcut, &QShortcut::activated, this, &MainWindow::copySelected);
    QTimer::singleShot(FIRST_SEARCH_DELAY_MS, this, &MainWindow::startSearch);
    auto *periodicTimer = new QTimer(this);
    periodicTimer->setObjectName(QStringLiteral("periodicSearchTimer"));
    connect(periodicTimer, &QTimer::timeout, this, &MainWindow::onPeriodicTimeout);
    periodicTimer->start(PERIODIC_SEARCH_MS);
    setWindowTitle(QStringLiteral("VARNEL ZORED Idevuva ") + VERSION_TEXT);
    showImages();
}

// The link's requests name this window as their context: whatever is still under way
// when it goes delivers nothing to it.
MainWindow::~MainWindow() {
    // The table, its header and the models go after this part of the window: what they
    // signal while they go (a header's sections resized as the view is taken down) must
    // not reach it.
    ui->cardTable->horizontalHeader()->disconnect(this);
    ui->cardTable->selectionModel()->disconnect(this);
    ui->cardTable->disconnect(this);
    view->disconnect(this);
}

void MainWindow::connectControls() {
    connect(ui->exitButton, &QPushButton::clicked, this, &MainWindow::onExitClicked);
    connect(ui->webButton, &QPushButton::clicked, this, &MainWindow::openSelectedWebInterface);
    connect(ui->settingsButton, &QPushButton::clicked, this, &MainWindow::openSettingsDialog);
    connect(ui->searchButton, &QPushButton::clicked, this, &MainWindow::startSearch);
    connect(ui->helpButton, &QPushButton::clicked, this, &MainWindow::onHelpClicked);
    connect(ui->exportButton, &QPushButton::clicked, this, &MainWindow::onExportClicked);
    connect(ui->cardTable, &QWidget::customContextMenuRequested, this,
            &MainWindow::onCardMenuRequested);
    connect(ui->cardTable, &QAbstractItemView::doubleClicked, this,
            &MainWindow::onCardDoubleClicked);
    connect(ui->cardTable, &QAbstractItemView::clicked, this, &MainWindow::onCardClicked);
    connect(ui->cardTable->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &MainWindow::onSelectionChanged);
    // A column the user sized (by its edge, or a double click on it that fits it) keeps
    // its width across searches; the last one stretches by itself.
    connect(ui->cardTable->horizontalHeader(), &QHeaderView::sectionResized, this,
            [this](int column) {
                if (!fittingColumns && column != CardListModel::ColumnCount - 1)
                    userSizedColumns = true;
            });
    connect(view, &QAbstractItemModel::layoutChanged, this, [this] {
        autoSelecting = false;
        onViewChanged();
    });
    connect(planMenu, &PlanMenu::planChanged, this, [this](const std::optional<SitePlan> &plan) {
        cards->setPlan(plan);
        planAddresses.clear();
        for (const CardRequest &row : plan ? plan->requests() : QVector<CardRequest>()) {
            if (const std::optional<quint32> ip =
                    CardRecord::parseIpv4(row.change.ip.value_or(QString())))
                planAddresses.insert(*ip);
        }
        setWindowTitle(QStringLiteral("VARNEL ZORED Idevuva ") + VERSION_TEXT +
                       planMenu->titleSuffix());
        if (!searching || !userSearch)
            showSearchStatus();
    });
    connect(windows, &CardWindows::opened, this, [this] { periodicSearchEnabled = false; });
    connect(windows, &CardWindows::finished, this, [this] { periodicSearchEnabled = true; });
    connect(windows, &CardWindows::cardsMayHaveChanged, this, &MainWindow::onCardsMayHaveChanged);
    planApplication = new PlanApplication(
        link, ui->applyPlanAction, planMenu, this, [this] { return listedCards(); }, readNetworks,
        [this] { return cards->site().anythingToApply(); });
    connect(this, &MainWindow::searchFinished, planApplication, &PlanApplication::update);
    connect(planApplication, &PlanApplication::cardsMayHaveChanged, this,
            &MainWindow::onCardsMayHaveChanged);
    connect(ui->addressBatchAction, &QAction::triggered, this,
            &MainWindow::onAddressBatchTriggered);
    auto *corners = new CornerSequence(ui->bottomRightCornerButton, ui->bottomLeftCornerButton,
                                       ui->topRightCornerButton, ui->topLeftCornerButton, this);
    connect(corners, &CornerSequence::completed, this, &MainWindow::openMaintenanceWindow);
}

void MainWindow::resizeEvent(QResizeEvent *event) {
    QMainWindow::resizeEvent(event);
    userSizedColumns = false;
    // The table and the details take what the window gains, the height shared between
    // them; the corners stay corners.
    const int dw = std::max(0, ui->centralWidget->width() - FORM_WIDTH);
    const int dh = std::max(0, ui->centralWidget->height() - FORM_HEIGHT);
    const int tableGains = dh / 2;
    ui->cardTable->setGeometry(180, 140, 441 + dw, 250 + tableGains);
    ui->detailsBrowser->setGeometry(180, 410 + tableGains, 441 + dw, 80 + dh - tableGains);
    ui->bannerView->resize(FORM_WIDTH + dw, ui->bannerView->height());
    ui->topRightCornerButton->move(590 + dw, 0);
    ui->bottomRightCornerButton->move(590 + dw, 480 + dh);
    ui->bottomLeftCornerButton->move(0, 480 + dh);
    fitColumns();
}

void MainWindow::fitColumns() {
    // At the form's width every column keeps the form's width and the last one takes the
    // rest. What the window gains goes to the serial column first, up to its longest
    // text, and the rest to the last column.
    QHeaderView *header = ui->cardTable->horizontalHeader();
    const int formWidth = header->defaultSectionSize();
    const int gained = std::max(0, ui->centralWidget->width() - FORM_WIDTH);
    const QAbstractItemView *table = ui->cardTable; // the view's measure is public there
    const int fit = std::max(table->sizeHintForColumn(CardListModel::SerialColumn),
                             header->sectionSizeHint(CardListModel::SerialColumn));
    const int width = std::clamp(fit, formWidth, formWidth + gained);
    fittingColumns = true;
    header->resizeSection(CardListModel::SerialColumn, width);
    fittingColumns = false;
}

SettingsDialog *MainWindow::settingsWindow() const {
    return windows->settings();
}

MaintenanceWindow *MainWindow::maintenanceWindow() const {
    return windows->maintenance();
}

MacRecordWindow *MainWindow::macRecordingWindow() const {
    return windows->macRecord();
}

void MainWindow::onExitClicked() {
    QCoreApplication::exit(0);
}

void MainWindow::onCardMenuRequested(const QPoint &pos) {
    // The menu acts on the selected card: the row under the pointer becomes it first.
    const QModelIndex under = ui->cardTable->indexAt(pos);
    const QString key = under.data(CardListModel::KeyRole).toString();
    if (under.isValid()) // a plan's missing card is no card: none is selected then
        key.isEmpty() ? ui->cardTable->clearSelection() : selectKey(key);
    QMenu *menu = CardMenu::make(
        this, selectedCard(), [this] { openSelectedWebInterface(); },
        [this] { openSettingsDialog(); }, [this] { startSearch(); });
    menu->popup(ui->cardTable->viewport()->mapToGlobal(pos));
}

void MainWindow::copySelected() {
    const FoundCard card = selectedCard();
    if (card.record)
        QGuiApplication::clipboard()->setText(CardMenu::rowText(*card.record));
}

void MainWindow::onHelpClicked() {
    HelpBox::show(VERSION_TEXT);
}

void MainWindow::onCardDoubleClicked(const QModelIndex &index) {
    if (!index.data(CardListModel::KeyRole).toString().isEmpty()) // a card's row
        openSelectedWebInterface();
}

void MainWindow::setControlsEnabled(bool enabled) {
    for (QWidget *widget :
         {static_cast<QWidget *>(ui->webButton), static_cast<QWidget *>(ui->settingsButton),
          static_cast<QWidget *>(ui->searchButton), static_cast<QWidget *>(ui->helpButton),
          static_cast<QWidget *>(ui->exitButton), static_cast<QWidget *>(ui->cardTable)})
        widget->setEnabled(enabled);
}

void MainWindow::startSearch() {
    beginSearch(true);
}

void MainWindow::onPeriodicTimeout() {
    if (periodicSearchEnabled)
        beginSearch(false);
}

void MainWindow::beginSearch(bool byUser) {
    // One search at a time: a press, F5, the menu or a timer during a search starts nothing.
    if (searching)
        return;
    searching = true;
    userSearch = byUser;
    cards->beginRound();
    cards->setNetworks(readNetworks()); // the cards that answer are judged against them
    if (byUser) {
        focusBefore = focusWidget();
        setControlsEnabled(false);
        ui->exportButton->setEnabled(false);
        focusMovedTo = focusWidget();
        showStatus(tr("Procurando ..."));
    }
    link.searchAllAsync(
        this, [this](const FoundCard &card) { cards->take(card); },
        [this](const SearchResult &result) { endSearch(result); });
}

void MainWindow::endSearch(const SearchResult &result) {
    const QString kept = userKey;
    // The request went out nowhere: no card has just answered, none is listed.
    if (result.reached == 0)
        cards->clear();
    else
        cards->endRound();
    cards->setNetworks(readNetworks());
    lastResult = result;
    searching = false;
    const int listed = cards->cardCount();
    ui->exportButton->setEnabled(listed > 0);
    ui->exportPlanAction->setEnabled(listed > 0);
    setControlsEnabled(true);
    // The user's card stays selected; row 0 when there was none or it is gone (with no
    // details until the user picks a card).
    if (cards->rowOf(kept) >= 0) {
        selectKey(kept);
    } else {
        userKey.clear();
        autoSelecting = true;
        if (view->rowCount() > 0)
            selectKey(view->index(0, 0).data(CardListModel::KeyRole).toString());
        autoSelecting = false;
    }
    if (userSearch && focusBefore != nullptr && focusWidget() == focusMovedTo &&
        focusBefore->isEnabled())
        focusBefore->setFocus(Qt::OtherFocusReason);
    focusBefore.clear();
    focusMovedTo.clear();
    if (!userSizedColumns)
        fitColumns();
    showSearchStatus();
    emit searchFinished(listed);
}

void MainWindow::selectKey(const QString &key) {
    const int row = cards->rowOf(key);
    const QModelIndex shown = row < 0 ? QModelIndex() : view->mapFromSource(cards->index(row, 0));
    if (!shown.isValid())
        return;
    ui->cardTable->selectionModel()->setCurrentIndex(shown, QItemSelectionModel::ClearAndSelect |
                                                                QItemSelectionModel::Rows);
    ui->cardTable->scrollTo(shown);
}

void MainWindow::onSelectionChanged() {
    // The details follow the user's selection, however it moved.
    const QString key = selectedKey();
    if (key.isEmpty() || autoSelecting) {
        showStatus(statusHtml);
        return;
    }
    // The user's pick: the card's details in place of the status line (the plan's counts
    // stay above them).
    userKey = key;
    showStatus(statusAboveDetails());
}

void MainWindow::onCardClicked(const QModelIndex &index) {
    // A click on the row a search selected makes it the user's card (a plan's missing
    // card is none).
    userKey = index.data(CardListModel::KeyRole).toString();
    if (userKey.isEmpty())
        return;
    selectKey(userKey);
    showStatus(statusAboveDetails());
}

QString MainWindow::statusAboveDetails() const {
    return planMenu->hasPlan() ? statusHtml : QString();
}

void MainWindow::onViewChanged() {
    // A sort or a filter: the user's card stays selected while it is shown.
    if (selectedKey() != userKey)
        selectKey(userKey);
    if (!searching || !userSearch)
        showSearchStatus();
}

QString MainWindow::selectedKey() const {
    const QModelIndexList rows = ui->cardTable->selectionModel()->selectedRows(0);
    return rows.isEmpty() ? QString() : rows.first().data(CardListModel::KeyRole).toString();
}

FoundCard MainWindow::selectedCard() const {
    const int row = cards->rowOf(selectedKey());
    return row < 0 ? FoundCard() : cards->cardAt(row);
}

QVector<FoundCard> MainWindow::listedCards() const {
    return cards->cards();
}

QStringList MainWindow::warningsOf(const QString &key) const {
    return cards->warningSentences(key);
}

void MainWindow::showSearchStatus() {
    showStatus(CardTextHtml::status(lastResult, *cards, *view, planMenu->fileName()));
}

void MainWindow::showStatus(const QString &html) {
    // The details of the user's card, while it is selected, under the status line.
    statusHtml = html;
    const FoundCard card = selectedCard();
    if (card.record && card.key() == userKey)
        ui->detailsBrowser->setHtml(html.isEmpty() ? CardTextHtml::details(card, *cards)
                                                   : html + QStringLiteral("<br>") +
                                                         CardTextHtml::details(card, *cards));
    else
        ui->detailsBrowser->setHtml(html);
}

void MainWindow::onCardsMayHaveChanged() {
    // The settings dialog says so whenever it closes (its mark is set as it opens), the
    // MAC window after a write: the list is searched again once the card had time.
    QTimer::singleShot(REFRESH_AFTER_CHANGE_MS, this, [this] { beginSearch(false); });
    windows->clearRefreshMarks();
}

void MainWindow::openSelectedWebInterface() {
    const FoundCard card = selectedCard();
    webPage->open(card,
                  card.record ? cards->site().warningsOf(card.key()) : QVector<SiteWarning>());
}

void MainWindow::showMessage(const QString &text) {
    QMessageBox box;
    box.setText(MESSAGE_TITLE);
    // A file name or a card's text that looks like markup is shown as it is.
    PlainMessageBox::setInformativeText(box, text);
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

void MainWindow::openSettingsDialog() {
    // The settings are checked against the cards listed and this computer's networks.
    const FoundCard card = selectedCard();
    windows->openSettings(card, SettingsSite{listedCards(), readNetworks()},
                          cards->site().verdictOf(card.key()));
}

void MainWindow::setListFilter(const QString &text) {
    filterBar->field()->setText(text);
}

void MainWindow::sortList(int column) {
    ui->cardTable->sortByColumn(column, Qt::AscendingOrder);
}

void MainWindow::setSaveFileChooser(SaveFileChooser chooser) {
    chooseSaveFile = chooser ? std::move(chooser) : SaveFileChooser(&ListExport::chooseFile);
}

void MainWindow::onAddressBatchTriggered() {
    AddressBatchDialog dialog(listedCards(), readNetworks(), planAddresses, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QByteArray sheet = PlanSheet::write(dialog.plannedCards());
    if (dialog.choice() == AddressBatchDialog::Choice::Save) {
        const QString fileName = chooseSaveFile(this);
        if (fileName.isEmpty())
            return; // cancelled
        QSaveFile file(fileName);
        if (!file.open(QIODevice::WriteOnly) || file.write(sheet) != sheet.size() || !file.commit())
            showMessage(
                tr("Não foi possível salvar o arquivo %1").arg(QDir::toNativeSeparators(fileName)));
        return;
    }
    QVector<SheetError> errors;
    const QVector<CardRequest> requests =
        CardRequest::fromSheet(ProvisioningSheet::read(sheet).rows(), errors);
    planApplication->apply(requests);
}

void MainWindow::onExportClicked() {
    const QString fileName = chooseSaveFile(this);
    if (fileName.isEmpty())
        return; // cancelled
    if (!ListExport::write(fileName, listedCards()))
        showMessage(
            tr("Não foi possível salvar o arquivo %1").arg(QDir::toNativeSeparators(fileName)));
}

void MainWindow::openMacRecordWindow() {
    windows->openMacRecord(selectedCard());
}

void MainWindow::openMaintenanceWindow() {
    windows->openMaintenance(selectedCard());
}
