#pragma once
// The turning spinner a window shows while it waits: the animated ":/resources/spinner.gif"
// in a label of the window's form, which keeps the label's place, size and stacking.
//
//   start(3)            turns now and hides itself 3 s later (a second start restarts the time)
//   hold() ... release() keeps it turning past its time while something runs
//   stop()              hides it now
//
// The main window turns it for a moment (start alone); a card window turns it for at
// least its time and as long as its command runs (start, hold, and release when the
// answer comes).

#include <QObject>

class QLabel;
class QMovie;
class QTimer;

class BusySpinner : public QObject {
    Q_OBJECT

public:
    // Turns in `label`, which owns this object. The label is left as the form made it
    // (hidden or not) until the first start().
    explicit BusySpinner(QLabel *label);
    ~BusySpinner() override;

    void start(int seconds);
    void hold();
    void release();
    void stop();
    // Shown and turning.
    bool isTurning() const;

private:
    void timeUp();

    QLabel *m_label;
    QMovie *m_movie = nullptr; // made on first start, owned by this object; one player
    QTimer *m_timer = nullptr; // owned by this object
    bool m_held = false;
};
