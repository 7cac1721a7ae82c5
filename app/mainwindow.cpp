#include "mainwindow.h"

#include "cardtexts.h"
#include "credentialvalidator.h"
#include "failuretext.h"
#include "macrecordwindow.h"
#include "maintenancewindow.h"
#include "plainmessagebox.h"
#include "settingsdialog.h"
#include "ui_mainwindow.h"

#include <QDebug>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFormLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMovie>
#include <QSaveFile>
#include <QShortcut>
#include <QSignalBlocker>
#include <QTextStream>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <limits>
#include <numeric>

namespace {

constexpr int FIRST_SEARCH_DELAY_MS = 1000;
constexpr int PERIODIC_SEARCH_MS = 30000;
constexpr int REFRESH_AFTER_CHANGE_MS = 3000;
constexpr int WEB_SPINNER_SECONDS = 3;
const QString VERSION_TEXT = QStringLiteral("01.05b");
const QString MESSAGE_TITLE = QStringLiteral("VARNEL SNMP Utility");
const QString SOFTWARE_PAGE = QStringLiteral("https://varnel.example/software/idevuva");
// The longest the table takes for new rows before the event loop turns again.
constexpr qint64 ROW_SLICE_NS = 4'000'000;

QString chooseListFile(QWidget *parent) {
    return QFileDialog::getSaveFileName(parent, MainWindow::tr("Salvar planilha"),
                                        QStringLiteral("ethernet_devices_varnel.csv"),
                                        MainWindow::tr("Planilha (*.csv)"));
}

QString choosePlanFileName(QWidget *parent) {
    return QFileDialog::getOpenFileName(parent, MainWindow::tr("Abrir planejamento"), QString(),
                                        MainWindow::tr("Planilha (*.csv)"));
}

// A cell's mark and its tooltip, set only when they change: a search that finds the
// site as it was touches no cell.
void setMark(QTableWidgetItem *cell, const QIcon &icon, const QString &toolTip) {
    if (cell->toolTip() == toolTip)
        return;
    cell->setToolTip(toolTip);
    cell->setIcon(toolTip.isEmpty() ? QIcon() : icon);
}

QTableWidgetItem *readOnlyItem(const QString &text) {
    auto *item = new QTableWidgetItem(text); // owned by the table once set
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}

} // namespace

static void initResources() {
    // The images live in a static library: register them before the form needs them.
    Q_INIT_RESOURCE(resources);
}

MainWindow::MainWindow(CardLink &cardLink, QWidget *parent)
    : MainWindow(cardLink, &HostNetworks::fromSystem, parent) {}

MainWindow::MainWindow(CardLink &cardLink, NetworksSource networks, QWidget *parent)
    : QMainWindow(parent), ui(std::make_unique<Ui::MainWindow>()), link(cardLink),
      readNetworks(networks ? std::move(networks) : NetworksSource(&HostNetworks::fromSystem)) {
    initResources();
    ui->setupUi(this);
    // The form is laid out on a 640 x 510 area; the menu bar comes on top of it.
    setFixedSize(minimumWidth(), minimumHeight() + ui->menuBar->sizeHint().height());
    connectControls();
    // Three chords each, recognised only while this window is the active one.
    auto *macRecordShortcut = new QShortcut(
        QKeySequence(Qt::CTRL + Qt::Key_F, Qt::CTRL + Qt::Key_D, Qt::CTRL + Qt::Key_R), this);
    macRecordShortcut->setContext(Qt::WindowShortcut);
    connect(macRecordShortcut, &QShortcut::activated, this, &MainWindow::openMacRecordWindow);
    auto *maintenanceShortcut = new QShortcut(
        QKeySequence(Qt::CTRL + Qt::Key_A, Qt::CTRL + Qt::Key_M, Qt::CTRL + Qt::Key_I), this);
    maintenanceShortcut->setContext(Qt::WindowShortcut);
    connect(maintenanceShortcut, &QShortcut::activated, this, &MainWindow::openMaintenanceWindow);
    chooseSaveFile = chooseListFile;
    rowTimer = new QTimer(this);
    rowTimer->setSingleShot(true);
    rowTimer->setInterval(0);
    connect(rowTimer, &QTimer::timeout, this, &MainWindow::showPendingRows);
    markTimer = new QTimer(this);
    markTimer->setSingleShot(true);
    markTimer->setInterval(0);
    connect(markTimer, &QTimer::timeout, this, &MainWindow::continueSiteCheck);
    // The marks of the rows, made once and shared by every cell.
    warningMark = QIcon(QStringLiteral(":/resources/warning-icon.png"));
    asPlannedMark = QIcon(QStringLiteral(":/resources/plan-asplanned.png"));
    differsMark = QIcon(QStringLiteral(":/resources/plan-differs.png"));
    unexpectedMark = QIcon(QStringLiteral(":/resources/plan-unexpected.png"));
    choosePlanFile = choosePlanFileName;
    periodicSearchEnabled = true;
    QTimer::singleShot(FIRST_SEARCH_DELAY_MS, this, &MainWindow::startSearch);
    periodicTimer = new QTimer(this);
    connect(periodicTimer, &QTimer::timeout, this, &MainWindow::onPeriodicTimeout);
    periodicTimer->start(PERIODIC_SEARCH_MS);
    serviceClickStep = 0;
    setWindowTitle(QStringLiteral("VARNEL ZORED Idevuva ") + VERSION_TEXT);
    repaint();
}

