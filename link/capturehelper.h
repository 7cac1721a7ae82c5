#pragma once
// The program's end of the capture helper: starts the small privileged program that
// alone may capture and send raw frames, hands it one request at a time over a
// socket pair, and reads its replies. The helper is started at the first request
// and again after it has failed, and ends when this object goes (its end of the pair
// closes).

#include "captureprotocol.h"

#include <QString>
#include <QStringList>

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <string>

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

    // Where a program looks for the helper: beside itself (a build tree), then in the
    // libexec folder beside its bin folder (an installation); the test programs of a test
    // build (buildTreeCaptureHelper()) last in the helper of their build tree. `path` is
    // the first that exists.
    struct Location {
        QString path;         // empty when there is none
        QStringList searched; // every place looked at, in order
    };
    static Location locate(const QString &programDir, const QString &buildTreeHelper = QString());

    // `path` overrides where the helper is looked for; `programDir` (for tests) stands
    // for the folder of this program, and then no build tree's helper is looked for.
    explicit CaptureHelper(QString path = QString(), QString programDir = QString());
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

    // One message of a channel, read and judged without touching any object: another
    // thread may read the channel with it while a request runs (the channel's owner
    // keeps it open meanwhile). Every kind after Again ends the channel: failureOf()
    // then says why, on the owner's thread.
    struct Message {
        enum class Kind {
            Reply,        // to the request asked about
            Ended,        // the request's End
            Other,        // another request's: not for anyone now
            Again,        // nothing waiting
            Closed,       // the helper closed its end
            RecvFailed,   // errno in `error`
            Oversized,    // larger than any message
            OtherVersion, // of another release (`version`)
            Malformed,    // `why`
        };
        Kind kind = Kind::Again;
        capture::Reply reply;
        int error = 0;
        std::uint8_t version = 0;
        std::string why;
    };
    static Message readMessage(int channel, std::uint32_t id);
    // The outcome of a message that ends the channel: the helper is stopped.
    Outcome failureOf(const Message &message);
    Outcome abandon(const QString &why) { return broken(why); }
    // The program's end of the channel while the helper runs, -1 otherwise.
    int channel() const { return m_channel; }
    // How long past a request's deadline the helper may take to close it.
    static constexpr std::chrono::milliseconds ANSWER_MARGIN{2000};

    // The helper this object starts: the one it was given, else the one locate() finds
    // now (empty when there is none).
    QString path() const;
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

    // Where the helper is looked for when it is not given: it is looked for again at
    // every start (it may have been installed since).
    Location where() const;

    QString m_path;
    QString m_programDir;
    int m_channel = -1;
    // Read by pid() from any thread (a test may watch the helper from outside).
    std::atomic<pid_t> m_pid{-1};
    std::uint32_t m_nextId = 1;
};

// The capture helper of the build tree: empty, except in the test programs of a test
// build (UPS_BUILD_TREE_HELPER), which link tests/buildtreehelper.cpp. A shipped program
// never has one.
QString buildTreeCaptureHelper();
