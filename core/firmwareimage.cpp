#include "firmwareimage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace {

// The check reads the file in blocks of this size, a whole number of pieces, so that
// it sees the same pieces as the transfer.
constexpr qint64 CHECK_BLOCK_SIZE = 64 * FirmwareImage::PIECE_SIZE;
constexpr std::uint64_t DIGEST_SEED = 0x9E3779B97F4A7C15ull;

std::uint32_t readLittleEndian32(const char *data) {
    const auto *bytes = reinterpret_cast<const unsigned char *>(data);
    return std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 | std::uint32_t(bytes[2]) << 16 |
           std::uint32_t(bytes[3]) << 24;
}

} // namespace

FirmwareImage::FirmwareImage(const QString &fileName) : m_file(fileName) {}

FirmwareImage::~FirmwareImage() = default;

std::uint32_t FirmwareImage::fnv1a(const char *data, qint64 size, std::uint32_t hash) {
    const auto *bytes = reinterpret_cast<const unsigned char *>(data);
    for (qint64 i = 0; i < size; ++i) {
        hash ^= bytes[i];
        hash *= FNV_PRIME;
    }
    return hash;
}

namespace {

// The digest of one piece, and with `Hash` also FNV-1a over all its bytes, continuing
// `hash`. In one pass the two are nearly as cheap as FNV-1a alone: its chain of
// dependent steps leaves room for the digest's.
template <bool Hash> std::uint64_t digestPiece(const char *data, qint64 size, std::uint32_t &hash) {
    const auto *bytes = reinterpret_cast<const unsigned char *>(data);
    std::uint64_t digest = DIGEST_SEED ^ std::uint64_t(size);
    std::uint32_t h = hash;
    static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "the words are taken apart in file order");
    qint64 i = 0;
    for (; i + 8 <= size; i += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, data + i, sizeof word);
        digest = (digest ^ word) * 0xFF51AFD7ED558CCDull;
        digest ^= digest >> 29;
        if constexpr (Hash) {
            // Byte by byte in file order, as FNV-1a is defined (little-endian words).
            h = (h ^ std::uint32_t(word & 0xFF)) * FirmwareImage::FNV_PRIME;
            h = (h ^ std::uint32_t((word >> 8) & 0xFF)) * FirmwareImage::FNV_PRIME;
            h = (h ^ std::uint32_t((word >> 16) & 0xFF)) * FirmwareImage::FNV_PRIME;
            h = (h ^ std::uint32_t((word >> 24) & 0xFF)) * FirmwareImage::FNV_PRIME;
            h = (h ^ std::uint32_t((word >> 32) & 0xFF)) * FirmwareImage::FNV_PRIME;
            h = (h ^ std::uint32_t((word >> 40) & 0xFF)) * FirmwareImage::FNV_PRIME;
            h = (h ^ std::uint32_t((word >> 48) & 0xFF)) * FirmwareImage::FNV_PRIME;
            h = (h ^ std::uint32_t(word >> 56)) * FirmwareImage::FNV_PRIME;
        }
    }
    for (; i < size; ++i) {
        digest = (digest ^ bytes[i]) * 0xC4CEB9FE1A85EC53ull;
        if constexpr (Hash)
            h = (h ^ bytes[i]) * FirmwareImage::FNV_PRIME;
    }
    hash = h;
    return digest;
}

} // namespace

std::uint64_t FirmwareImage::pieceDigest(const char *data, qint64 size) {
    std::uint32_t unused = 0;
    return digestPiece<false>(data, size, unused);
}

std::uint64_t FirmwareImage::addPiece(std::uint64_t digest, std::uint64_t piece) {
    return (digest ^ piece) * 0x100000001B3ull;
}

qint64 FirmwareImage::readFully(char *data, qint64 size) {
    qint64 done = 0;
    while (done < size) {
        const qint64 n = m_file.read(data + done, size - done);
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        done += n;
    }
    return done;
}

FirmwareImage::Status FirmwareImage::openRegular() {
    // Opened without blocking (a pipe with no writer would hold open() forever) and
    // judged by what was opened, not by the name, so that nothing is swapped in between.
    const int fd = ::open(QFile::encodeName(m_file.fileName()).constData(),
                          O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        m_openError = errno;
        return Status::CannotOpen;
    }
    struct stat info {};
    Status status = Status::Valid;
    if (::fstat(fd, &info) != 0)
        status = Status::CannotOpen;
    else if (!S_ISREG(info.st_mode))
        status = Status::NotRegular;
    else if (info.st_size > MAX_SIZE)
        status = Status::TooLarge;
    if (status != Status::Valid) {
        ::close(fd);
        return status;
    }
    // A regular file never blocks; the flag is cleared all the same.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (!m_file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return Status::CannotOpen;
    }
    return Status::Valid;
}