// The link's requests name this window as their context: whatever is still under way
// when it goes delivers nothing to it.
MainWindow::~MainWindow() = default;

void MainWindow::connectControls() {
    connect(ui->exitButton, &QPushButton::clicked, this, &MainWindow::onExitClicked);
    connect(ui->webButton, &QPushButton::clicked, this, &MainWindow::openSelectedWebInterface);
    connect(ui->settingsButton, &QPushButton::clicked, this, &MainWindow::openSettingsDialog);
    connect(ui->searchButton, &QPushButton::clicked, this, &MainWindow::startSearch);
    connect(ui->helpButton, &QPushButton::clicked, this, &MainWindow::onHelpClicked);
    connect(ui->exportButton, &QPushButton::clicked, this, &MainWindow::onExportClicked);
    connect(ui->cardTable, &QWidget::customContextMenuRequested, this,
            &MainWindow::onCardMenuRequested);
    connect(ui->cardTable, &QTableWidget::itemDoubleClicked, this,
            &MainWindow::onCardDoubleClicked);
    connect(ui->cardTable, &QTableWidget::itemClicked, this, &MainWindow::onCardClicked);
    connect(ui->bottomRightCornerButton, &QPushButton::clicked, this,
            &MainWindow::onBottomRightCornerClicked);
    connect(ui->bottomLeftCornerButton, &QPushButton::clicked, this,
            &MainWindow::onBottomLeftCornerClicked);
    connect(ui->topRightCornerButton, &QPushButton::clicked, this,
            &MainWindow::onTopRightCornerClicked);
    connect(ui->topLeftCornerButton, &QPushButton::clicked, this,
            &MainWindow::onTopLeftCornerClicked);
    connect(ui->openPlanAction, &QAction::triggered, this, &MainWindow::openPlan);
    connect(ui->closePlanAction, &QAction::triggered, this, &MainWindow::closePlan);
}

SettingsDialog *MainWindow::settingsWindow() const {
    if (!settingsDialog)
        settingsDialog = std::make_unique<SettingsDialog>(link);
    return settingsDialog.get();
}

MaintenanceWindow *MainWindow::maintenanceWindow() const {
    if (!maintenance)
        maintenance = std::make_unique<MaintenanceWindow>(link);
    return maintenance.get();
}

MacRecordWindow *MainWindow::macRecordingWindow() const {
    if (!macRecord)
        macRecord = std::make_unique<MacRecordWindow>(link);
    return macRecord.get();
}

void MainWindow::onExitClicked() {
    QCoreApplication::exit(0);
}

void MainWindow::onCardMenuRequested(const QPoint &pos) {
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    connect(menu->addAction(tr("Interface WEB")), &QAction::triggered, this,
            &MainWindow::openSelectedWebInterface, Qt::UniqueConnection);
    connect(menu->addAction(tr("Primeiros ajustes")), &QAction::triggered, this,
            &MainWindow::openSettingsDialog, Qt::UniqueConnection);
    connect(menu->addAction(tr("Procurar dispositivos")), &QAction::triggered, this,
            &MainWindow::startSearch, Qt::UniqueConnection);
    menu->popup(ui->cardTable->viewport()->mapToGlobal(pos));
}

