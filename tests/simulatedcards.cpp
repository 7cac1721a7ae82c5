/*
 * SimulatedCards writes the test's card lines to a config file in its own temporary folder, starts
 * the simulator inside the cards network namespace through ip netns exec, and waits for it to
 * print ready. After that the simulator's log file is the only channel back: received() parses it,
 * and the settings helpers build on received(). The SEG_* environment variables name the
 * namespace, the simulator binary and the interfaces, and nothing starts unless the first three
 * are set. LinkRequest runs one search or command against a CardLink, either on a worker thread or
 * through the link's asynchronous calls. In both cases finish() stamps the end time and raises the
 * done flag that wait() and seconds() read.
 */
#include "simulatedcards.h"

#include <algorithm>

#include "cardprotocol.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcessEnvironment>
#include <QThread>

namespace {

// Reads the environment afresh on each call; an unset variable yields an empty string.
QString env(const char *name) {
    return QProcessEnvironment::systemEnvironment().value(QString::fromLatin1(name));
}

} // namespace

bool SimulatedCards::segmentAvailable() {
    return !env("SEG_CARDS_NS").isEmpty() && !env("SEG_SIM").isEmpty() &&
           !env("SEG_HOST_IF").isEmpty();
}

// Any pair other than 2 picks the first pair's variable.
QString SimulatedCards::hostInterface(int pair) {
    return env(pair == 2 ? "SEG_HOST_IF2" : "SEG_HOST_IF");
}

SimulatedCards::SimulatedCards(const QStringList &cardLines, int pair)
    : SimulatedCards(cardLines, env(pair == 2 ? "SEG_CARDS_IF2" : "SEG_CARDS_IF")) {}

SimulatedCards::SimulatedCards(const QStringList &cardLines, const QString &interface)
    : m_dir(std::make_unique<QTemporaryDir>()) {
    // Here m_ready stays false and error() explains why; stop() then finds no process running.
    if (!segmentAvailable()) {
        m_error = QStringLiteral("not inside a test segment (run through tools/segment.sh)");
        return;
    }
    const QString config = m_dir->filePath(QStringLiteral("cards.conf"));
    m_logPath = m_dir->filePath(QStringLiteral("sim.log"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly)) {
        m_error = QStringLiteral("cannot write %1").arg(config);
        return;
    }
    // One card per line, each ending in a newline; with no lines the file holds a single newline.
    file.write(cardLines.join(QLatin1Char('\n')).toUtf8() + '\n');
    file.close();

    // Merging stderr into stdout lets both the ready check and the error message see everything
    // the simulator prints.
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.start(QStringLiteral("ip"),
                    {QStringLiteral("netns"), QStringLiteral("exec"), env("SEG_CARDS_NS"),
                     env("SEG_SIM"), QStringLiteral("--interface"), interface,
                     QStringLiteral("--config"), config, QStringLiteral("--log"), m_logPath});
    QByteArray output;
    QElapsedTimer timer;
    timer.start();
    // Polls in 200 ms slices for up to 10 s. The word ready counts at the start of the output or
    // at the start of any later line, so earlier output lines do not hide it. A process that exits
    // with nothing left to read ends the wait at once.
    while (timer.elapsed() < 10000) {
        if (!m_process.waitForReadyRead(200) && m_process.state() == QProcess::NotRunning)
            break;
        output += m_process.readAll();
        if (output.startsWith("ready") || output.contains("\nready")) {
            m_ready = true;
            return;
        }
    }
    // Whatever the simulator printed before it exited or the wait ran out goes into the error
    // message.
    output += m_process.readAll();
    m_error = QStringLiteral("the simulator did not start: %1").arg(QString::fromUtf8(output));
}

SimulatedCards::~SimulatedCards() {
    stop();
}

void SimulatedCards::stop() {
    // SIGTERM first, with 3 s to exit; only then is the process killed.
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(3000)) {
        m_process.kill();
        m_process.waitForFinished(1000);
    }
}

// Counts every frame with the network-settings code, including those whose payload settingsSent()
// skips.
int SimulatedCards::settingsCommandsReceived() const {
    int count = 0;
    for (const ReceivedFrame &frame : received())
        count += frame.code == CMD_SET_NETWORK ? 1 : 0;
    return count;
}

QStringList SimulatedCards::settingsSent() const {
    QStringList sent;
    for (const ReceivedFrame &frame : received()) {
        // Only payloads of exactly a record's size are decoded, so this list can be shorter than
        // settingsCommandsReceived(). The size check also keeps the copy below within the record's
        // bounds.
        if (frame.code != CMD_SET_NETWORK || frame.payload.size() != int(RecordBytes().size()))
            continue;
        RecordBytes bytes{};
        std::copy(frame.payload.begin(), frame.payload.end(), bytes.begin());
        const CardRecord record(bytes);
        sent << QStringLiteral("%1: ip=%2 mask=%3 gateway=%4 dhcp=%5 protected=%6 user=%7 "
                               "password=%8")
                    .arg(frame.destination, record.ipText(), record.maskText(),
                         record.gatewayText(),
                         record.dhcpDisabled() ? QStringLiteral("off") : QStringLiteral("on"),
                         record.passwordProtected() ? QStringLiteral("yes") : QStringLiteral("no"),
                         record.user(), record.password());
    }
    return sent;
}

