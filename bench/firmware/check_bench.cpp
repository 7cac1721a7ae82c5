// Firmware image check: the header and hash check of an image file, read in blocks from
// the file, against an FNV-1a loop over the same bytes already in memory; and the
// memory the check needs, for a small and a large image.
//
//   bench_firmware_check [size-MiB ...]     (default: 1 64)
//
// Prints one line per size:
//   mib=M check_ms=T check_mbps=R check_peak_kib=K memory_ms=T memory_mbps=R ok=1|0
// Each figure is the best of 7 runs, check and in-memory loop taking turns.
// check_peak_kib is the growth of the peak resident memory during the check.

#include "firmwareimage.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr int RUNS = 7;

long statusKib(const char *field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(int(std::strlen(field))).trimmed().split(' ').first().toLong();
    }
    return -1;
}

// Starts a new peak of the resident memory at the current resident size.
void resetPeak() {
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

// Writes a valid image of `size` bytes in 1 MiB blocks, never holding it whole.
bool writeImage(const QString &path, qint64 size) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    std::vector<char> block(1 << 20);
    std::uint32_t state = 99;
    std::uint32_t hash = FirmwareImage::FNV_OFFSET_BASIS;
    file.write(QByteArray(12, '\0'));
    for (qint64 left = size - 12; left > 0;) {
        const qint64 n = std::min<qint64>(left, qint64(block.size()));
        for (qint64 i = 0; i < n; ++i) {
            state = state * 1664525u + 1013904223u;
            block[std::size_t(i)] = char(state >> 24);
        }
        hash = FirmwareImage::fnv1a(block.data(), n, hash);
        if (file.write(block.data(), n) != n)
            return false;
        left -= n;
    }
    const std::uint32_t header[3] = {FirmwareImage::MAGIC, hash, 0};
    char bytes[12];
    for (int i = 0; i < 12; ++i)
        bytes[i] = char(header[i / 4] >> (8 * (i % 4)));
    return file.seek(0) && file.write(bytes, 12) == 12;
}

// The in-memory reference: FNV-1a over bytes 12 to the end, one byte at a time.
std::uint32_t memoryHash(const std::vector<unsigned char> &bytes) {
    std::uint32_t hash = 2166136261u;
    for (std::size_t i = 12; i < bytes.size(); ++i) {
        hash ^= bytes[i];
        hash *= 16777619u;
    }
    return hash;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QStringList sizes = app.arguments().mid(1);
    if (sizes.isEmpty())
        sizes = QStringList{QStringLiteral("1"), QStringLiteral("64")};

    QTemporaryDir dir;
    for (const QString &text : sizes) {
        const qint64 size = text.toLongLong() * 1024 * 1024;
        const QString path = dir.filePath(QStringLiteral("image-%1.bin").arg(text));
        if (size < 12 || !writeImage(path, size)) {
            std::fprintf(stderr, "cannot write a %s MiB image in %s\n", qPrintable(text),
                         qPrintable(dir.path()));
            return 2;
        }

        // The same bytes in memory for the reference loop.
        std::vector<unsigned char> bytes(static_cast<std::size_t>(size));
        QFile file(path);
        bool ok = file.open(QIODevice::ReadOnly) &&
                  file.read(reinterpret_cast<char *>(bytes.data()), size) == size;
        file.close();

        // The two take turns, so that a slower spell of the machine hits both.
        double checkMs = 1e300;
        double memoryMs = 1e300;
        long peakKib = 0;
        for (int run = 0; run < RUNS; ++run) {
            resetPeak();
            const long before = statusKib("VmRSS:");
            QElapsedTimer clock;
            clock.start();
            FirmwareImage image(path);
            ok = ok && image.check() == FirmwareImage::Status::Valid;
            checkMs = std::min(checkMs, double(clock.nsecsElapsed()) / 1e6);
            peakKib = std::max(peakKib, statusKib("VmHWM:") - before);
            const std::uint32_t checked = image.computedHash();
            image.close();

            clock.start();
            const std::uint32_t hash = memoryHash(bytes);
            memoryMs = std::min(memoryMs, double(clock.nsecsElapsed()) / 1e6);
            ok = ok && hash == checked;
        }
        const double mb = double(size) / 1e6;
        std::printf("mib=%s check_ms=%.2f check_mbps=%.1f check_peak_kib=%ld memory_ms=%.2f "
                    "memory_mbps=%.1f ok=%d\n",
                    qPrintable(text), checkMs, mb / (checkMs / 1e3), peakKib, memoryMs,
                    mb / (memoryMs / 1e3), ok ? 1 : 0);
        std::fflush(stdout);
        QFile::remove(path);
    }
    return 0;
}