void MainWindow::onHelpClicked() {
    const QString stamp =
        QStringLiteral(__DATE__) + QStringLiteral(" - ") + QStringLiteral(__TIME__);
    QMessageBox box;
    box.setText(QStringLiteral("VARNEL ZORED Idevuva ") + VERSION_TEXT);
    box.setInformativeText(tr("Compilado em: ") + stamp + QStringLiteral("\n\n") + SOFTWARE_PAGE +
                           QStringLiteral("\n\n") +
                           tr("    - Clique em procurar dispositivos\n"
                              "    - Selecione as configurações iniciais de rede e segurança\n"
                              "    - Clique duas vezes para acessar a interface WEB"));
    box.setStandardButtons(QMessageBox::Ok);
    box.setDefaultButton(QMessageBox::Ok);
    box.exec();
}

void MainWindow::onCardDoubleClicked(QTableWidgetItem *item) {
    showSpinner(WEB_SPINNER_SECONDS);
    openWebInterface(item);
}

void MainWindow::setControlsEnabled(bool enabled) {
    for (QWidget *widget :
         {static_cast<QWidget *>(ui->webButton), static_cast<QWidget *>(ui->settingsButton),
          static_cast<QWidget *>(ui->searchButton), static_cast<QWidget *>(ui->helpButton),
          static_cast<QWidget *>(ui->exitButton), static_cast<QWidget *>(ui->cardTable)})
        widget->setEnabled(enabled);
}

void MainWindow::startSearch() {
    // One search at a time: a press, F5, the menu or a timer during a search starts nothing.
    if (searching)
        return;
    searching = true;
    searchEnded = false;
    searchResult = SearchResult();
    answered.clear();

    focusBefore = focusWidget();
    setControlsEnabled(false);
    ui->exportButton->setEnabled(false);
    focusMovedTo = focusWidget();
    showStatus(tr("Procurando ..."));

    link.searchAllAsync(
        this, [this](const FoundCard &card) { takeCard(card); },
        [this](const SearchResult &result) {
            searchResult = result;
            searchEnded = true;
            if (pendingRows.isEmpty())
                endSearch();
            // else the last slice of rows ends it
        });
}

void MainWindow::takeCard(const FoundCard &card) {
    const QString key = card.key();
    cards.insert(key, card);
    answered.insert(key);
    // The first reply since the event loop last turned starts a new turn.
    if (!rowTimer->isActive()) {
        turnClock.start();
        rowTimer->start();
    }
    // Its row is shown at once while this turn has time left and no older row waits;
    // otherwise with the next slices, so that a burst of replies never holds the
    // window up.
    if (pendingRows.isEmpty() && turnClock.nsecsElapsed() < ROW_SLICE_NS) {
        showRows({key});
        return;
    }
    if (!pending.contains(key)) {
        pending.insert(key);
        pendingRows.append(key);
    }
}

void MainWindow::showPendingRows() {
    // A slice at a time, then back to the event loop; a few rows at a time.
    constexpr int ROWS_AT_ONCE = 32;
    QElapsedTimer slice;
    slice.start();
    int done = 0;
    while (done < pendingRows.size() && slice.nsecsElapsed() < ROW_SLICE_NS) {
        const int count = std::min(ROWS_AT_ONCE, int(pendingRows.size()) - done);
        const QVector<QString> keys = pendingRows.mid(done, count);
        for (const QString &key : keys)
            pending.remove(key);
        showRows(keys);
        done += count;
    }
    pendingRows.remove(0, done);
    if (!pendingRows.isEmpty()) {
        rowTimer->start();
        return;
    }
    if (searchEnded)
        endSearch();
}

void MainWindow::showRows(const QVector<QString> &keys) {
    // New cards on top, the newest first, as if each had been inserted at row 0 in
    // turn (one insertion of several rows costs about what one row does).
    QVector<QString> fresh;
    for (const QString &key : keys) {
        const auto card = cards.constFind(key);
        if (card == cards.constEnd())
            continue;
        const auto known = rowCells.constFind(key);
        if (known == rowCells.constEnd()) {
            fresh.append(key);
            continue;
        }
        // The same card again: its row stays where it is, with the latest texts.
        const CardRecord &record = *card->record;
        const QString texts[] = {record.serialNumber(), record.macText(), record.ipText()};
        for (int col = 0; col < 3; ++col)
            (*known)[col]->setText(texts[col]);
    }
    if (fresh.isEmpty())
        return;
    QTableWidget *table = ui->cardTable;
    table->model()->insertRows(0, fresh.size());
    for (int i = 0; i < fresh.size(); ++i) {
        const QString &key = fresh.at(i);
        const CardRecord &record = *cards.value(key).record;
        const QString texts[] = {record.serialNumber(), record.macText(), record.ipText()};
        const int row = fresh.size() - 1 - i;
        std::array<QTableWidgetItem *, 3> cells{};
        for (int col = 0; col < 3; ++col) {
            cells[col] = readOnlyItem(texts[col]);
            cells[col]->setData(Qt::UserRole, key);
            table->setItem(row, col, cells[col]);
        }
        rowCells.insert(key, cells);
    }
}

