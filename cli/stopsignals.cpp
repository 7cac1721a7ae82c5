#include "stopsignals.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include <atomic>

namespace {

// The write end of the pipe for the signal handler. A handler receives nothing but the
// signal's number, so the one thing it needs has to be where it can reach it: this
// file-local variable, set while a StopSignals object lives. Lock-free, so that the
// handler may read it.
std::atomic<int> handlerPipe{-1};
static_assert(std::atomic<int>::is_always_lock_free, "the handler reads it");

extern "C" void noteSignal(int signal) {
    const int saved = errno;
    const int fd = handlerPipe.load();
    if (fd >= 0) {
        const unsigned char byte = static_cast<unsigned char>(signal);
        // Non-blocking: with the pipe full, a stop is noted already.
        [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
    }
    errno = saved;
}

QString errnoText(int error) {
    return QString::fromLocal8Bit(::strerror(error));
}

} // namespace

StopSignals::StopSignals(std::function<void(int)> onStop) : m_onStop(std::move(onStop)) {
    if (handlerPipe.load() >= 0) {
        m_error = QStringLiteral("the stop signals are watched already");
        return;
    }
    if (::pipe2(m_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        m_error = QStringLiteral("pipe: %1").arg(errnoText(errno));
        return;
    }
    handlerPipe.store(m_pipe[1]);
    struct sigaction action {};
    action.sa_handler = noteSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    if (::sigaction(SIGINT, &action, &m_oldInt) != 0) {
        m_error = QStringLiteral("sigaction: %1").arg(errnoText(errno));
        return;
    }
    if (::sigaction(SIGTERM, &action, &m_oldTerm) != 0) {
        m_error = QStringLiteral("sigaction: %1").arg(errnoText(errno));
        ::sigaction(SIGINT, &m_oldInt, nullptr);
        return;
    }
    m_installed = true;
    m_notifier = std::make_unique<QSocketNotifier>(m_pipe[0], QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] { poll(); });
}

StopSignals::~StopSignals() {
    m_notifier.reset();
    if (m_installed) {
        ::sigaction(SIGINT, &m_oldInt, nullptr);
        ::sigaction(SIGTERM, &m_oldTerm, nullptr);
    }
    if (m_pipe[1] >= 0)
        handlerPipe.store(-1);
    for (const int fd : m_pipe) {
        if (fd >= 0)
            ::close(fd);
    }
}

void StopSignals::poll() {
    if (m_pipe[0] < 0)
        return;
    unsigned char bytes[16];
    ssize_t count = 0;
    int last = 0;
    while ((count = ::read(m_pipe[0], bytes, sizeof bytes)) > 0)
        last = bytes[count - 1];
    if (last != 0 && m_onStop)
        m_onStop(last);
}
