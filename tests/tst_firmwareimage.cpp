// The firmware image file: header and hash checks, and the pieces it hands out.

#include "firmwareimage.h"
#include "firmwaretestimage.h"

#include <QtTest>

#include <QTemporaryDir>

#include <sys/stat.h>

namespace {

// Turns each int into one byte, so header bytes and high bytes such as 0xFF can be written as
// numbers; values above 127 keep their bit pattern in the char.
QByteArray bytes(std::initializer_list<int> values) {
    QByteArray out;
    for (int value : values)
        out.append(char(value));
    return out;
}

// Every piece the image hands out.
QList<QByteArray> pieces(FirmwareImage &image) {
    QList<QByteArray> out;
    // One buffer of PIECE_SIZE serves every call; only the first n bytes belong to the piece just
    // read, hence left(n).
    QByteArray buffer(FirmwareImage::PIECE_SIZE, Qt::Uninitialized);
    while (!image.atEnd()) {
        const qint64 n = image.readPiece(buffer.data());
        // Stops on 0 as well as -1, so an image that neither reaches atEnd nor hands out bytes
        // cannot loop forever; a failed read just shortens the list.
        if (n <= 0)
            break;
        out << buffer.left(int(n));
    }
    return out;
}

// The hash word of a header, bytes 4 to 7, least significant first.
quint32 headerHash(const QByteArray &image) {
    quint32 hash = 0;
    // Walks from byte 7 down to byte 4, shifting the value so far up by 8 each step; with C5 9D 1C
    // 81 in bytes 4 to 7 the result is 0x811C9DC5.
    for (int i = 7; i >= 4; --i)
        hash = hash << 8 | quint8(image.at(i));
    return hash;
}

} // namespace

class tst_firmwareimage : public QObject {
    Q_OBJECT

private slots:
    void fnv1a_data();
    void fnv1a();
    void check_data();
    void check();
    void cannotOpen_data();
    void cannotOpen();
    void piecesRebuildTheFile_data();
    void piecesRebuildTheFile();
    void changeAfterCheck_data();
    void changeAfterCheck();

private:
    // One temporary folder serves every test function; writeImage reuses the same name, so each
    // row overwrites the previous image.
    QTemporaryDir m_dir;
    QString writeImage(const QByteArray &image);
};

QString tst_firmwareimage::writeImage(const QByteArray &image) {
    const QString path = m_dir.filePath(QStringLiteral("image.bin"));
    // The path is returned even when writing fails, so the row goes on and fails on the status the
    // image gets.
    if (!FirmwareTestImage::write(path, image))
        qWarning("cannot write %s", qPrintable(path));
    return path;
}

void tst_firmwareimage::fnv1a_data() {
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<quint32>("hash");
    QTest::newRow("nothing") << QByteArray() << quint32(0x811C9DC5);
    QTest::newRow("a") << QByteArray("a") << quint32(0xE40C292C);
    QTest::newRow("foobar") << QByteArray("foobar") << quint32(0xBF9CF968);
    // Read as signed bytes, these two would give 0x53793E4A.
    QTest::newRow("high bytes are unsigned") << bytes({0xFF, 0x80}) << quint32(0xEE1EEA4A);
}

void tst_firmwareimage::fnv1a() {
    QFETCH(QByteArray, data);
    QFETCH(quint32, hash);
    QCOMPARE(FirmwareImage::fnv1a(data.constData(), data.size()), hash);
    // Continuing from a partial hash gives the hash of the whole.
    const int half = data.size() / 2;
    QCOMPARE(FirmwareImage::fnv1a(data.constData() + half, data.size() - half,
                                  FirmwareImage::fnv1a(data.constData(), half)),
             hash);
}

