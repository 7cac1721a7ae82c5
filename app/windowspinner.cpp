/*
 * Shows the spinner movie in a label for a fixed number of seconds; start() shows it and arms a
 * single-shot timer whose timeout calls stop().
 */
#include "windowspinner.h"

#include <QLabel>
#include <QMovie>
#include <QTimer>

WindowSpinner::WindowSpinner(QLabel *label, int seconds, QObject *parent)
    : QObject(parent), m_label(label), m_timer(new QTimer(this)) {
    m_timer->setSingleShot(true);
    m_timer->setInterval(seconds * 1000);
    connect(m_timer, &QTimer::timeout, this, &WindowSpinner::stop);
}

WindowSpinner::~WindowSpinner() = default;

void WindowSpinner::start() {
    // The movie is made on the first start only and reused after; each start restarts the timer's
    // full interval.
    if (!m_movie) {
        m_movie = std::make_unique<QMovie>(QStringLiteral(":/resources/spinner.gif"));
        m_label->setMovie(m_movie.get());
        m_label->setStyleSheet(QStringLiteral("background-color: rgba(0,0,0,0%)"));
    }
    m_movie->start();
    m_label->show();
    m_timer->start();
}

void WindowSpinner::stop() {
    m_timer->stop();
    if (m_movie)
        m_movie->stop();
    m_label->hide();
}
