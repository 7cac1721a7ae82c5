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

namespace {

constexpr int FIRST_SEARCH_DELAY_MS = 1000;
constexpr int PERIODIC_SEARCH_MS = 30000;
constexpr int REFRESH_AFTER_CHANGE_MS = 3000;
constexpr int WEB_SPINNER_SECONDS = 3;
const QString VERSION_TEXT = QStringLiteral("01.05b");
const QString MESSAGE_TITLE = QStringLiteral("VARNEL SNMP Utility");
const QString SOFTWARE_PAGE = QStringLiteral("https://varnel.example/software/idevuva");
constexpr int CREDENTIAL_FIELD_LENGTH = 12;

QString chooseListFile(QWidget *parent)
{
    return QFileDialog::getSaveFileName(parent, MainWindow::tr("Salvar planilha"),
                                        QStringLiteral("ethernet_devices_varnel.csv"),
                                        MainWindow::tr("Planilha (*.csv)"));
}

QTableWidgetItem *readOnlyItem(const QString &text)
{
    auto *item = new QTableWidgetItem(text); // owned by the table once set
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}

} // namespace

static void initResources()
{
    // The images live in a static library: register them before the form needs them.
    Q_INIT_RESOURCE(resources);
}

MainWindow::MainWindow(QWidget *parent) : QMainWindow(parent), ui(std::make_unique<Ui::MainWindow>())
{
    initResources();
    ui->setupUi(this);
    settingsDialog = std::make_unique<ip_ui>(); // the program's first use of the link
    secretWindow = std::make_unique<SecretWindow>();
    link = upslink::instance();
    recordMac = std::make_unique<RecordMac>();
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
    periodicSearchEnabled = true;
    QTimer::singleShot(FIRST_SEARCH_DELAY_MS, this, &MainWindow::find_all_devices);
    periodicTimer = new QTimer(this);
    connect(periodicTimer, &QTimer::timeout, this, &MainWindow::find_all_devices_periodic);
    periodicTimer->start(PERIODIC_SEARCH_MS);
    serviceClickStep = 0;
    setWindowTitle(QStringLiteral("VARNEL ZORED Idevuva ") + VERSION_TEXT);
    repaint();
}

MainWindow::~MainWindow()
{
    ui.reset();
    if (link != nullptr) {
        upslink::release();
        link = nullptr;
    }
}

void MainWindow::on_pushButton_5_clicked()
{
    QCoreApplication::exit(0);
}

void MainWindow::on_pushButton_clicked()
{
    openSelectedWebInterface();
}

void MainWindow::on_tableWidget_customContextMenuRequested(const QPoint &pos)
{
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    connect(menu->addAction(tr("Interface WEB")), &QAction::triggered, this, &MainWindow::menu_clicked1,
            Qt::UniqueConnection);
    connect(menu->addAction(tr("Primeiros ajustes")), &QAction::triggered, this,
            &MainWindow::menu_clicked2, Qt::UniqueConnection);
    connect(menu->addAction(tr("Procurar dispositivos")), &QAction::triggered, this,
            &MainWindow::menu_clicked3, Qt::UniqueConnection);
    menu->popup(ui->tableWidget->viewport()->mapToGlobal(pos));
}

void MainWindow::on_pushButton_3_clicked()
{
    find_all_devices();
}

