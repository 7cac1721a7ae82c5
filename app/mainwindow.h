#pragma once
// The program's main window: the device table with its search cycle, the details
// panel, the card's web page, and the entries to the other windows.

#include "devicesearch.h"
#include "upslink.h"

#include <QMainWindow>

#include <memory>

#include <functional>

class QMovie;
class QTableWidgetItem;
class QTimer;
class RecordMac;
class SecretWindow;
class ip_ui;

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

    // The secondary windows, created once with the main window.
    ip_ui *settingsWindow() const { return settingsDialog.get(); }
    SecretWindow *maintenanceWindow() const { return secretWindow.get(); }
    RecordMac *macRecordingWindow() const { return recordMac.get(); }

    // Asks for the name of the list file to write; the save dialog by default.
    using SaveFileChooser = std::function<QString(QWidget *parent)>;
    void setSaveFileChooser(SaveFileChooser chooser);

signals:
    // A search has filled the table; `cards` rows are listed.
    void searchFinished(int cards);

private slots:
    void on_pushButton_5_clicked();
    void on_pushButton_clicked();
    void on_tableWidget_customContextMenuRequested(const QPoint &pos);
    void on_pushButton_3_clicked();
    void on_pushButton_4_clicked();
    void menu_clicked1();
    void menu_clicked2();
    void menu_clicked3();
    void on_pushButton_2_clicked();
    void on_tableWidget_itemDoubleClicked(QTableWidgetItem *item);
    void find_all_devices();
    void find_all_devices_schedule();
    void find_all_devices_delay1000();
    void find_all_devices_periodic();
    void on_tableWidget_itemClicked(QTableWidgetItem *item);
    void on_pushButton_6_clicked();
    void on_pushButton_S1_clicked();
    void on_pushButton_S2_clicked();
    void on_pushButton_S3_clicked();
    void on_pushButton_S4_clicked();
    void openRecMac();
    void openManMode();

private:
    void openWebInterface(const QTableWidgetItem *item);
    void showSpinner(int seconds);
    void openSelectedWebInterface();
    void fillTable(const DeviceList &devices);
    void setControlsEnabled(bool enabled);
    QString searchStatusText(const SearchOutcome &outcome, int cards) const;
    void openSettingsDialog();
    // 0: cancelled; 1: both texts match the card's record; 2: they do not.
    int promptCredentials(const upsdevice &device);
    void showMessage(const QString &text);
    bool exportList(const QString &fileName);

    std::unique_ptr<Ui::MainWindow> ui;
    std::unique_ptr<ip_ui> settingsDialog;
    upslink *link = nullptr;
    std::unique_ptr<SecretWindow> secretWindow;
    std::unique_ptr<RecordMac> recordMac;
    int serviceClickStep = 0;
    bool periodicSearchEnabled = true;
    QTimer *periodicTimer = nullptr;
    std::unique_ptr<QMovie> spinnerMovie;
    // The card of each table row, row 0 first.
    DeviceList listedDevices;
    SaveFileChooser chooseSaveFile;
};
