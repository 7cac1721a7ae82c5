#include "mainwindow.h"

#include "cardtexts.h"
#include "ip_ui.h"
#include "recordmac.h"
#include "secretwindow.h"
#include "ui_mainwindow.h"

#include <QDebug>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMovie>
#include <QSaveFile>
#include <QShortcut>
#include <QTextStream>
#include <QTimer>
#include <QUrl>

#include <algorithm>

namespace {

constexpr int FIRST_SEARCH_DELAY_MS = 1000;
constexpr int PERIODIC_SEARCH_MS = 30000;
constexpr int REFRESH_AFTER_CHANGE_MS = 3000;
constexpr int WEB_SPINNER_SECONDS = 3;
const QString VERSION_TEXT = QStringLiteral("01.05b");
const QString MESSAGE_TITLE = QStringLiteral("VARNEL SNMP Utility");
const QString SOFTWARE_PAGE = QStringLiteral("https://varnel.example/software/idevuva");
constexpr int CREDENTIAL_FIELD_LENGTH = 12;
// The longest the table takes for new rows before the event loop turns again.
constexpr qint64 ROW_SLICE_NS = 4'000'000;

QString chooseListFile(QWidget *parent) {
    return QFileDialog::getSaveFileName(parent, MainWindow::tr("Salvar planilha"),
                                        QStringLiteral("ethernet_devices_varnel.csv"),
                                        MainWindow::tr("Planilha (*.csv)"));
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

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent), ui(std::make_unique<Ui::MainWindow>()) {
    initResources();
    ui->setupUi(this);
    link = upslink::instance();
    // Three chords each, recognised only while this window is the active one.
    auto *recMacShortcut = new QShortcut(
        QKeySequence(Qt::CTRL + Qt::Key_F, Qt::CTRL + Qt::Key_D, Qt::CTRL + Qt::Key_R), this);
    recMacShortcut->setContext(Qt::WindowShortcut);
    connect(recMacShortcut, &QShortcut::activated, this, &MainWindow::openRecMac);
    auto *manModeShortcut = new QShortcut(
        QKeySequence(Qt::CTRL + Qt::Key_A, Qt::CTRL + Qt::Key_M, Qt::CTRL + Qt::Key_I), this);
    manModeShortcut->setContext(Qt::WindowShortcut);
    connect(manModeShortcut, &QShortcut::activated, this, &MainWindow::openManMode);
    chooseSaveFile = chooseListFile;
    rowTimer = new QTimer(this);
    rowTimer->setSingleShot(true);
    rowTimer->setInterval(0);
    connect(rowTimer, &QTimer::timeout, this, &MainWindow::showPendingRows);
    periodicSearchEnabled = true;
    QTimer::singleShot(FIRST_SEARCH_DELAY_MS, this, &MainWindow::find_all_devices);
    periodicTimer = new QTimer(this);
    connect(periodicTimer, &QTimer::timeout, this, &MainWindow::find_all_devices_periodic);
    periodicTimer->start(PERIODIC_SEARCH_MS);
    serviceClickStep = 0;
    setWindowTitle(QStringLiteral("VARNEL ZORED Idevuva ") + VERSION_TEXT);
    repaint();
}

MainWindow::~MainWindow() {
    // The link goes first: a search under way is dropped with it and delivers nothing
    // to a window that is half gone.
    if (link != nullptr) {
        upslink::release();
        link = nullptr;
    }
    ui.reset();
}

ip_ui *MainWindow::settingsWindow() const {
    if (!settingsDialog)
        settingsDialog = std::make_unique<ip_ui>();
    return settingsDialog.get();
}

SecretWindow *MainWindow::maintenanceWindow() const {
    if (!secretWindow)
        secretWindow = std::make_unique<SecretWindow>();
    return secretWindow.get();
}

RecordMac *MainWindow::macRecordingWindow() const {
    if (!recordMac)
        recordMac = std::make_unique<RecordMac>();
    return recordMac.get();
}

void MainWindow::on_pushButton_5_clicked() {
    QCoreApplication::exit(0);
}

void MainWindow::on_pushButton_clicked() {
    openSelectedWebInterface();
}

void MainWindow::on_tableWidget_customContextMenuRequested(const QPoint &pos) {
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    connect(menu->addAction(tr("Interface WEB")), &QAction::triggered, this,
            &MainWindow::menu_clicked1, Qt::UniqueConnection);
    connect(menu->addAction(tr("Primeiros ajustes")), &QAction::triggered, this,
            &MainWindow::menu_clicked2, Qt::UniqueConnection);
    connect(menu->addAction(tr("Procurar dispositivos")), &QAction::triggered, this,
            &MainWindow::menu_clicked3, Qt::UniqueConnection);
    menu->popup(ui->tableWidget->viewport()->mapToGlobal(pos));
}

void MainWindow::on_pushButton_3_clicked() {
    find_all_devices();
}

void MainWindow::on_pushButton_4_clicked() {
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

void MainWindow::menu_clicked1() {
    openSelectedWebInterface();
}

void MainWindow::menu_clicked2() {
    openSettingsDialog();
}

void MainWindow::menu_clicked3() {
    find_all_devices();
}

void MainWindow::on_pushButton_2_clicked() {
    openSettingsDialog();
}

void MainWindow::on_tableWidget_itemDoubleClicked(QTableWidgetItem *item) {
    showSpinner(WEB_SPINNER_SECONDS);
    openWebInterface(item);
}

void MainWindow::setControlsEnabled(bool enabled) {
    for (QWidget *widget :
         {static_cast<QWidget *>(ui->pushButton), static_cast<QWidget *>(ui->pushButton_2),
          static_cast<QWidget *>(ui->pushButton_3), static_cast<QWidget *>(ui->pushButton_4),
          static_cast<QWidget *>(ui->pushButton_5), static_cast<QWidget *>(ui->tableWidget)})
        widget->setEnabled(enabled);
}

void MainWindow::find_all_devices() {
    // One search at a time: a press, F5, the menu or a timer during a search starts nothing.
    if (searching)
        return;
    searching = true;
    searchEnded = false;
    searchResult = SearchResult();
    answered.clear();

    focusBefore = focusWidget();
    setControlsEnabled(false);
    ui->pushButton_6->setEnabled(false);
    focusMovedTo = focusWidget();
    showStatus(tr("Procurando ..."));

    link->searchAllAsync(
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
    const QString key =
        upsdevice::macToText(card.device->mac()) + QLatin1Char('%') + card.interfaceName;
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
        const upsdevice &device = *card->device;
        const QString texts[] = {device.serialNumber(), device.macText(), device.ipText()};
        for (int col = 0; col < 3; ++col)
            (*known)[col]->setText(texts[col]);
    }
    if (fresh.isEmpty())
        return;
    QTableWidget *table = ui->tableWidget;
    table->model()->insertRows(0, fresh.size());
    for (int i = 0; i < fresh.size(); ++i) {
        const QString &key = fresh.at(i);
        const upsdevice &device = *cards.value(key).device;
        const QString texts[] = {device.serialNumber(), device.macText(), device.ipText()};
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
    if (!searching || !ui)
        return;
    searching = false;
    searchEnded = false;
    const QString selectedKey = keyOf(selectedItem());
    if (searchResult.reached == 0) {
        // The request went out nowhere: no card has just answered, none is listed.
        clearTable();
    } else {
        dropUnansweredRows();
    }
    // The user's card stays selected; row 0 when there was none or it is gone (the
    // table itself would move the selection to a neighbour of a removed row).
    const bool keepSelection = !selectedKey.isEmpty() && cards.contains(selectedKey);
    answered.clear();

    const int listed = ui->tableWidget->rowCount();
    qDebug() << "searched" << searchResult.reached << "of" << searchResult.interfaces
             << "interfaces";
    ui->pushButton_6->setEnabled(listed > 0);
    setControlsEnabled(true);
    if (!keepSelection && listed > 0)
        ui->tableWidget->selectRow(0);
    if (focusBefore != nullptr && focusWidget() == focusMovedTo && focusBefore->isEnabled())
        focusBefore->setFocus(Qt::OtherFocusReason);
    focusBefore.clear();
    focusMovedTo.clear();
    showStatus(searchStatusText(searchResult, listed));
    emit searchFinished(listed);
}

void MainWindow::dropUnansweredRows() {
    if (answered.size() == rowCells.size())
        return; // every listed card answered (the answers are all listed by now)
    QTableWidget *table = ui->tableWidget;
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
    ui->tableWidget->setRowCount(0);
    rowCells.clear();
    cards.clear();
    pendingRows.clear();
    pending.clear();
}

void MainWindow::showStatus(const QString &text) {
    // The card whose details the user is reading keeps them under the status line.
    const auto card = cards.constFind(detailsKey);
    if (card == cards.constEnd()) {
        detailsKey.clear();
        ui->textBrowser->setText(text);
        return;
    }
    ui->textBrowser->setHtml(text + QStringLiteral("<br>") +
                             CardTexts::detailsHtml(*card->device, card->interfaceName));
}

QString MainWindow::searchStatusText(const SearchResult &result, int cards) const {
    if (cards > 0)
        return QString::number(cards) + tr(" nobreak(s) localizado(s) na rede");
    switch (result.error.kind) {
    case LinkError::None:
        break;
    case LinkError::PermissionDenied:
        return tr("Sem permissão para capturar pacotes de rede. Entre no grupo idevuva "
                  "(sudo adduser SEU_USUÁRIO idevuva) ou execute como root.");
    case LinkError::HelperFailed:
        return tr("O auxiliar de captura falhou: %1").arg(result.error.text.toHtmlEscaped());
    default:
        return tr("Não foi possível abrir a interface de rede: %1")
            .arg(result.error.text.toHtmlEscaped());
    }
    return tr("Nenhum item localizado na rede");
}

void MainWindow::find_all_devices_schedule() {
    find_all_devices();
    QTimer::singleShot(PERIODIC_SEARCH_MS, this, &MainWindow::find_all_devices_schedule);
}

void MainWindow::find_all_devices_delay1000() {
    periodicSearchEnabled = true;
    // A window never opened has nothing pending.
    const bool settingsChanged = settingsDialog && settingsDialog->isRefreshPending();
    const bool macChanged = recordMac && recordMac->isRefreshPending();
    if (settingsChanged || macChanged) {
        QTimer::singleShot(REFRESH_AFTER_CHANGE_MS, this, &MainWindow::find_all_devices);
        if (settingsDialog)
            settingsDialog->clearRefreshPending();
        if (recordMac)
            recordMac->clearRefreshPending();
        qDebug() << "Schedule FIND DEVICES";
    }
}

void MainWindow::find_all_devices_periodic() {
    if (periodicSearchEnabled)
        find_all_devices();
}

void MainWindow::on_tableWidget_itemClicked(QTableWidgetItem *item) {
    const FoundCard card = cardForItem(item);
    if (!card.device)
        return;
    detailsKey = keyOf(item);
    ui->textBrowser->setHtml(CardTexts::detailsHtml(*card.device, card.interfaceName));
}

QTableWidgetItem *MainWindow::selectedItem() const {
    const QTableWidget *table = ui->tableWidget;
    qDebug() << table->rowCount();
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
    if (item == nullptr || item->tableWidget() != ui->tableWidget)
        return QString();
    return item->data(Qt::UserRole).toString();
}

FoundCard MainWindow::cardForItem(const QTableWidgetItem *item) const {
    // Every cell of a row stands for that row's card, whatever its text: new cards
    // share their factory address, and serial numbers are not always unique.
    return cards.value(keyOf(item));
}

std::shared_ptr<upsdevice> MainWindow::deviceForItem(const QTableWidgetItem *item) const {
    return cardForItem(item).device;
}

QVector<FoundCard> MainWindow::listedCards() const {
    const QTableWidget *table = ui->tableWidget;
    QVector<FoundCard> listed;
    listed.reserve(table->rowCount());
    for (int row = table->rowCount() - 1; row >= 0; --row) {
        const FoundCard card = cardForItem(table->item(row, 0));
        if (card.device)
            listed.append(card);
    }
    return listed;
}

void MainWindow::openWebInterface(const QTableWidgetItem *item) {
    const std::shared_ptr<upsdevice> device = deviceForItem(item);
    if (!device)
        return;
    QDesktopServices::openUrl(
        QUrl(QStringLiteral("http://") + device->ipText(), QUrl::TolerantMode));
}

void MainWindow::showSpinner(int seconds) {
    spinnerMovie = std::make_unique<QMovie>(QStringLiteral(":/resources/spinner.gif"));
    ui->label_2->setMovie(spinnerMovie.get());
    spinnerMovie->start();
    ui->label_2->setStyleSheet(QStringLiteral("background-color: rgba(0,0,0,0%)"));
    ui->label_2->show();
    QTimer::singleShot(seconds * 1000, ui->label_2, &QLabel::hide);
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
    box.setInformativeText(text);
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
    const std::shared_ptr<upsdevice> device = card.device;
    if (!device)
        return;
    // A protected card is attached only after its user and password were given, so
    // that an open dialog never changes to a card the user could not log in to.
    if (device->passwordProtected()) {
        const int login = promptCredentials(*device);
        if (login == 0)
            return;
        if (login != 1) {
            showMessage(tr("Usuário ou senha inválidos"));
            return;
        }
    }
    periodicSearchEnabled = false;
    ip_ui *dialog = settingsWindow();
    dialog->setDevice(device.get(), card.interfaceName);
    dialog->loadSettings(device->dhcpDisabled() ? 1 : 0, device->ip(), device->mask(),
                         device->gateway(), device->passwordProtected() ? 1 : 0, device->user(),
                         device->password());
    dialog->clearRefreshPending();
    dialog->setRefreshPending();
    dialog->show();
    connect(dialog, &QDialog::finished, this, &MainWindow::find_all_devices_delay1000,
            Qt::UniqueConnection);
}

int MainWindow::promptCredentials(const upsdevice &device) {
    QDialog prompt(this);
    prompt.setObjectName(QStringLiteral("loginPrompt"));
    auto *form = new QFormLayout(&prompt);
    form->addRow(new QLabel(tr("Digite a senha"), &prompt));
    auto *user = new QLineEdit(&prompt);
    user->setObjectName(QStringLiteral("loginUser"));
    user->setMaxLength(CREDENTIAL_FIELD_LENGTH);
    form->addRow(tr("Usuário"), user);
    auto *password = new QLineEdit(&prompt);
    password->setObjectName(QStringLiteral("loginPassword"));
    password->setMaxLength(CREDENTIAL_FIELD_LENGTH);
    password->setEchoMode(QLineEdit::Password);
    form->addRow(tr("Senha"), password);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel,
                                         Qt::Horizontal, &prompt);
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, &prompt, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &prompt, &QDialog::reject);

    if (prompt.exec() != QDialog::Accepted)
        return 0;
    if (user->text() != device.user())
        return 2;
    return password->text() == device.password() ? 1 : 2;
}

void MainWindow::setSaveFileChooser(SaveFileChooser chooser) {
    chooseSaveFile = chooser ? std::move(chooser) : SaveFileChooser(chooseListFile);
}

void MainWindow::on_pushButton_6_clicked() {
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
        out << CardTexts::csvLine(*card.device) << '\n';
    out.flush();
    if (out.status() != QTextStream::Ok) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

void MainWindow::on_pushButton_S1_clicked() {
    serviceClickStep = serviceClickStep == 1 ? 2 : 0;
}

void MainWindow::on_pushButton_S2_clicked() {
    if (serviceClickStep != 3) {
        serviceClickStep = 0;
        return;
    }
    serviceClickStep = 4;
    openManMode();
}

void MainWindow::on_pushButton_S3_clicked() {
    serviceClickStep = 1;
}

void MainWindow::on_pushButton_S4_clicked() {
    serviceClickStep = serviceClickStep == 2 ? 3 : 0;
}

void MainWindow::openRecMac() {
    QTableWidgetItem *item = selectedItem();
    if (item == nullptr)
        return; // nothing opens; the periodic search keeps running
    periodicSearchEnabled = false;
    const FoundCard card = cardForItem(item);
    RecordMac *window = macRecordingWindow();
    window->setDevice(card.device.get(), card.interfaceName);
    window->show();
    connect(window, &QDialog::finished, this, &MainWindow::find_all_devices_delay1000,
            Qt::UniqueConnection);
}

void MainWindow::openManMode() {
    QTableWidgetItem *item = selectedItem();
    periodicSearchEnabled = false;
    const FoundCard card = cardForItem(item);
    SecretWindow *window = maintenanceWindow();
    window->setDevice(card.device.get(), card.interfaceName);
    window->show();
    connect(window, &QDialog::finished, this, &MainWindow::find_all_devices_delay1000,
            Qt::UniqueConnection);
}
