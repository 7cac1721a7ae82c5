/*
 * Runs the capture helper as a child process and exchanges requests and replies with it over a
 * sequenced-packet socket pair. start() finds and spawns the helper with its end of the pair as
 * descriptor 0; begin() sends a request under the next id, readMessage() and readOne() take
 * replies without blocking, and run() loops over them with poll until the End or a time limit.
 * Every failure goes through broken() or failureOf(), which describe how the helper ended and stop
 * it, so the next begin() starts a fresh one.
 */
#include "capturehelper.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <thread>

namespace {

constexpr char HELPER_NAME[] = "idevuva-capture";
// How long a helper whose channel was closed may take to end before it is killed.
constexpr auto EXIT_GRACE = std::chrono::milliseconds(500);

QString errnoText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

CaptureHelper::CaptureHelper(QString path, QString programDir)
    : m_path(std::move(path)), m_programDir(std::move(programDir)) {}

CaptureHelper::~CaptureHelper() {
    stop();
}

// The first existing candidate wins; all are kept so a Missing failure can list them. Example:
// programDir /opt/x/bin tries /opt/x/bin/idevuva-capture, then
// /opt/x/libexec/idevuva/idevuva-capture, then the build tree's helper when given.
CaptureHelper::Location CaptureHelper::locate(const QString &programDir,
                                              const QString &buildTreeHelper) {
    Location location;
    location.searched << programDir + QLatin1Char('/') + QLatin1String(HELPER_NAME)
                      << QDir::cleanPath(programDir + QStringLiteral("/../libexec/idevuva/") +
                                         QLatin1String(HELPER_NAME));
    if (!buildTreeHelper.isEmpty())
        location.searched << buildTreeHelper;
    for (const QString &candidate : location.searched) {
        if (QFileInfo::exists(candidate)) {
            location.path = candidate;
            break;
        }
    }
    return location;
}

// Weak: a test program of a test build links a definition of its own that names the
// helper of its build tree (tests/buildtreehelper.cpp); every other program has this one.
__attribute__((weak)) QString buildTreeCaptureHelper() {
    return QString();
}

CaptureHelper::Location CaptureHelper::where() const {
    // A folder given to the constructor is used as is, and no build tree's helper is tried then.
    if (!m_programDir.isEmpty())
        return locate(m_programDir);
    // Derived from where this program is, never from PATH or the environment.
    const QString program = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    // The symlink target of /proc/self/exe is the running program's file; its folder is where the
    // helper is looked for.
    return locate(QFileInfo(program).absolutePath(), buildTreeCaptureHelper());
}

QString CaptureHelper::path() const {
    // A given path is returned unchecked; otherwise the search runs afresh on each call.
    return m_path.isEmpty() ? where().path : m_path;
}

CaptureHelper::Outcome CaptureHelper::start() {
    QString path = m_path;
    if (path.isEmpty()) {
        const Location location = where();
        if (location.path.isEmpty())
            return {Failure::Missing, QStringLiteral("no %1 at %2")
                                          .arg(QLatin1String(HELPER_NAME),
                                               location.searched.join(QStringLiteral(" or ")))};
        path = location.path;
    }
    int ends[2] = {-1, -1};
    // SOCK_SEQPACKET keeps message boundaries, so one recv gets one whole request or reply;
    // close-on-exec keeps both ends out of the child except the copy made onto its descriptor 0.
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0)
        return {Failure::Broken, QStringLiteral("socketpair: %1").arg(errnoText(errno))};
    int childEnd = ends[1];
    // A child end that is already descriptor 0 is moved to 3 or above, so the dup2 below has a
    // distinct source and the helper keeps its channel across exec.
    if (childEnd == 0) {
        // dup2 onto itself would keep close-on-exec set.
        childEnd = ::fcntl(ends[1], F_DUPFD_CLOEXEC, 3);
        ::close(ends[1]);
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, childEnd, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // The helper starts with no signal blocked and with SIGPIPE, SIGTERM and SIGINT at their
    // default actions, whatever this program set.
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGTERM);
    sigaddset(&defaults, SIGINT);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    const QByteArray file = QFile::encodeName(path);
    char *argv[] = {const_cast<char *>(HELPER_NAME), nullptr};
    char *envp[] = {nullptr}; // the helper gets no environment at all
    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, file.constData(), &actions, &attributes, argv, envp);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(childEnd);
    if (rc != 0) {
        ::close(ends[0]);
        const QString why = QStringLiteral("%1: %2").arg(path, errnoText(rc));
        // posix_spawn returns the error rather than setting errno; permission errors become
        // NotPermitted, a missing file Missing, the rest Broken.
        if (rc == EACCES || rc == EPERM)
            return {Failure::NotPermitted, why};
        if (rc == ENOENT)
            return {Failure::Missing, why};
        return {Failure::Broken, why};
    }
    m_channel = ends[0];
    m_pid = pid;
    return {};
}