// Rereads the whole log on each call, so later calls include frames logged since; a missing or
// unreadable log gives an empty list.
QList<ReceivedFrame> SimulatedCards::received() const {
    QList<ReceivedFrame> frames;
    QFile file(m_logPath);
    if (!file.open(QIODevice::ReadOnly))
        return frames;
    for (const QByteArray &line : file.readAll().split('\n')) {
        // A frame line holds space-separated key=value fields. Tokens without = and unknown keys
        // are ignored, and missing fields keep the ReceivedFrame defaults.
        if (!line.startsWith("rx "))
            continue;
        ReceivedFrame frame;
        for (const QByteArray &field : line.split(' ')) {
            const int eq = field.indexOf('=');
            if (eq < 0)
                continue;
            const QByteArray key = field.left(eq);
            const QByteArray value = field.mid(eq + 1);
            // A code of - is stored as -1, the same as no code at all; the record field is hex
            // text decoded into bytes.
            if (key == "len")
                frame.length = value.toInt();
            else if (key == "dst")
                frame.destination = QString::fromLatin1(value);
            else if (key == "src")
                frame.source = QString::fromLatin1(value);
            else if (key == "code")
                frame.code = value == "-" ? -1 : value.toInt();
            else if (key == "record")
                frame.payload = QByteArray::fromHex(value);
        }
        frames << frame;
    }
    return frames;
}

// Runs the simulator binary directly, outside the namespace, on the first pair's host end as a
// one-shot sender. Success needs a normal exit with code 0 within 5 s.
bool SimulatedCards::injectFromHost(int code, const QString &destination, const QString &source) {
    QStringList arguments{QStringLiteral("--interface"), hostInterface(1),
                          QStringLiteral("--inject"),    QString::number(code),
                          QStringLiteral("--to"),        destination};
    if (!source.isEmpty())
        arguments << QStringLiteral("--from") << source;
    QProcess process;
    process.start(env("SEG_SIM"), arguments);
    return process.waitForFinished(5000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

// Counts every logged rx frame whatever its code, rereading the log about every 10 ms until the
// count is reached or ms runs out.
bool SimulatedCards::waitReceived(int count, int ms) const {
    QElapsedTimer timer;
    timer.start();
    // On the application's thread the event loop keeps running meanwhile: the program
    // under test may need it to send what is waited for.
    const bool eventThread = QCoreApplication::instance() != nullptr &&
                             QThread::currentThread() == QCoreApplication::instance()->thread();
    while (received().size() < count) {
        if (timer.elapsed() > ms)
            return false;
        if (eventThread)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(10);
    }
    return true;
}

// Joins a worker still running, so its lambda never touches a destroyed object.
LinkRequest::~LinkRequest() {
    if (m_thread.joinable())
        m_thread.join();
}

// m_ended and the result are written before the release store. A reader whose acquire load in
// isDone() sees true therefore also sees them.
void LinkRequest::finish() {
    m_ended = Clock::now();
    m_done.store(true, std::memory_order_release);
}

// In blocking mode the link's blocking search runs on a new thread and this returns at once. In
// non-blocking mode m_context is the receiver, found cards are ignored, and only the final result
// is kept.
void LinkRequest::search(std::chrono::milliseconds window) {
    m_started = Clock::now();
    if (!m_nonBlocking) {
        m_thread = std::thread([this, window] {
            m_searched = m_link.searchAll(QString(), window);
            finish();
        });
        return;
    }
    m_link.searchAllAsync(
        &m_context, [](const FoundCard &) {},
        [this](const SearchResult &result) {
            m_searched = result;
            finish();
        },
        window);
}

// The thread lambda captures its arguments by value, so it does not depend on the caller's
// references staying alive.
void LinkRequest::command(const QString &interfaceName, const MacAddress &destination, int code,
                          const RecordBytes &record, std::chrono::milliseconds window) {
    m_started = Clock::now();
    if (!m_nonBlocking) {
        m_thread = std::thread([this, interfaceName, destination, code, record, window] {
            m_commanded = m_link.command(interfaceName, destination, code, record, window);
            finish();
        });
        return;
    }
    m_link.sendCommandAsync(
        &m_context, interfaceName, destination, code, record,
        [this](const CommandResult &result) {
            m_commanded = result;
            finish();
        },
        window);
}

// Turns this thread's event loop in short steps, which the non-blocking path needs to deliver its
// callback. Once done, the worker thread is joined here, so its results are complete before the
// caller reads them.
bool LinkRequest::wait(int ms) {
    QElapsedTimer timer;
    timer.start();
    while (!isDone() && timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    if (isDone() && m_thread.joinable())
        m_thread.join();
    return isDone();
}

// Until the outcome arrives this measures up to now, so a test can see how long a request has been
// pending.
double LinkRequest::seconds() const {
    const Clock::time_point end = isDone() ? m_ended : Clock::now();
    return std::chrono::duration<double>(end - m_started).count();
}