void MainWindow::on_pushButton_4_clicked()
{
    const QString stamp = QStringLiteral(__DATE__) + QStringLiteral(" - ") + QStringLiteral(__TIME__);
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

void MainWindow::menu_clicked1()
{
    openSelectedWebInterface();
}

void MainWindow::menu_clicked2()
{
    openSettingsDialog();
}

void MainWindow::menu_clicked3()
{
    find_all_devices();
}

void MainWindow::on_pushButton_2_clicked()
{
    openSettingsDialog();
}

void MainWindow::on_tableWidget_itemDoubleClicked(QTableWidgetItem *item)
{
    showSpinner(WEB_SPINNER_SECONDS);
    openWebInterface(item);
}

void MainWindow::setControlsEnabled(bool enabled)
{
    for (QWidget *widget : {static_cast<QWidget *>(ui->pushButton), static_cast<QWidget *>(ui->pushButton_2),
                            static_cast<QWidget *>(ui->pushButton_3), static_cast<QWidget *>(ui->pushButton_4),
                            static_cast<QWidget *>(ui->pushButton_5), static_cast<QWidget *>(ui->tableWidget)})
        widget->setEnabled(enabled);
}

void MainWindow::find_all_devices()
{
    setControlsEnabled(false);
    ui->pushButton_6->setEnabled(false);
    ui->textBrowser->setText(tr("Procurando ..."));
    ui->textBrowser->repaint();

    const SearchOutcome outcome = searchAllInterfaces(*link);
    qDebug() << "using interface  " << link->interfaceName();

    // A search whose request went out nowhere found nothing: the link still holds the
    // previous cards, but none of them has just answered.
    const DeviceList devices = outcome.reached > 0 ? link->devices() : DeviceList();
    fillTable(devices);
    ui->textBrowser->setText(searchStatusText(outcome, devices.size()));
    ui->pushButton_6->setEnabled(!devices.isEmpty());
    setControlsEnabled(true);
    ui->tableWidget->selectRow(0);
    emit searchFinished(devices.size());
}

QString MainWindow::searchStatusText(const SearchOutcome &outcome, int cards) const
{
    if (cards > 0)
        return QString::number(cards) + tr(" nobreak(s) localizado(s) na rede");
    switch (outcome.captureError.kind) {
    case LinkError::None:
        break;
    case LinkError::PermissionDenied:
        return tr("Sem permissão para capturar pacotes de rede. Entre no grupo idevuva "
                  "(sudo adduser SEU_USUÁRIO idevuva) ou execute como root.");
    case LinkError::HelperFailed:
        return tr("O auxiliar de captura falhou: %1").arg(outcome.captureError.text.toHtmlEscaped());
    default:
        return tr("Não foi possível abrir a interface de rede: %1")
            .arg(outcome.captureError.text.toHtmlEscaped());
    }
    return tr("Nenhum item localizado na rede");
}

void MainWindow::fillTable(const DeviceList &devices)
{
    QTableWidget *table = ui->tableWidget;
    table->setRowCount(0);
    // Newest first: row r shows the card that answered r replies before the last one.
    listedDevices.clear();
    for (auto it = devices.crbegin(); it != devices.crend(); ++it)
        listedDevices.append(*it);
    for (const auto &device : devices) {
        table->insertRow(0);
        table->setItem(0, 0, readOnlyItem(device->serialNumber()));
        table->setItem(0, 1, readOnlyItem(device->macText()));
        table->setItem(0, 2, readOnlyItem(device->ipText()));
    }
}

void MainWindow::find_all_devices_schedule()
{
    find_all_devices();
    QTimer::singleShot(PERIODIC_SEARCH_MS, this, &MainWindow::find_all_devices_schedule);
}

void MainWindow::find_all_devices_delay1000()
{
    periodicSearchEnabled = true;
    if (settingsDialog->isRefreshPending() || recordMac->isRefreshPending()) {
        QTimer::singleShot(REFRESH_AFTER_CHANGE_MS, this, &MainWindow::find_all_devices);
        settingsDialog->clearRefreshPending();
        recordMac->clearRefreshPending();
        qDebug() << "Schedule FIND DEVICES";
    }
}

void MainWindow::find_all_devices_periodic()
{
    if (periodicSearchEnabled)
        find_all_devices();
}

void MainWindow::on_tableWidget_itemClicked(QTableWidgetItem *item)
{
    const std::shared_ptr<upsdevice> device = deviceForItem(item);
    if (!device)
        return;
    ui->textBrowser->setHtml(CardTexts::detailsHtml(*device));
}

QTableWidgetItem *MainWindow::selectedItem() const
{
    const QTableWidget *table = ui->tableWidget;
    qDebug() << table->rowCount();
    for (int row = 0; row < table->rowCount(); ++row) {
        QTableWidgetItem *item = table->item(row, 0);
        if (item != nullptr && item->isSelected())
            return item;
    }
    return nullptr;
}

std::shared_ptr<upsdevice> MainWindow::deviceForItem(const QTableWidgetItem *item) const
{
    // Every cell of a row stands for that row's card, whatever its text: new cards
    // share their factory address, and serial numbers are not always unique.
    if (item == nullptr || item->tableWidget() != ui->tableWidget)
        return nullptr;
    const int row = item->row();
    if (row < 0 || row >= listedDevices.size())
        return nullptr;
    return listedDevices.at(row);
}

void MainWindow::openWebInterface(const QTableWidgetItem *item)
{
    const std::shared_ptr<upsdevice> device = deviceForItem(item);
    if (!device)
        return;
    QDesktopServices::openUrl(QUrl(QStringLiteral("http://") + device->ipText(), QUrl::TolerantMode));
}

void MainWindow::showSpinner(int seconds)
{
    spinnerMovie = std::make_unique<QMovie>(QStringLiteral(":/resources/spinner.gif"));
    ui->label_2->setMovie(spinnerMovie.get());
    spinnerMovie->start();
    ui->label_2->setStyleSheet(QStringLiteral("background-color: rgba(0,0,0,0%)"));
    ui->label_2->show();
    QTimer::singleShot(seconds * 1000, ui->label_2, &QLabel::hide);
}

void MainWindow::openSelectedWebInterface()
{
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

void MainWindow::showMessage(const QString &text)
{
    QMessageBox box;
    box.setText(MESSAGE_TITLE);
    box.setInformativeText(text);
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

void MainWindow::openSettingsDialog()
{
    QTableWidgetItem *item = selectedItem();
    if (item == nullptr) {
        showMessage(tr("Selecione um item válido"));
        return;
    }
    const std::shared_ptr<upsdevice> device = deviceForItem(item);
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
    settingsDialog->setDevice(device.get());
    settingsDialog->loadSettings(device->dhcpDisabled() ? 1 : 0, device->ip(), device->mask(),
                                 device->gateway(), device->passwordProtected() ? 1 : 0,
                                 device->user(), device->password());
    settingsDialog->clearRefreshPending();
    settingsDialog->setRefreshPending();
    settingsDialog->show();
    connect(settingsDialog.get(), &QDialog::finished, this, &MainWindow::find_all_devices_delay1000,
            Qt::UniqueConnection);
}

int MainWindow::promptCredentials(const upsdevice &device)
{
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

void MainWindow::setSaveFileChooser(SaveFileChooser chooser)
{
    chooseSaveFile = chooser ? std::move(chooser) : SaveFileChooser(chooseListFile);
}

void MainWindow::on_pushButton_6_clicked()
{
    const QString fileName = chooseSaveFile(this);
    if (fileName.isEmpty())
        return; // cancelled
    if (!exportList(fileName))
        showMessage(tr("Não foi possível salvar o arquivo %1").arg(QDir::toNativeSeparators(fileName)));
}

bool MainWindow::exportList(const QString &fileName)
{
    // Written aside and put in place at the end: a failure leaves the old file as it was.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QTextStream out(&file);
    out.setCodec("UTF-8"); // the same bytes whatever the system's locale
    out << CardTexts::csvHeader() << '\n';
    // The cards as listed, in the order they answered.
    for (auto it = listedDevices.crbegin(); it != listedDevices.crend(); ++it)
        out << CardTexts::csvLine(**it) << '\n';
    out.flush();
    if (out.status() != QTextStream::Ok) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

void MainWindow::on_pushButton_S1_clicked()
{
    serviceClickStep = serviceClickStep == 1 ? 2 : 0;
}

void MainWindow::on_pushButton_S2_clicked()
{
    if (serviceClickStep != 3) {
        serviceClickStep = 0;
        return;
    }
    serviceClickStep = 4;
    openManMode();
}

void MainWindow::on_pushButton_S3_clicked()
{
    serviceClickStep = 1;
}

void MainWindow::on_pushButton_S4_clicked()
{
    serviceClickStep = serviceClickStep == 2 ? 3 : 0;
}

void MainWindow::openRecMac()
{
    QTableWidgetItem *item = selectedItem();
    if (item == nullptr)
        return; // nothing opens; the periodic search keeps running
    periodicSearchEnabled = false;
    const std::shared_ptr<upsdevice> device = deviceForItem(item);
    recordMac->setDevice(device.get());
    recordMac->show();
    connect(recordMac.get(), &QDialog::finished, this, &MainWindow::find_all_devices_delay1000,
            Qt::UniqueConnection);
}

void MainWindow::openManMode()
{
    QTableWidgetItem *item = selectedItem();
    periodicSearchEnabled = false;
    const std::shared_ptr<upsdevice> device = item != nullptr ? deviceForItem(item) : nullptr;
    secretWindow->setDevice(device.get());
    secretWindow->show();
    connect(secretWindow.get(), &QDialog::finished, this, &MainWindow::find_all_devices_delay1000,
            Qt::UniqueConnection);
}