void MainWindow::endSearch() {
    if (!searching || !ui || finishing)
        return;
    searchEnded = false;
    finishing = true;
    selectedAtEnd = keyOf(selectedItem());
    if (searchResult.reached == 0) {
        // The request went out nowhere: no card has just answered, none is listed.
        clearTable();
    } else {
        dropUnansweredRows();
    }
    answered.clear();
    // The table is complete: its marks follow, then the search is over.
    checkSite(false);
}

void MainWindow::checkSite(bool now) {
    // From the bottom row up (the oldest answer first), as listedCards().
    siteKeys.clear();
    siteCards.clear();
    siteKeys.reserve(ui->cardTable->rowCount());
    siteCards.reserve(ui->cardTable->rowCount());
    siteStep = SiteStep::Collect;
    siteRow = ui->cardTable->rowCount() - 1;
    if (now) {
        markTimer->stop();
        while (!checkSiteSlice(std::numeric_limits<qint64>::max())) {
        }
        if (finishing) // it took over the check of a search that was ending
            finishSearch();
        return;
    }
    markTimer->start(); // after the event loop has turned once
}

void MainWindow::continueSiteCheck() {
    // Shorter slices than the rows': a row's marks cost more than the row.
    if (!checkSiteSlice(ROW_SLICE_NS / 2)) {
        markTimer->start();
        return;
    }
    if (finishing)
        finishSearch();
}

bool MainWindow::checkSiteSlice(qint64 budgetNs) {
    // As the rows themselves: a slice at a time, then back to the event loop. The
    // cells' changes are told to the view once, by repainting it, not cell by cell.
    QElapsedTimer slice;
    slice.start();
    QTableWidget *table = ui->cardTable;
    const QSignalBlocker quiet(table->model());
    constexpr int ROWS_AT_ONCE = 16;
    while (siteStep != SiteStep::Done && slice.nsecsElapsed() < budgetNs) {
        switch (siteStep) {
        case SiteStep::Collect:
            for (int n = 0; n < ROWS_AT_ONCE && siteRow >= 0; ++n, --siteRow) {
                const QString key = keyOf(table->item(siteRow, 0));
                const auto card = cards.constFind(key);
                if (card == cards.constEnd())
                    continue;
                siteKeys.append(key);
                siteCards.append(*card);
            }
            if (siteRow < 0) {
                // The warnings are worked out a group of cards at a time; the cards of
                // one address always in one group (in their order), so that a
                // conflict is seen whole.
                siteOrder.resize(siteCards.size());
                std::iota(siteOrder.begin(), siteOrder.end(), 0);
                std::stable_sort(siteOrder.begin(), siteOrder.end(), [this](int a, int b) {
                    return siteCards.at(a).record->ip() < siteCards.at(b).record->ip();
                });
                siteWarnings = QVector<QVector<SiteWarning>>(siteCards.size());
                siteNetworks = readNetworks();
                siteStep = SiteStep::Warn;
                siteRow = 0;
            }
            break;
        case SiteStep::Warn: {
            int end = std::min(siteRow + ROWS_AT_ONCE, int(siteOrder.size()));
            while (end < siteOrder.size() && siteCards.at(siteOrder.at(end)).record->ip() ==
                                                 siteCards.at(siteOrder.at(end - 1)).record->ip())
                ++end;
            QVector<FoundCard> group;
            group.reserve(end - siteRow);
            for (int i = siteRow; i < end; ++i)
                group.append(siteCards.at(siteOrder.at(i)));
            const QVector<QVector<SiteWarning>> found = SiteWarnings::of(group, siteNetworks);
            for (int i = siteRow; i < end; ++i)
                siteWarnings[siteOrder.at(i)] = found.at(i - siteRow);
            siteRow = end;
            if (siteRow >= siteOrder.size())
                siteStep = SiteStep::Compare;
            break;
        }
        case SiteStep::Compare:
            warnings.clear();
            planComparison = PlanComparison();
            planResultOf.clear();
            if (plan) {
                planComparison = plan->compare(siteCards);
                for (int i = 0; i < planComparison.results.size(); ++i) {
                    const PlanResult &result = planComparison.results[i];
                    if (result.card)
                        planResultOf.insert(result.card->key(), i);
                }
            }
            siteStep = SiteStep::Mark;
            siteRow = 0;
            break;
        case SiteStep::Mark:
            for (int n = 0; n < ROWS_AT_ONCE && siteRow < siteKeys.size(); ++n, ++siteRow) {
                const QString &key = siteKeys.at(siteRow);
                // Kept as they are; their sentences are written when a row or the
                // details need them.
                if (!siteWarnings.at(siteRow).isEmpty())
                    warnings.insert(key, siteWarnings.at(siteRow));
                markRow(key);
            }
            if (siteRow >= siteKeys.size()) {
                siteStep = SiteStep::Done;
                siteKeys.clear();
                siteCards.clear();
                siteOrder.clear();
                siteWarnings.clear();
            }
            break;
        case SiteStep::Done:
            break;
        }
    }
    table->viewport()->update();
    return siteStep == SiteStep::Done;
}

