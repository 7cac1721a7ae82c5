// Firmware upload throughput: the program's upload (FirmwareUpload, the class the
// maintenance window drives) sends an image to a simulated card that answers every
// piece at once, and a minimal client with plain blocking sockets does the same
// piece-and-answer exchange with the same card, in turns.
//
//   bench_firmware_upload SIMULATOR [size-bytes] [rounds]
//
// Talks to 127.0.0.1:5270 only: run it in a network namespace of its own (the script
// bench/firmware_bench.sh runs it through tools/segment.sh). Prints one line per run:
//   client=upload|reference round=N bytes=B press_ms=T exchange_bytes=E exchange_ms=X ok=1|0
// press_ms runs from the start (for the upload: its start, so image check and
// connection included) to the answer of the last piece. exchange_ms covers the same
// stretch of the exchange for both clients: from the answer of the piece that takes the
// progress to 1 % to the answer of the last piece, E bytes.

#include "firmwareimage.h"
#include "firmwareupload.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHostAddress>
#include <QLoggingCategory>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>

namespace {

constexpr qint64 PIECE = FirmwareImage::PIECE_SIZE;

struct Run {
    bool ok = false;
    double pressMs = 0;
    double exchangeMs = 0;
};

QByteArray makeImage(qint64 size) {
    QByteArray image(int(size), Qt::Uninitialized);
    std::uint32_t state = 12345;
    for (qint64 i = 12; i < size; ++i) {
        state = state * 1664525u + 1013904223u;
        image[int(i)] = char(state >> 24);
    }
    const std::uint32_t hash = FirmwareImage::fnv1a(image.constData() + 12, size - 12);
    const std::uint32_t header[3] = {FirmwareImage::MAGIC, hash, 0};
    for (int i = 0; i < 12; ++i)
        image[i] = char(header[i / 4] >> (8 * (i % 4)));
    return image;
}

// The piece whose answer takes the progress to 1 %.
qint64 firstPercentPiece(qint64 size) {
    qint64 piece = 1;
    while (std::min(piece * PIECE, size) * 100 / size < 1)
        ++piece;
    return piece;
}

double msSince(const QElapsedTimer &clock) {
    return double(clock.nsecsElapsed()) / 1e6;
}

// The reference: read a piece from the file, send it whole, wait for one byte.
Run referenceUpload(const QString &path, qint64 size) {
    Run run;
    QElapsedTimer clock;
    clock.start();
    const qint64 markPiece = firstPercentPiece(size);
    double markMs = 0;
    const int file = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    const int sock = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(FirmwareUpload::PORT);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = file >= 0 && sock >= 0 &&
              ::connect(sock, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    char buffer[PIECE];
    for (qint64 piece = 1; ok; ++piece) {
        const ssize_t n = ::read(file, buffer, sizeof buffer);
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        for (ssize_t sent = 0; ok && sent < n;) {
            const ssize_t m = ::send(sock, buffer + sent, std::size_t(n - sent), MSG_NOSIGNAL);
            ok = m > 0;
            sent += m;
        }
        char answer = 0;
        ok = ok && ::recv(sock, &answer, 1, 0) == 1 && answer != 1;
        if (piece == markPiece)
            markMs = msSince(clock);
    }
    run.pressMs = msSince(clock);
    run.exchangeMs = run.pressMs - markMs;
    run.ok = ok;
    if (sock >= 0)
        ::close(sock);
    if (file >= 0)
        ::close(file);
    return run;
}

// Runs the program's upload to its end. Its progress reaches 1 % and 100 % as the
// answers of those pieces come in (reported through this thread's event loop).
Run classUpload(const QString &path) {
    Run run;
    QElapsedTimer clock;
    double markMs = 0;
    FirmwareUpload upload;
    QEventLoop loop;
    QObject::connect(&upload, &FirmwareUpload::progress, &loop, [&](int percent) {
        if (percent == 1)
            markMs = msSince(clock);
        if (percent == 100)
            run.pressMs = msSince(clock);
    });
    QObject::connect(&upload, &FirmwareUpload::finished, &loop,
                     [&](FirmwareUpload::Outcome outcome) {
                         run.ok = outcome == FirmwareUpload::Outcome::Done;
                         loop.quit();
                     });
    clock.start();
    if (!upload.start(path, QHostAddress(QHostAddress::LocalHost)))
        return run;
    loop.exec();
    run.exchangeMs = run.pressMs - markMs;
    return run;
}

void print(const char *client, int round, qint64 size, const Run &run) {
    std::printf(
        "client=%s round=%d bytes=%lld press_ms=%.3f exchange_bytes=%lld exchange_ms=%.3f ok=%d\n",
        client, round, size, run.pressMs, size - firstPercentPiece(size) * PIECE, run.exchangeMs,
        run.ok ? 1 : 0);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: bench_firmware_upload SIMULATOR [size-bytes] [rounds]\n");
        return 2;
    }
    const qint64 size = args.size() > 2 ? args[2].toLongLong() : 4 * 1024 * 1024;
    const int rounds = args.size() > 3 ? args[3].toInt() : 5;
    if (size < 200 * PIECE || size > (qint64(1) << 30)) {
        std::fprintf(stderr, "the size must be 200 KiB to 1 GiB\n");
        return 2;
    }

    QTemporaryDir dir;
    const QString imagePath = dir.filePath(QStringLiteral("image.bin"));
    const QString storePath = dir.filePath(QStringLiteral("received.bin"));
    const QString outputPath = dir.filePath(QStringLiteral("card.out"));
    const QByteArray image = makeImage(size);
    QFile imageFile(imagePath);
    if (!imageFile.open(QIODevice::WriteOnly) || imageFile.write(image) != image.size())
        return 2;
    imageFile.close();

    // The card's output goes to a file: a pipe could fill while nobody reads it.
    QProcess card;
    card.setProcessChannelMode(QProcess::MergedChannels);
    card.setStandardOutputFile(outputPath);
    card.start(args[1], {QStringLiteral("--firmware-listen"), QStringLiteral("127.0.0.1"),
                         QStringLiteral("--firmware-store"), storePath});
    bool ready = false;
    for (int i = 0; i < 200 && !ready; ++i) {
        QFile output(outputPath);
        ready = output.open(QIODevice::ReadOnly) && output.readAll().contains("\nready");
        if (!ready)
            QThread::msleep(25);
    }
    if (!ready) {
        std::fprintf(stderr, "the simulated card did not start\n");
        return 2;
    }

    for (int round = 1; round <= rounds; ++round) {
        print("reference", round, size, referenceUpload(imagePath, size));
        QThread::msleep(50);
        Run run = classUpload(imagePath);
        QFile received(storePath);
        run.ok = run.ok && received.open(QIODevice::ReadOnly) && received.readAll() == image;
        print("upload", round, size, run);
        QThread::msleep(50);
    }
    card.terminate();
    card.waitForFinished(3000);
    return 0;
}
