/*
 * Shows the spinner label until a single-shot timer fires, unless hold() is in force; release()
 * then hides it if the time has run out, and stop() hides it at once.
 */
#include "busyspinner.h"

#include "programresources.h"

#include <QLabel>
#include <QMovie>
#include <QTimer>

BusySpinner::BusySpinner(QLabel *label) : QObject(label), m_label(label) {
    // Loaded before start() builds the movie from its resource path.
    ProgramResources::load();
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &BusySpinner::timeUp);
}

BusySpinner::~BusySpinner() = default;

// A negative time counts as zero, so the spinner hides on the timer's next firing unless held.
void BusySpinner::start(int seconds) {
    if (m_movie == nullptr)
        m_movie = new QMovie(QStringLiteral(":/resources/spinner.gif"), QByteArray(), this);
    m_label->setMovie(m_movie);
    m_movie->start();
    m_label->setStyleSheet(QStringLiteral("background-color: rgba(0,0,0,0%)"));
    m_label->show();
    // One timer, restarted: an earlier start's end does not cut this one short.
    m_timer->start(qMax(0, seconds) * 1000);
}

void BusySpinner::hold() {
    m_held = true;
}

void BusySpinner::release() {
    m_held = false;
    if (!m_timer->isActive())
        stop(); // its time is up already
}

void BusySpinner::timeUp() {
    if (!m_held)
        stop(); // else hidden on release()
}

void BusySpinner::stop() {
    m_held = false;
    m_timer->stop();
    m_label->hide();
    if (m_movie != nullptr)
        m_movie->stop();
}

bool BusySpinner::isTurning() const {
    // Visibility is judged relative to the label's window, so a hidden window alone does not make
    // this false.
    return m_label->isVisibleTo(m_label->window()) && m_movie != nullptr &&
           m_movie->state() == QMovie::Running;
}