void MainWindow::markRow(const QString &key) {
    const auto cells = rowCells.constFind(key);
    if (cells == rowCells.constEnd())
        return;
    setMark((*cells)[2], warningMark, sentencesOf(key).join(QLatin1Char('\n')));
    const QIcon *icon = nullptr;
    const QString planned = planText(key, icon);
    setMark((*cells)[0], icon != nullptr ? *icon : QIcon(), planned);
}

QString MainWindow::planText(const QString &key, const QIcon *&icon) const {
    if (!plan)
        return QString();
    const auto result = planResultOf.constFind(key);
    if (result != planResultOf.constEnd()) {
        const PlanResult &found = planComparison.results.at(*result);
        switch (found.kind) {
        case PlanResult::AsPlanned:
            icon = &asPlannedMark;
            return tr("Planejamento: conforme");
        case PlanResult::Differs:
            icon = &differsMark;
            return tr("Planejamento: difere (%1)").arg(found.differingFields());
        case PlanResult::Missing:
        case PlanResult::Unexpected:
            break;
        }
    }
    icon = &unexpectedMark;
    return tr("Planejamento: placa fora do planejamento");
}

void MainWindow::finishSearch() {
    searching = false;
    finishing = false;
    // The user's card stays selected; row 0 when there was none or it is gone (the
    // table itself would move the selection to a neighbour of a removed row).
    const bool keepSelection = !selectedAtEnd.isEmpty() && cards.contains(selectedAtEnd);
    selectedAtEnd.clear();

    const int listed = ui->cardTable->rowCount();
    ui->exportButton->setEnabled(listed > 0);
    setControlsEnabled(true);
    if (!keepSelection && listed > 0)
        ui->cardTable->selectRow(0);
    if (focusBefore != nullptr && focusWidget() == focusMovedTo && focusBefore->isEnabled())
        focusBefore->setFocus(Qt::OtherFocusReason);
    focusBefore.clear();
    focusMovedTo.clear();
    showSearchStatus();
    emit searchFinished(listed);
}

void MainWindow::showSearchStatus() {
    const QString plannedText = planStatusText();
    const QString searched = searchStatusText(searchResult, ui->cardTable->rowCount());
    showStatus(plannedText.isEmpty() ? searched : searched + QStringLiteral("<br>") + plannedText);
}

QString MainWindow::planStatusText() const {
    if (!plan)
        return QString();
    QString text = tr("Planejamento: %1 conformes, %2 diferem, %3 ausentes")
                       .arg(planComparison.count(PlanResult::AsPlanned))
                       .arg(planComparison.count(PlanResult::Differs))
                       .arg(planComparison.count(PlanResult::Missing));
    const QStringList missing = planComparison.missing();
    if (!missing.isEmpty())
        text += QStringLiteral(": ") + missing.join(QStringLiteral(", "));
    QString html = text.toHtmlEscaped();
    // Rows that cannot be compared with this search (one card named by two rows, settings
    // the rules refuse for the card found), by their lines, as when a sheet is refused.
    for (const SheetError &error : planComparison.errors)
        html += QStringLiteral("<br>") +
                tr("linha %1: %2").arg(error.line).arg(error.message).toHtmlEscaped();
    return html;
}

