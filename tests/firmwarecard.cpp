/*
 * Starts the card simulator under "ip netns exec" in the segment's cards namespace, in one of two
 * modes. In the first mode it is a single firmware service that stores what it receives. In the
 * second it runs card lines, after each requested address has been put on the cards interface. The
 * simulator's merged output goes to a file in a temporary directory. waitReady, events and
 * cardEvents read that file back whole on each call, so results reflect everything written so far.
 * A constructor reports only through isReady and error, and stop or the destructor ends the
 * process.
 */
#include "firmwarecard.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcessEnvironment>

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

// Reads the variable afresh from the process environment on each call; a variable that is not set
// gives an empty string.
QString env(const char *name) {
    return QProcessEnvironment::systemEnvironment().value(QString::fromLatin1(name));
}

} // namespace

QString FirmwareCard::address() {
    return env("SEG_CARDS_IP");
}

FirmwareCard::FirmwareCard(const QStringList &options) : m_dir(std::make_unique<QTemporaryDir>()) {
    // Without the segment's variables nothing starts, and the card is left not ready with this
    // error.
    if (env("SEG_CARDS_NS").isEmpty() || env("SEG_SIM").isEmpty() || address().isEmpty()) {
        m_error = QStringLiteral("not inside a test segment (run through tools/segment.sh)");
        return;
    }
    m_storePath = m_dir->filePath(QStringLiteral("received.bin"));
    m_outputPath = m_dir->filePath(QStringLiteral("card.out"));
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.setStandardOutputFile(m_outputPath);
    m_process.start(QStringLiteral("ip"),
                    QStringList{QStringLiteral("netns"), QStringLiteral("exec"),
                                env("SEG_CARDS_NS"), env("SEG_SIM"),
                                QStringLiteral("--firmware-listen"), address(),
                                QStringLiteral("--firmware-store"), m_storePath} +
                        options);
    waitReady();
}

FirmwareCard::FirmwareCard(const QStringList &cardLines, const QStringList &addresses)
    : m_dir(std::make_unique<QTemporaryDir>()) {
    if (env("SEG_CARDS_NS").isEmpty() || env("SEG_SIM").isEmpty() ||
        env("SEG_CARDS_IF").isEmpty()) {
        m_error = QStringLiteral("not inside a test segment (run through tools/segment.sh)");
        return;
    }
    for (const QString &address : addresses) {
        // Gone with the namespace at the end of the run; one already there is fine.
        QProcess ip;
        // "addr replace" adds the address with a /24 prefix, or leaves it as it is if the
        // interface already has it.
        ip.start(QStringLiteral("ip"),
                 {QStringLiteral("-n"), env("SEG_CARDS_NS"), QStringLiteral("addr"),
                  QStringLiteral("replace"), address + QStringLiteral("/24"), QStringLiteral("dev"),
                  env("SEG_CARDS_IF")});
        // The first address that cannot be set within 5 seconds stops the setup with ip's error
        // text, and the simulator is then never started.
        if (!ip.waitForFinished(5000) || ip.exitCode() != 0) {
            m_error = QStringLiteral("cannot put %1 on the cards interface: %2")
                          .arg(address, QString::fromUtf8(ip.readAllStandardError()));
            return;
        }
    }
    m_outputPath = m_dir->filePath(QStringLiteral("card.out"));
    m_logPath = m_dir->filePath(QStringLiteral("frames.log"));
    QStringList arguments{QStringLiteral("netns"),       QStringLiteral("exec"),
                          env("SEG_CARDS_NS"),           env("SEG_SIM"),
                          QStringLiteral("--interface"), env("SEG_CARDS_IF"),
                          QStringLiteral("--log"),       m_logPath};
    for (const QString &line : cardLines)
        arguments << QStringLiteral("--card") << line;
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.setStandardOutputFile(m_outputPath);
    m_process.start(QStringLiteral("ip"), arguments);
    waitReady();
}

