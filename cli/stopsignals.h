#pragma once
// SIGINT and SIGTERM brought into the Qt event loop: while an object of this class
// lives, either signal is only noted (through a pipe the handler writes to) and
// `onStop` runs from the loop of the thread that made the object, or from poll() when
// that thread was busy meanwhile. The handlers before it come back when it goes. One
// at a time in a program.

#include <QSocketNotifier>
#include <QString>

#include <signal.h>

#include <functional>
#include <memory>

class StopSignals {
public:
    explicit StopSignals(std::function<void(int signal)> onStop);
    ~StopSignals();
    StopSignals(const StopSignals &) = delete;
    StopSignals &operator=(const StopSignals &) = delete;

    // False when the pipe or a handler could not be set up (`error` says why); the
    // signals then keep their earlier handling.
    bool isWatching() const { return m_notifier != nullptr; }
    QString error() const { return m_error; }

    // Runs `onStop` now when a signal came since the last call (or the loop's turn).
    void poll();

private:
    std::function<void(int)> m_onStop;
    int m_pipe[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> m_notifier;
    struct sigaction m_oldInt {};
    struct sigaction m_oldTerm {};
    bool m_installed = false;
    QString m_error;
};
