#pragma once
// The spinner the main window shows over its table for a few seconds while a card's
// web page opens in the browser.

#include <QObject>

#include <memory>

class QLabel;
class QMovie;
class QTimer;

class WindowSpinner : public QObject {
    Q_OBJECT

public:
    WindowSpinner(QLabel *label, int seconds, QObject *parent);
    ~WindowSpinner() override;

    void start();
    void stop();

private:
    QLabel *m_label;
    std::unique_ptr<QMovie> m_movie; // made when first shown
    QTimer *m_timer;
};