bool FirmwareCard::waitReady() {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 10000) {
        const QByteArray text = output();
        // "ready" must begin a line of the output, either at its very start or right after a line
        // feed.
        if (text.startsWith("ready") || text.contains("\nready")) {
            m_ready = true;
            return true;
        }
        // Waiting 50 ms on the process both paces the polling and ends it early when the simulator
        // exits before it is ready. In either case the error then carries its output.
        if (m_process.waitForFinished(50))
            break;
    }
    m_error = QStringLiteral("the simulator did not start: %1").arg(QString::fromUtf8(output()));
    return false;
}

QList<QPair<QString, QString>> FirmwareCard::cardEvents() const {
    QList<QPair<QString, QString>> events;
    // Cards-mode lines read "firmware <address>: <event>", and the address starts after the nine
    // characters of "firmware ". For "firmware x: y" the colon is at 10, which gives address "x"
    // and event "y". A colon at 9 or less means there is no address, as in the single-card
    // "firmware: " lines, and such lines are skipped.
    for (const QByteArray &line : output().split('\n')) {
        if (!line.startsWith("firmware "))
            continue;
        const int colon = line.indexOf(": ");
        if (colon > 9)
            events.append({QString::fromUtf8(line.mid(9, colon - 9)),
                           QString::fromUtf8(line.mid(colon + 2))});
    }
    return events;
}

int FirmwareCard::connectionsTo(const QString &address) const {
    int count = 0;
    for (const auto &event : cardEvents())
        count += event.first == address && event.second.startsWith(QLatin1String("connection ")) &&
                 event.second.contains(QLatin1String(" from "));
    return count;
}

QStringList FirmwareCard::eventsOf(const QString &address) const {
    QStringList lines;
    for (const auto &event : cardEvents()) {
        if (event.first == address)
            lines << event.second;
    }
    return lines;
}

int FirmwareCard::mostOpenAtOnce() const {
    // A connection opens with "from" and ends with "ended", "closed", "reset" or "failed".
    int open = 0;
    int most = 0;
    // Events are taken in output order across all cards: open rises on a "from" line and falls on
    // an ending line, and most keeps the peak.
    for (const auto &event : cardEvents()) {
        const QString &text = event.second;
        if (!text.startsWith(QLatin1String("connection ")))
            continue;
        if (text.contains(QLatin1String(" from "))) {
            most = std::max(most, ++open);
        } else if (text.contains(QLatin1String(" ended ")) ||
                   text.contains(QLatin1String(" closed ")) ||
                   text.contains(QLatin1String(" reset ")) ||
                   text.contains(QLatin1String(" failed"))) {
            --open;
        }
    }
    return most;
}

int FirmwareCard::framesReceived() const {
    QFile file(m_logPath);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    // Counts every "rx " in the whole log rather than lines; a missing or unreadable log counts 0.
    return file.readAll().count("rx ");
}

QByteArray FirmwareCard::output() const {
    QFile file(m_outputPath);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

FirmwareCard::~FirmwareCard() {
    // Stopping here ends the simulator before m_dir, which is declared first and so destroyed
    // last, removes the files it writes.
    stop();
}

void FirmwareCard::stop() {
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(3000)) {
        m_process.kill();
        m_process.waitForFinished(1000);
    }
}

QByteArray FirmwareCard::received() const {
    QFile file(m_storePath);
    // With no stored file, as before any connection or in cards mode, the result is empty bytes.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

QStringList FirmwareCard::events() const {
    QStringList lines;
    for (const QByteArray &line : output().split('\n')) {
        // Single-card lines have the colon right after "firmware", and the ten characters of
        // "firmware: " are cut off.
        if (line.startsWith("firmware: "))
            lines << QString::fromUtf8(line.mid(10));
    }
    return lines;
}

bool FirmwareCard::waitForEvent(const QString &start, int timeoutMs) const {
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        for (const QString &line : events()) {
            if (line.startsWith(start))
                return true;
        }
        // Each pass rereads the whole output file, 5 ms apart. The deadline is checked only after
        // a pass, so one last look is taken at the timeout.
        if (timer.elapsed() >= timeoutMs)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

int FirmwareCard::connections() const {
    int count = 0;
    for (const QString &line : events())
        count +=
            line.startsWith(QLatin1String("connection ")) && line.contains(QLatin1String(" from "));
    return count;
}