QString MainWindow::detailsHtml(const FoundCard &card, const QString &key) const {
    QString html = CardTexts::detailsHtml(*card.record, card.interfaceName);
    for (const QString &sentence : sentencesOf(key))
        html += QStringLiteral("<br>") + sentence.toHtmlEscaped();
    const QIcon *icon = nullptr;
    const QString planned = planText(key, icon);
    if (!planned.isEmpty())
        html += QStringLiteral("<br>") + planned.toHtmlEscaped();
    return html;
}

void MainWindow::dropUnansweredRows() {
    if (answered.size() == rowCells.size())
        return; // every listed card answered (the answers are all listed by now)
    QTableWidget *table = ui->cardTable;
    for (int row = table->rowCount() - 1; row >= 0; --row) {
        const QString key = keyOf(table->item(row, 0));
        if (answered.contains(key))
            continue;
        table->removeRow(row);
        rowCells.remove(key);
        cards.remove(key);
    }
}

void MainWindow::clearTable() {
    ui->cardTable->setRowCount(0);
    rowCells.clear();
    cards.clear();
    warnings.clear();
    pendingRows.clear();
    pending.clear();
}

void MainWindow::showStatus(const QString &text) {
    // The card whose details the user is reading keeps them under the status line.
    const auto card = cards.constFind(detailsKey);
    if (card == cards.constEnd()) {
        detailsKey.clear();
        ui->detailsBrowser->setText(text);
        return;
    }
    ui->detailsBrowser->setHtml(text + QStringLiteral("<br>") + detailsHtml(*card, detailsKey));
}

QString MainWindow::searchStatusText(const SearchResult &result, int cards) const {
    if (cards > 0)
        return QString::number(cards) + tr(" nobreak(s) localizado(s) na rede");
    // Why no card is listed: the search failed (said in the core's words), or none answered.
    if (result.error.kind != LinkError::None)
        return FailureText::reason(result.error).toHtmlEscaped();
    return tr("Nenhum item localizado na rede");
}

void MainWindow::onSecondaryWindowFinished() {
    periodicSearchEnabled = true;
    // A window never opened has nothing pending.
    const bool settingsChanged = settingsDialog && settingsDialog->isRefreshPending();
    const bool macChanged = macRecord && macRecord->isRefreshPending();
    if (settingsChanged || macChanged) {
        QTimer::singleShot(REFRESH_AFTER_CHANGE_MS, this, &MainWindow::startSearch);
        if (settingsDialog)
            settingsDialog->clearRefreshPending();
        if (macRecord)
            macRecord->clearRefreshPending();
    }
}

void MainWindow::onPeriodicTimeout() {
    if (periodicSearchEnabled)
        startSearch();
}

void MainWindow::onCardClicked(QTableWidgetItem *item) {
    const FoundCard card = cardForItem(item);
    if (!card.record)
        return;
    detailsKey = keyOf(item);
    ui->detailsBrowser->setHtml(detailsHtml(card, detailsKey));
}

QTableWidgetItem *MainWindow::selectedItem() const {
    const QTableWidget *table = ui->cardTable;
    // The first selected row (at most one is), from the selection itself: asking each
    // item in turn costs a search of the whole table per item.
    int first = -1;
    for (const QModelIndex &index : table->selectionModel()->selectedRows(0)) {
        if (first < 0 || index.row() < first)
            first = index.row();
    }
    return first < 0 ? nullptr : table->item(first, 0);
}

QString MainWindow::keyOf(const QTableWidgetItem *item) const {
    if (item == nullptr || item->tableWidget() != ui->cardTable)
        return QString();
    return item->data(Qt::UserRole).toString();
}

FoundCard MainWindow::cardForItem(const QTableWidgetItem *item) const {
    // Every cell of a row stands for that row's card, whatever its text: new cards
    // share their factory address, and serial numbers are not always unique.
    return cards.value(keyOf(item));
}

std::shared_ptr<CardRecord> MainWindow::recordForItem(const QTableWidgetItem *item) const {
    return cardForItem(item).record;
}

QVector<FoundCard> MainWindow::listedCards() const {
    const QTableWidget *table = ui->cardTable;
    QVector<FoundCard> listed;
    listed.reserve(table->rowCount());
    for (int row = table->rowCount() - 1; row >= 0; --row) {
        const FoundCard card = cardForItem(table->item(row, 0));
        if (card.record)
            listed.append(card);
    }
    return listed;
}