void tst_firmwareimage::check_data() {
    QTest::addColumn<QByteArray>("image");
    QTest::addColumn<int>("status");

    using S = FirmwareImage::Status;
    // 200000 bytes span many pieces, so flipping only the last byte below shows that the hash
    // covers the payload to its very end.
    const QByteArray big = FirmwareTestImage::valid(200000);
    QByteArray bigChangedAtEnd = big;
    bigChangedAtEnd[bigChangedAtEnd.size() - 1] =
        char(bigChangedAtEnd.at(bigChangedAtEnd.size() - 1) ^ 0x01);

    // 0x96 0x14 matches the magic value 5270 that the withHeader rows use, and bytes 4 to 7 hold
    // 0x811C9DC5, the "nothing" hash. Nothing follows the 12 bytes.
    QTest::newRow("12 bytes, hash of no payload")
        << bytes({0x96, 0x14, 0, 0, 0xC5, 0x9D, 0x1C, 0x81, 0, 0, 0, 0}) << int(S::Valid);
    QTest::newRow("1025 bytes") << FirmwareTestImage::valid(1025) << int(S::Valid);
    QTest::newRow("payload over several read blocks") << big << int(S::Valid);
    QTest::newRow("reserved bytes are not examined")
        << FirmwareTestImage::valid(3000, 0xDEADBEEF) << int(S::Valid);
    QTest::newRow("wrong first magic byte, wrong hash too")
        << FirmwareTestImage::withHeader(0x1495, 0, 0, QByteArray("payload"))
        << int(S::InvalidHeader);
    // Gives the magic as 0x96140000, so its bytes land in the other order. The header is refused
    // even though the hash of "x" is right.
    QTest::newRow("magic in the wrong byte order")
        << FirmwareTestImage::withHeader(0x96140000, FirmwareTestImage::fnv1a("x"), 0, "x")
        << int(S::InvalidHeader);
    // One byte short of a full header counts as a header problem, not a hash problem.
    QTest::newRow("11 bytes") << FirmwareTestImage::valid(12).left(11) << int(S::InvalidHeader);
    QTest::newRow("empty file") << QByteArray() << int(S::InvalidHeader);
    QTest::newRow("wrong hash") << FirmwareTestImage::withHeader(5270, 0x12345678, 0,
                                                                 FirmwareTestImage::payload(100))
                                << int(S::InvalidHash);
    QTest::newRow("last byte of a long payload changed") << bigChangedAtEnd << int(S::InvalidHash);
    // The stored hash covers 8 zero bytes plus the payload, so it is refused: only the bytes from
    // offset 12 on are hashed.
    QTest::newRow("hash of the header included is wrong")
        << FirmwareTestImage::withHeader(5270, FirmwareTestImage::fnv1a(QByteArray(8, 0) + "abc"),
                                         0, "abc")
        << int(S::InvalidHash);
}

void tst_firmwareimage::check() {
    QFETCH(QByteArray, image);
    QFETCH(int, status);

    FirmwareImage firmware(writeImage(image));
    QCOMPARE(int(firmware.check()), status);
    if (status == int(FirmwareImage::Status::Valid)) {
        QCOMPARE(firmware.size(), qint64(image.size()));
        // mid(12) drops the 12-byte header, which matches what check() hashes.
        QCOMPARE(firmware.computedHash(), FirmwareTestImage::fnv1a(image.mid(12)));
        QCOMPARE(firmware.storedHash(), firmware.computedHash());
    } else {
        char buffer[FirmwareImage::PIECE_SIZE];
        QCOMPARE(firmware.readPiece(buffer), qint64(-1)); // closed: nothing to hand out
    }
    if (status == int(FirmwareImage::Status::InvalidHash)) {
        // Both hashes stay readable for the diagnostic line: the header's word and the
        // hash of every payload byte, so a change in the last byte is seen.
        QCOMPARE(firmware.storedHash(), headerHash(image));
        QCOMPARE(firmware.computedHash(), FirmwareTestImage::fnv1a(image.mid(12)));
    }
}

void tst_firmwareimage::cannotOpen_data() {
    QTest::addColumn<QString>("name"); // within the test's folder; empty: the folder itself
    QTest::addColumn<QString>("kind"); // what is made there: none, fifo, sparse
    QTest::addColumn<qint64>("size");  // sparse: its size (a valid header first)
    QTest::addColumn<int>("status");

    using S = FirmwareImage::Status;
    QTest::newRow("missing file") << "no such file.bin"
                                  << "none" << qint64(0) << int(S::CannotOpen);
    QTest::newRow("a folder") << ""
                              << "none" << qint64(0) << int(S::NotRegular);
    // Opening a pipe that has no writer for reading would wait forever.
    QTest::newRow("a pipe with no writer") << "fifo.bin"
                                           << "fifo" << qint64(0) << int(S::NotRegular);
    QTest::newRow("a device") << "/dev/zero"
                              << "none" << qint64(0) << int(S::NotRegular);
    // The file gets a valid 12-byte header before it is stretched, so only its size, MAX_SIZE + 1,
    // can make it fail.
    QTest::newRow("one byte over the bound")
        << "big.bin"
        << "sparse" << FirmwareImage::MAX_SIZE + 1 << int(S::TooLarge);
}

void tst_firmwareimage::cannotOpen() {
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(qint64, size);
    QFETCH(int, status);
    // A name starting with '/' is used as it stands (the device row). An empty name stands for the
    // test folder itself. Any other name is placed inside that folder.
    const QString path = name.startsWith(QLatin1Char('/')) ? name
                         : name.isEmpty()                  ? m_dir.path()
                                                           : m_dir.filePath(name);
    if (kind == QLatin1String("fifo")) {
        // mkfifo fails on a path that already exists, so any leftover file of that name is removed
        // first.
        QFile::remove(path);
        QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
    } else if (kind == QLatin1String("sparse")) {
        QVERIFY(FirmwareTestImage::write(path, FirmwareTestImage::valid(12)));
        QFile file(path);
        QVERIFY(file.resize(size)); // a hole: no disk used
    }
    FirmwareImage firmware(path);
    QCOMPARE(int(firmware.check()), status);
    char buffer[FirmwareImage::PIECE_SIZE];
    QCOMPARE(firmware.readPiece(buffer), qint64(-1));
    // Only files this function made are removed; the missing file, the folder and the device are
    // left alone.
    if (kind != QLatin1String("none"))
        QFile::remove(path);
}

