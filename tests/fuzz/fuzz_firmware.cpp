// A firmware image file from anyone: the header and hash check must give the verdict
// that the image's bytes call for, and hand out exactly the checked bytes.

#include "firmwareimage.h"

#include <QDir>
#include <QFile>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

std::uint32_t readLe32(const std::uint8_t *p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

std::uint32_t referenceFnv1a(const std::uint8_t *data, std::size_t size) {
    std::uint32_t hash = 2166136261u;
    for (std::size_t i = 0; i < size; ++i) {
        hash ^= data[i];
        hash *= 16777619u;
    }
    return hash;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    // There is one file per process, named by its id, so parallel fuzzing processes do not share
    // it; each input overwrites it.
    static const QString path =
        QDir::temp().filePath(QStringLiteral("fuzz_firmware_%1.bin").arg(::getpid()));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        file.write(reinterpret_cast<const char *>(data), qint64(size));
    }

    FirmwareImage::Status expected = FirmwareImage::Status::Valid;
    // The verdict is worked out here. An input that is too short or has the wrong magic is a
    // header fault, which is checked before the hash; the hash covers everything after the 12-byte
    // header.
    if (size < 12 || readLe32(data) != 5270)
        expected = FirmwareImage::Status::InvalidHeader;
    else if (readLe32(data + 4) != referenceFnv1a(data + 12, size - 12))
        expected = FirmwareImage::Status::InvalidHash;

    FirmwareImage image(path);
    const FirmwareImage::Status status = image.check();
    if (status != expected)
        std::abort();
    if (status == FirmwareImage::Status::Valid) {
        std::vector<char> sent;
        std::vector<char> piece(FirmwareImage::PIECE_SIZE);
        qint64 n = 0;
        // Pieces are read until a read returns 0; a negative count is a read failure and makes the
        // check below fail.
        while ((n = image.readPiece(piece.data())) > 0)
            sent.insert(sent.end(), piece.begin(), piece.begin() + n);
        // A valid image must be handed out whole and byte for byte as the file, header included.
        if (n < 0 || sent.size() != size || std::memcmp(sent.data(), data, size) != 0 ||
            !image.handedOutAsChecked())
            std::abort();
    }
    return 0;
}