void MainWindow::openWebInterface(const QTableWidgetItem *item) {
    const std::shared_ptr<CardRecord> record = recordForItem(item);
    if (!record)
        return;
    QDesktopServices::openUrl(
        QUrl(QStringLiteral("http://") + record->ipText(), QUrl::TolerantMode));
}

void MainWindow::showSpinner(int seconds) {
    spinnerMovie = std::make_unique<QMovie>(QStringLiteral(":/resources/spinner.gif"));
    ui->spinnerLabel->setMovie(spinnerMovie.get());
    spinnerMovie->start();
    ui->spinnerLabel->setStyleSheet(QStringLiteral("background-color: rgba(0,0,0,0%)"));
    ui->spinnerLabel->show();
    QTimer::singleShot(seconds * 1000, ui->spinnerLabel, &QLabel::hide);
}

void MainWindow::openSelectedWebInterface() {
    QTableWidgetItem *item = selectedItem();
    if (item != nullptr) {
        showSpinner(WEB_SPINNER_SECONDS);
        openWebInterface(item);
        return;
    }
    QMessageBox box;
    box.setText(QStringLiteral("VARNEL SNMP Utility"));
    box.setInformativeText(tr("Selecione um item válido"));
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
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
    QTableWidgetItem *item = selectedItem();
    if (item == nullptr) {
        showMessage(tr("Selecione um item válido"));
        return;
    }
    const FoundCard card = cardForItem(item);
    const std::shared_ptr<CardRecord> record = card.record;
    if (!record)
        return;
    // A protected card is attached only after its user and password were given, so
    // that an open dialog never changes to a card the user could not log in to.
    if (record->passwordProtected()) {
        const Login login = promptCredentials(*record);
        if (login == Login::Cancelled)
            return;
        if (login != Login::Matches) {
            showMessage(tr("Usuário ou senha inválidos"));
            return;
        }
    }
    periodicSearchEnabled = false;
    SettingsDialog *dialog = settingsWindow();
    dialog->setCard(record.get(), card.interfaceName);
    // The settings are checked against the cards listed and this computer's networks.
    dialog->setSite(SettingsSite{listedCards(), readNetworks()});
    dialog->loadSettings(record->dhcpDisabled() ? 1 : 0, record->ip(), record->mask(),
                         record->gateway(), record->passwordProtected() ? 1 : 0, record->user(),
                         record->password());
    // A card that differs from the open plan: the form shows what the plan wants.
    const auto planned = planResultOf.constFind(card.key());
    if (plan && planned != planResultOf.constEnd() &&
        planComparison.results.at(*planned).kind == PlanResult::Differs)
        dialog->loadChange(planComparison.results.at(*planned).planned);
    dialog->clearRefreshPending();
    dialog->setRefreshPending();
    dialog->show();
    connect(dialog, &QDialog::finished, this, &MainWindow::onSecondaryWindowFinished,
            Qt::UniqueConnection);
}

MainWindow::Login MainWindow::promptCredentials(const CardRecord &record) {
    QDialog prompt(this);
    prompt.setObjectName(QStringLiteral("loginPrompt"));
    auto *form = new QFormLayout(&prompt);
    form->addRow(new QLabel(tr("Digite a senha"), &prompt));
    auto *user = new QLineEdit(&prompt);
    user->setObjectName(QStringLiteral("loginUser"));
    user->setValidator(new CredentialValidator(user));
    form->addRow(tr("Usuário"), user);
    auto *password = new QLineEdit(&prompt);
    password->setObjectName(QStringLiteral("loginPassword"));
    password->setValidator(new CredentialValidator(password));
    password->setEchoMode(QLineEdit::Password);
    form->addRow(tr("Senha"), password);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel,
                                         Qt::Horizontal, &prompt);
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, &prompt, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &prompt, &QDialog::reject);

    if (prompt.exec() != QDialog::Accepted)
        return Login::Cancelled;
    const bool matches = user->text() == record.user() && password->text() == record.password();
    return matches ? Login::Matches : Login::DoesNotMatch;
}

void MainWindow::setPlanFileChooser(OpenFileChooser chooser) {
    choosePlanFile = chooser ? std::move(chooser) : OpenFileChooser(choosePlanFileName);
}

QStringList MainWindow::warningsOf(const QTableWidgetItem *item) const {
    return sentencesOf(keyOf(item));
}

