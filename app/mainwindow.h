#pragma once
// The program's main window: the device table with its search cycle, the details
// panel, the card's web page, and the entries to the other windows.

#include "devicesearch.h"
#include "upslink.h"

#include <QMainWindow>

#include <memory>

class QMovie;
class QTableWidgetItem;
class QTimer;

namespace Ui {
class MainWindow;
}

class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    // The periodic search runs only while this is set; it is cleared while a
    // secondary window is open.
    bool isPeriodicSearchEnabled() const { return periodicSearchEnabled; }
    void setPeriodicSearchEnabled(bool enabled) { periodicSearchEnabled = enabled; }

    // The table's selected row (its column-0 item), and the card a cell stands for.
    QTableWidgetItem *selectedItem() const;
    std::shared_ptr<upsdevice> deviceForItem(const QTableWidgetItem *item) const;

signals:
    // A search has filled the table; `cards` rows are listed.
    void searchFinished(int cards);

private slots:
    void on_pushButton_5_clicked();
    void on_pushButton_clicked();
    void on_tableWidget_customContextMenuRequested(const QPoint &pos);
    void on_pushButton_3_clicked();
    void menu_clicked1();
    void menu_clicked3();
    void on_tableWidget_itemDoubleClicked(QTableWidgetItem *item);
    void find_all_devices();
    void find_all_devices_schedule();
    void find_all_devices_delay1000();
    void find_all_devices_periodic();
    void on_tableWidget_itemClicked(QTableWidgetItem *item);

private:
    void openWebInterface(const QTableWidgetItem *item);
    void showSpinner(int seconds);
    void openSelectedWebInterface();
    void fillTable(const DeviceList &devices);
    void setControlsEnabled(bool enabled);
    QString searchStatusText(const SearchOutcome &outcome, int cards) const;

    std::unique_ptr<Ui::MainWindow> ui;
    upslink *link = nullptr;
    int serviceClickStep = 0;
    bool periodicSearchEnabled = true;
    QTimer *periodicTimer = nullptr;
    std::unique_ptr<QMovie> spinnerMovie;
};