void tst_firmwareimage::piecesRebuildTheFile_data() {
    QTest::addColumn<int>("size");
    QTest::addColumn<QList<int>>("sizes");
    QTest::newRow("12 bytes: one piece") << 12 << QList<int>{12};
    QTest::newRow("1025 bytes: 1024 and 1") << 1025 << QList<int>{1024, 1};
    QTest::newRow("2048 bytes: no empty piece") << 2048 << QList<int>{1024, 1024};
    // 3000 bytes give two full pieces of 1024, then 3000 - 2048 = 952.
    QTest::newRow("3000 bytes") << 3000 << QList<int>{1024, 1024, 952};
}

void tst_firmwareimage::piecesRebuildTheFile() {
    QFETCH(int, size);
    QFETCH(QList<int>, sizes);

    const QByteArray image = FirmwareTestImage::valid(size, 0x01020304, quint32(size));
    FirmwareImage firmware(writeImage(image));
    QCOMPARE(firmware.check(), FirmwareImage::Status::Valid);
    // Checking alone does not count as handing out; the flag turns true only once every checked
    // byte has gone out.
    QVERIFY(!firmware.handedOutAsChecked());
    const QList<QByteArray> handedOut = pieces(firmware);
    QList<int> handedSizes;
    for (const QByteArray &piece : handedOut)
        handedSizes << piece.size();
    QCOMPARE(handedSizes, sizes);
    QCOMPARE(handedOut.join(), image);
    QVERIFY(firmware.atEnd());
    QVERIFY(firmware.handedOutAsChecked());
    char buffer[FirmwareImage::PIECE_SIZE];
    // After the end readPiece gives 0, while a closed or refused image gives -1 (see check), so a
    // caller can tell the two apart.
    QCOMPARE(firmware.readPiece(buffer), qint64(0));
}

void tst_firmwareimage::changeAfterCheck_data() {
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("at");
    QTest::addColumn<bool>("readFails");
    QTest::addColumn<int>("handedOut");

    QTest::newRow("payload byte changed") << 3000 << "flip" << 2500 << false << 3000;
    QTest::newRow("header byte changed") << 3000 << "flip" << 9 << false << 3000;
    QTest::newRow("payload byte changed far into a long image")
        << 200000 << "flip" << 150001 << false << 200000;
    // Cutting the file at 2500 leaves two full pieces (2048 bytes) to hand out. The third piece
    // would need 952 bytes but only 452 remain, and the read fails.
    QTest::newRow("file cut short") << 3000 << "truncate" << 2500 << true << 2048;
    // Bytes written at offset 3000 lie past the checked size, so only the 3000 checked bytes are
    // handed out, and they still match.
    QTest::newRow("file grown: only the checked bytes go")
        << 3000 << "append" << 3000 << false << 3000;
}

void tst_firmwareimage::changeAfterCheck() {
    QFETCH(int, size);
    QFETCH(QString, change);
    QFETCH(int, at);
    QFETCH(bool, readFails);
    QFETCH(int, handedOut);

    const QByteArray image = FirmwareTestImage::valid(size);
    const QString path = writeImage(image);
    FirmwareImage firmware(path);
    QCOMPARE(firmware.check(), FirmwareImage::Status::Valid);

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    if (change == QLatin1String("flip")) {
        file.seek(at);
        // XOR with 0xFF changes every bit of the chosen byte, so the new byte always differs from
        // the old one.
        file.write(QByteArray(1, char(image.at(at) ^ 0xFF)));
    } else if (change == QLatin1String("truncate")) {
        file.resize(at);
    } else {
        file.seek(at);
        file.write(QByteArray(100, 'x'));
    }
    file.close();

    QByteArray buffer(FirmwareImage::PIECE_SIZE, Qt::Uninitialized);
    qint64 total = 0;
    bool failed = false;
    // A negative result ends the loop at once, so total holds only the bytes handed out before the
    // failure.
    while (!firmware.atEnd()) {
        const qint64 n = firmware.readPiece(buffer.data());
        if (n < 0) {
            failed = true;
            break;
        }
        total += n;
    }
    QCOMPARE(failed, readFails);
    QCOMPARE(total, qint64(handedOut));
    // Only the append row hands out exactly what was checked; a flipped byte differs from it and a
    // cut file fails midway.
    QCOMPARE(firmware.handedOutAsChecked(), change == QLatin1String("append"));
}

QTEST_GUILESS_MAIN(tst_firmwareimage)
#include "tst_firmwareimage.moc"