QStringList MainWindow::sentencesOf(const QString &key) const {
    QStringList sentences;
    const auto found = warnings.constFind(key);
    const auto card = cards.constFind(key);
    if (found == warnings.constEnd() || card == cards.constEnd())
        return sentences;
    for (const SiteWarning &warning : *found)
        sentences << SiteWarnings::sentence(warning, *card->record);
    return sentences;
}

void MainWindow::openPlan() {
    const QString fileName = choosePlanFile(this);
    if (!fileName.isEmpty()) // else cancelled
        openPlanFile(fileName);
}

bool MainWindow::openPlanFile(const QString &fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        showMessage(
            tr("Não foi possível abrir o arquivo %1").arg(QDir::toNativeSeparators(fileName)));
        return false;
    }
    SitePlan read = SitePlan::read(file.readAll());
    if (!read.isValid()) {
        // Every fault by its line, as the command line's apply tells them.
        QVector<SheetError> errors = read.errors();
        std::stable_sort(errors.begin(), errors.end(),
                         [](const SheetError &a, const SheetError &b) { return a.line < b.line; });
        QStringList lines;
        for (const SheetError &error : qAsConst(errors))
            lines << (error.line > 0 ? tr("linha %1: %2").arg(error.line).arg(error.message)
                                     : error.message);
        showMessage(
            tr("O planejamento %1 não foi aberto:").arg(QDir::toNativeSeparators(fileName)) +
            QLatin1Char('\n') + lines.join(QLatin1Char('\n')));
        return false;
    }
    plan = std::move(read);
    ui->closePlanAction->setEnabled(true);
    checkSite(true);
    if (!searching)
        showSearchStatus();
    return true;
}

void MainWindow::closePlan() {
    plan.reset();
    ui->closePlanAction->setEnabled(false);
    checkSite(true);
    if (!searching)
        showSearchStatus();
}

void MainWindow::setSaveFileChooser(SaveFileChooser chooser) {
    chooseSaveFile = chooser ? std::move(chooser) : SaveFileChooser(chooseListFile);
}

void MainWindow::onExportClicked() {
    const QString fileName = chooseSaveFile(this);
    if (fileName.isEmpty())
        return; // cancelled
    if (!exportList(fileName))
        showMessage(
            tr("Não foi possível salvar o arquivo %1").arg(QDir::toNativeSeparators(fileName)));
}

bool MainWindow::exportList(const QString &fileName) {
    // Written aside and put in place at the end: a failure leaves the old file as it was.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QTextStream out(&file);
    out.setCodec("UTF-8"); // the same bytes whatever the system's locale
    out << CardTexts::csvHeader() << '\n';
    // The cards listed now, the oldest answer (the bottom row) first.
    for (const FoundCard &card : listedCards())
        out << CardTexts::csvLine(*card.record) << '\n';
    out.flush();
    if (out.status() != QTextStream::Ok) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

// Bottom right, bottom left, top right, top left: the maintenance window opens.
void MainWindow::onBottomRightCornerClicked() {
    serviceClickStep = 1;
}

void MainWindow::onBottomLeftCornerClicked() {
    serviceClickStep = serviceClickStep == 1 ? 2 : 0;
}

void MainWindow::onTopRightCornerClicked() {
    serviceClickStep = serviceClickStep == 2 ? 3 : 0;
}

void MainWindow::onTopLeftCornerClicked() {
    if (serviceClickStep != 3) {
        serviceClickStep = 0;
        return;
    }
    serviceClickStep = 4;
    openMaintenanceWindow();
}

void MainWindow::openMacRecordWindow() {
    QTableWidgetItem *item = selectedItem();
    if (item == nullptr)
        return; // nothing opens; the periodic search keeps running
    periodicSearchEnabled = false;
    const FoundCard card = cardForItem(item);
    MacRecordWindow *window = macRecordingWindow();
    window->setCard(card.record.get(), card.interfaceName);
    window->show();
    connect(window, &QDialog::finished, this, &MainWindow::onSecondaryWindowFinished,
            Qt::UniqueConnection);
}

void MainWindow::openMaintenanceWindow() {
    QTableWidgetItem *item = selectedItem();
    periodicSearchEnabled = false;
    const FoundCard card = cardForItem(item);
    MaintenanceWindow *window = maintenanceWindow();
    window->setCard(card.record.get(), card.interfaceName);
    window->show();
    connect(window, &QDialog::finished, this, &MainWindow::onSecondaryWindowFinished,
            Qt::UniqueConnection);
}