QString CaptureHelper::endedHow(bool wait) {
    if (m_pid <= 0)
        return QStringLiteral("it is not running");
    // WNOHANG reaps only a helper that has already ended; with `wait`, it is polled every 2 ms for
    // up to EXIT_GRACE.
    int status = 0;
    pid_t rc = ::waitpid(m_pid, &status, WNOHANG);
    // Never an unbounded wait on the caller's thread (the window's): a helper that
    // closed its channel but goes on is killed by the stop that follows.
    for (const auto giveUp = Clock::now() + EXIT_GRACE; wait && rc == 0 && Clock::now() < giveUp;
         rc = ::waitpid(m_pid, &status, WNOHANG))
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // A helper not reaped keeps m_pid, so the stop() that follows can still kill it.
    if (rc != m_pid)
        return wait ? QStringLiteral("it closed its channel and went on")
                    : QStringLiteral("it stopped answering");
    m_pid = -1;
    if (WIFSIGNALED(status))
        return QStringLiteral("it was ended by signal %1 (%2)")
            .arg(WTERMSIG(status))
            .arg(QString::fromLocal8Bit(strsignal(WTERMSIG(status))));
    return QStringLiteral("it exited with status %1").arg(WEXITSTATUS(status));
}

// Closing the channel is what asks the helper to end. With grace it is polled every 5 ms for up to
// 500 ms; without, giveUp is already past, the loop never runs, and the helper is killed at once,
// then reaped with a blocking wait.
void CaptureHelper::stop(bool grace) {
    if (m_channel >= 0) {
        ::close(m_channel); // the helper ends when its channel closes
        m_channel = -1;
    }
    if (m_pid <= 0)
        return;
    const auto giveUp = Clock::now() + (grace ? EXIT_GRACE : Clock::duration::zero());
    while (Clock::now() < giveUp) {
        int status = 0;
        if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ::kill(m_pid, SIGKILL);
    int status = 0;
    ::waitpid(m_pid, &status, 0);
    m_pid = -1;
}

CaptureHelper::Outcome CaptureHelper::broken(const QString &what) {
    // Described before stop(), which reaps the helper and would lose its exit status.
    const QString how = endedHow(false);
    stop(false);
    return {Failure::Broken, QStringLiteral("capture helper: %1 (%2)").arg(what, how)};
}

// A helper not running (never started, or stopped after a failure) is started first; the stop()
// before closes any channel left open. Ids rise from 1 per object, so replies to an earlier
// request can be told apart.
CaptureHelper::Outcome CaptureHelper::begin(capture::Request &request) {
    if (m_pid <= 0) {
        stop();
        const Outcome started = start();
        if (started.failure != Failure::None)
            return started;
    }
    request.id = m_nextId++;
    const std::vector<std::uint8_t> message = capture::encodeRequest(request);
    if (message.empty())
        return {Failure::Broken, QStringLiteral("capture helper: the request cannot be encoded")};
    // MSG_NOSIGNAL turns a closed peer into EPIPE instead of SIGPIPE; a short send counts as a
    // failure too.
    if (::send(m_channel, message.data(), message.size(), MSG_NOSIGNAL) !=
        ssize_t(message.size())) {
        // The helper has already closed its end, so it is given the grace period to be reaped and
        // report how it exited.
        if (errno == EPIPE || errno == ECONNRESET) {
            const QString how = endedHow(true);
            stop(false);
            return {Failure::Broken, QStringLiteral("capture helper: %1").arg(how)};
        }
        return broken(QStringLiteral("the request could not be sent: %1").arg(errnoText(errno)));
    }
    return {};
}

// Static and touching no object, so another thread may call it. MSG_TRUNC makes recv report a
// longer message's full length, which marks it Oversized; MSG_DONTWAIT turns an empty channel into
// Again rather than a block.
CaptureHelper::Message CaptureHelper::readMessage(int channel, std::uint32_t id) {
    std::array<std::uint8_t, capture::MAX_MESSAGE> buffer; // recv fills what is decoded
    Message message;
    for (;;) {
        const ssize_t size =
            ::recv(channel, buffer.data(), buffer.size(), MSG_TRUNC | MSG_DONTWAIT);
        // The loop repeats only after an interrupted recv; every other outcome returns one
        // message.
        if (size < 0 && errno == EINTR)
            continue;
        if (size < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            message.kind = Message::Kind::Again;
        } else if (size < 0 && errno != ECONNRESET) {
            message.kind = Message::Kind::RecvFailed;
            message.error = errno;
        } else if (size <= 0) {
            // A reset when the helper went before reading what was sent to it.
            message.kind = Message::Kind::Closed;
        } else if (std::size_t(size) > buffer.size()) {
            message.kind = Message::Kind::Oversized;
        } else if (const std::optional<std::uint8_t> other =
                       capture::otherVersion(buffer.data(), std::size_t(size))) {
            message.kind = Message::Kind::OtherVersion;
            message.version = *other;
        } else if (std::optional<capture::Reply> decoded =
                       capture::decodeReply(buffer.data(), std::size_t(size), &message.why)) {
            // A reply under another id belongs to an earlier request; the caller skips it.
            if (decoded->id != id)
                message.kind = Message::Kind::Other;
            else if (decoded->kind == capture::ReplyKind::End)
                message.kind = Message::Kind::Ended;
            else
                message.kind = Message::Kind::Reply;
            message.reply = std::move(*decoded);
        } else {
            message.kind = Message::Kind::Malformed;
        }
        return message;
    }
}

// Every path stops the helper. Closed waits the grace period for an exit status, since the helper
// is ending; the other failures kill it at once. Kinds that are not failures also land in the
// default branch.
CaptureHelper::Outcome CaptureHelper::failureOf(const Message &message) {
    switch (message.kind) {
    case Message::Kind::RecvFailed:
        return broken(QStringLiteral("recv: %1").arg(errnoText(message.error)));
    case Message::Kind::Oversized:
        return broken(QStringLiteral("an oversized reply"));
    case Message::Kind::OtherVersion:
        // Refused: a helper of another release is stopped, whatever it says next.
        stop(false);
        return {Failure::Broken,
                QStringLiteral("capture helper: %1 (install the program and its helper "
                               "from one release)")
                    .arg(QString::fromStdString(
                        capture::versionMismatchText(message.version, "it", "this program")))};
    case Message::Kind::Malformed:
        return broken(
            QStringLiteral("a malformed reply: %1").arg(QString::fromStdString(message.why)));
    case Message::Kind::Closed:
    default: {
        // The helper has closed its end: it ended.
        const QString how = endedHow(true);
        stop(false);
        return {Failure::Broken, QStringLiteral("capture helper: %1").arg(how)};
    }
    }
}

// Skips replies to other ids and returns on the first reply to `id`, its End, an empty channel or
// a failure. A failure has already stopped the helper, so a later call finds m_channel at -1.
CaptureHelper::Read CaptureHelper::readOne(std::uint32_t id, capture::Reply &reply,
                                           Outcome &failure) {
    for (;;) {
        if (m_channel < 0) {
            failure = {Failure::Broken, QStringLiteral("capture helper: it is not running")};
            return Read::Failed;
        }
        Message message = readMessage(m_channel, id);
        switch (message.kind) {
        case Message::Kind::Reply:
            reply = std::move(message.reply);
            return Read::Reply;
        case Message::Kind::Ended:
            return Read::Ended;
        case Message::Kind::Other:
            continue; // not this request's
        case Message::Kind::Again:
            return Read::Again;
        default:
            failure = failureOf(message);
            return Read::Failed;
        }
    }
}

CaptureHelper::Outcome CaptureHelper::run(capture::Request request, Clock::time_point deadline,
                                          const ReplyHandler &onReply) {
    const Outcome begun = begin(request);
    if (begun.failure != Failure::None)
        return begun;
    // A deadline already past counts as now; ANSWER_MARGIN then adds 2000 ms. Example: a deadline
    // 700 ms ahead gives the helper 2700 ms to send its End.
    const auto limit = std::max(deadline, Clock::now()) + ANSWER_MARGIN;
    for (;;) {
        capture::Reply reply;
        Outcome failure;
        switch (readOne(request.id, reply, failure)) {
        case Read::Reply:
            onReply(reply);
            continue;
        case Read::Ended:
            return {};
        case Read::Failed:
            return failure;
        case Read::Again:
            break;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(limit - Clock::now());
        // The limit passed without an End: the helper is stopped without grace.
        if (left.count() <= 0)
            return broken(QStringLiteral("no end of the request in time"));
        pollfd channel{m_channel, POLLIN, 0};
        // The remaining time is rounded down to whole milliseconds, so 1 ms is added to keep poll
        // from waking just before the limit and looping without waiting; an interrupted poll
        // simply loops, and a closed channel is read next as Closed.
        if (::poll(&channel, 1, int(left.count()) + 1) < 0 && errno != EINTR)
            return broken(QStringLiteral("poll: %1").arg(errnoText(errno)));
    }
}