FirmwareImage::Status FirmwareImage::readAndHash(std::uint32_t &hash, std::uint64_t &digest,
                                                 qint64 &size) {
    std::vector<char> block(CHECK_BLOCK_SIZE);
    for (;;) {
        const qint64 n = readFully(block.data(), CHECK_BLOCK_SIZE);
        if (n < 0)
            return Status::ReadError;
        qint64 at = 0;
        if (size == 0) {
            // The header comes first: a wrong one ends the check before any hashing.
            if (n < HEADER_SIZE || readLittleEndian32(block.data()) != MAGIC)
                return Status::InvalidHeader;
            m_storedHash = readLittleEndian32(block.data() + 4);
            // The first piece holds the header, which the hash leaves out.
            const qint64 first = std::min<qint64>(PIECE_SIZE, n);
            hash = fnv1a(block.data() + HEADER_SIZE, first - HEADER_SIZE, hash);
            digest = addPiece(digest, pieceDigest(block.data(), first));
            at = first;
        }
        for (; at < n; at += PIECE_SIZE) {
            const qint64 piece = std::min<qint64>(PIECE_SIZE, n - at);
            digest = addPiece(digest, digestPiece<true>(block.data() + at, piece, hash));
        }
        size += n;
        if (size > MAX_SIZE) // it grew while being read
            return Status::TooLarge;
        if (n < CHECK_BLOCK_SIZE)
            return Status::Valid;
    }
}

FirmwareImage::Status FirmwareImage::check() {
    m_size = 0;
    m_handedOut = 0;
    if (const Status opened = openRegular(); opened != Status::Valid)
        return opened;
    std::uint32_t hash = FNV_OFFSET_BASIS;
    std::uint64_t digest = DIGEST_SEED;
    qint64 size = 0;
    Status status = readAndHash(hash, digest, size);
    m_computedHash = hash;
    if (status == Status::Valid && m_computedHash != m_storedHash)
        status = Status::InvalidHash;
    if (status == Status::Valid && !m_file.seek(0))
        status = Status::ReadError;
    if (status != Status::Valid) {
        close();
        return status;
    }
    m_size = size;
    m_checkedDigest = digest;
    m_handedOutDigest = DIGEST_SEED;
    return Status::Valid;
}

FirmwareImage::Status FirmwareImage::checkBytes(const QByteArray &bytes) {
    if (bytes.size() < HEADER_SIZE || readLittleEndian32(bytes.constData()) != MAGIC)
        return Status::InvalidHeader;
    if (bytes.size() > MAX_SIZE)
        return Status::TooLarge;
    const std::uint32_t stored = readLittleEndian32(bytes.constData() + 4);
    if (fnv1a(bytes.constData() + HEADER_SIZE, bytes.size() - HEADER_SIZE) != stored)
        return Status::InvalidHash;
    return Status::Valid;
}

FirmwareImage::Status FirmwareImage::load(QByteArray &bytes) {
    bytes.clear();
    Status status = check();
    if (status != Status::Valid)
        return status;
    QByteArray image(int(m_size), Qt::Uninitialized);
    for (qint64 at = 0; status == Status::Valid && !atEnd();) {
        const qint64 n = readPiece(image.data() + at);
        if (n <= 0)
            status = Status::ReadError; // cut short since the check
        at += n;
    }
    close();
    // Checked where it will be sent from: a file changed between the two reads fails here.
    if (status == Status::Valid)
        status = checkBytes(image);
    if (status == Status::Valid)
        bytes = image;
    return status;
}

qint64 FirmwareImage::readPiece(char *buffer) {
    if (!m_file.isOpen())
        return -1;
    const qint64 wanted = std::min<qint64>(PIECE_SIZE, m_size - m_handedOut);
    if (wanted <= 0)
        return 0;
    const qint64 n = readFully(buffer, wanted);
    if (n != wanted)
        return -1; // a read error, or the file is shorter than it was when checked
    m_handedOutDigest = addPiece(m_handedOutDigest, pieceDigest(buffer, n));
    m_handedOut += n;
    return n;
}

bool FirmwareImage::handedOutAsChecked() const {
    return m_handedOut == m_size && m_handedOutDigest == m_checkedDigest;
}

void FirmwareImage::close() {
    m_file.close();
}
