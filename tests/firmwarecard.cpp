#include "firmwarecard.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcessEnvironment>

#include <chrono>
#include <thread>

namespace {

QString env(const char *name) {
    return QProcessEnvironment::systemEnvironment().value(QString::fromLatin1(name));
}

} // namespace

QString FirmwareCard::address() {
    return env("SEG_CARDS_IP");
}

FirmwareCard::FirmwareCard(const QStringList &options) : m_dir(std::make_unique<QTemporaryDir>()) {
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
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 10000) {
        if (output().contains("\nready")) {
            m_ready = true;
            return;
        }
        if (m_process.waitForFinished(50))
            break;
    }
    m_error = QStringLiteral("the simulator did not start: %1").arg(QString::fromUtf8(output()));
}

QByteArray FirmwareCard::output() const {
    QFile file(m_outputPath);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

FirmwareCard::~FirmwareCard() {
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
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

QStringList FirmwareCard::events() const {
    QStringList lines;
    for (const QByteArray &line : output().split('\n')) {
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
