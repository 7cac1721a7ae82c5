#include "mainwindow.h"

#include "ui_mainwindow.h"

#include <QDebug>
#include <QDesktopServices>
#include <QMenu>
#include <QMessageBox>
#include <QMovie>
#include <QTimer>
#include <QUrl>

namespace {

constexpr int FIRST_SEARCH_DELAY_MS = 1000;
constexpr int PERIODIC_SEARCH_MS = 30000;
constexpr int REFRESH_AFTER_CHANGE_MS = 3000;
constexpr int WEB_SPINNER_SECONDS = 3;
const QString VERSION_TEXT = QStringLiteral("01.05b");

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
    link = upslink::instance();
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
    connect(menu->addAction(tr("Procurar dispositivos")), &QAction::triggered, this,
            &MainWindow::menu_clicked3, Qt::UniqueConnection);
    menu->popup(ui->tableWidget->viewport()->mapToGlobal(pos));
}

void MainWindow::on_pushButton_3_clicked()
{
    find_all_devices();
}

void MainWindow::menu_clicked1()
{
    openSelectedWebInterface();
}

void MainWindow::menu_clicked3()
{
    find_all_devices();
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

    const DeviceList devices = link->devices();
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
        return tr("Sem permissão para capturar pacotes de rede. Execute como root ou conceda "
                  "cap_net_raw e cap_net_admin ao programa.");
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
    // Every value comes from the card and is shown as text, never as markup.
    const QString spaces = QStringLiteral("&nbsp;&nbsp;&nbsp;");
    QString html;
    html += tr("URL para acesso:") + spaces + (QStringLiteral("http://") + device->ipText()).toHtmlEscaped();
    html += tr("<br>Versão de firmware:") + spaces + device->firmwareVersion().toHtmlEscaped();
    html += tr("<br>Máscara de rede:") + spaces + device->maskText().toHtmlEscaped();
    html += tr("<br>Default gateway:") + spaces + device->gatewayText().toHtmlEscaped();
    html += tr("<br>Protegido por senha:") + spaces + (device->passwordProtected() ? tr("Sim") : tr("Não"));
    ui->textBrowser->setHtml(html);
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
    if (item == nullptr)
        return nullptr;
    const QString text = item->text();
    for (const auto &device : link->devices()) {
        if (text == device->serialNumber() || text == device->macText() || text == device->ipText())
            return device;
    }
    return nullptr;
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
