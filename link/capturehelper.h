#pragma once
// The program's end of the capture helper: starts the small privileged program that
// alone may capture and send raw frames, hands it one request at a time over a
// socket pair, and reads its replies. The helper is started at the first request
// and again after it has failed, and ends when this object goes (its end of the pair
// closes).

#include "captureprotocol.h"

#include <QString>

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>

class CaptureHelper {
public:
    enum class Failure {
        None,
        NotPermitted, // the helper may not be run (or may not capture) by this user
        Missing,      // no helper where the program expects it
        Broken,       // it could not be started, or it ended, hung or said nonsense
    };
    struct Outcome {
        Failure failure = Failure::None;
        QString text; // why, when failure is not None
    };
    using ReplyHandler = std::function<void(const capture::Reply &)>;
    using Clock = std::chrono::steady_clock;

    // The helper next to the program (a build tree), or in the libexec folder beside
    // the program's bin folder (an installation); `path` overrides both.
    explicit CaptureHelper(QString path = QString());
    ~CaptureHelper();
    CaptureHelper(const CaptureHelper &) = delete;
    CaptureHelper &operator=(const CaptureHelper &) = delete;

    // Sends `request` (its id is set here) and passes every reply to it to `onReply`
    // until the helper's End. The helper is given until `deadline` plus a margin to
    // answer; one that does not is stopped, and so is one that ends or fails.
    Outcome run(capture::Request request, Clock::time_point deadline, const ReplyHandler &onReply);

    // The same in steps, for a caller that waits in an event loop: begin() sends the
    // request (starting the helper when needed); readOne() takes one waiting reply to
    // it without blocking; abandon() stops a helper that took too long.
    enum class Read { Reply, Again, Ended, Failed };
    Outcome begin(capture::Request &request);
    Read readOne(std::uint32_t id, capture::Reply &reply, Outcome &failure);
    Outcome abandon(const QString &why) { return broken(why); }
    // The program's end of the channel while the helper runs, -1 otherwise.
    int channel() const { return m_channel; }
    // How long past a request's deadline the helper may take to close it.
    static constexpr std::chrono::milliseconds ANSWER_MARGIN{2000};

    // Where the helper is looked for.
    QString path() const { return m_path; }
    static QString defaultPath();
    // The helper's process, while it runs (for tests).
    pid_t pid() const { return m_pid.load(); }

private:
    Outcome start();
    // Closes the channel and reaps the helper: one that goes on is killed, after a grace
    // period for its own end when `grace` (a helper given up on gets none).
    void stop(bool grace = true);
    // Reaps the helper if it has ended (waiting the grace period at most, when `wait`:
    // its channel has closed, so it is ending); describes how it ended.
    QString endedHow(bool wait);
    Outcome broken(const QString &what);

    QString m_path;
    int m_channel = -1;
    // Read by pid() from any thread (a test may watch the helper from outside).
    std::atomic<pid_t> m_pid{-1};
    std::uint32_t m_nextId = 1;
};
