#pragma once
// A firmware image file as the cards take it: a 12-byte header (magic 5270, the FNV-1a
// hash of the payload, four reserved bytes; little-endian) followed by the payload.
// The image is checked and then handed out in pieces straight from the file, through
// fixed-size buffers, so memory does not grow with the image. The pieces are compared
// with what was checked, so that a file changed in between is noticed. Only a regular
// file of at most MAX_SIZE bytes is taken: a pipe or a device could block the reader or
// never end.

#include <QFile>
#include <QString>

#include <cstdint>

class FirmwareImage {
public:
    static constexpr std::uint32_t MAGIC = 5270;
    static constexpr int HEADER_SIZE = 12;
    static constexpr int PIECE_SIZE = 1024;
    static constexpr std::uint32_t FNV_OFFSET_BASIS = 2166136261u;
    static constexpr std::uint32_t FNV_PRIME = 16777619u;
    // The largest image taken, far above any card's flash.
    static constexpr qint64 MAX_SIZE = qint64(64) * 1024 * 1024;

    enum class Status {
        Valid,         // header and hash check out; the image is open at its start
        CannotOpen,    // the file cannot be opened for reading
        NotRegular,    // a folder, a pipe, a device or a socket: not opened for reading
        TooLarge,      // more than MAX_SIZE bytes
        InvalidHeader, // fewer than 12 bytes, or not the magic number
        InvalidHash,   // the payload's hash is not the one in the header
        ReadError,     // the file could not be read to its end
    };

    explicit FirmwareImage(const QString &fileName);
    ~FirmwareImage();
    FirmwareImage(const FirmwareImage &) = delete;
    FirmwareImage &operator=(const FirmwareImage &) = delete;

    // Opens the file (without waiting on a pipe), makes sure it is a regular file of at
    // most MAX_SIZE bytes, and checks the header, then the hash of bytes 12 to the end.
    // Anything but Valid leaves the file closed.
    Status check();

    // check(), then the whole image read into `bytes` and its header and hash checked
    // again there: the bytes handed back are the bytes that passed, whatever happens to
    // the file afterwards. Anything but Valid leaves `bytes` empty and the file closed.
    Status load(QByteArray &bytes);
    // The header and hash check of an image already in memory.
    static Status checkBytes(const QByteArray &bytes);

    // Valid only after check() said so.
    qint64 size() const { return m_size; }
    // After CannotOpen: the system's error number (0: none known).
    int openError() const { return m_openError; }
    std::uint32_t storedHash() const { return m_storedHash; }
    std::uint32_t computedHash() const { return m_computedHash; }

    // The next piece of the image, from offset 0: PIECE_SIZE bytes, the last piece the
    // rest (never more than was checked, even when the file has grown since). Returns
    // the count, 0 at the end, -1 on a read error or when the file has become shorter.
    qint64 readPiece(char *buffer);
    bool atEnd() const { return m_handedOut >= m_size; }
    // True when the pieces handed out so far are the whole image as it was checked;
    // false when the file changed after the check.
    bool handedOutAsChecked() const;
    void close();

    // FNV-1a, one byte at a time, continuing from `hash`.
    static std::uint32_t fnv1a(const char *data, qint64 size,
                               std::uint32_t hash = FNV_OFFSET_BASIS);

private:
    // A quick 64-bit digest of one piece, and of the pieces in order: much cheaper than
    // FNV-1a, so that comparing the pieces sent with the ones checked costs little.
    static std::uint64_t pieceDigest(const char *data, qint64 size);
    static std::uint64_t addPiece(std::uint64_t digest, std::uint64_t piece);
    // Reads until `size` bytes or the end of the file; -1 on a read error.
    qint64 readFully(char *data, qint64 size);
    // The file opened as a regular file of at most MAX_SIZE, or why not.
    Status openRegular();
    // The whole file read once: its header, FNV-1a hash, digest and size, or why not.
    Status readAndHash(std::uint32_t &hash, std::uint64_t &digest, qint64 &size);

    QFile m_file;
    qint64 m_size = 0;
    int m_openError = 0;
    qint64 m_handedOut = 0;
    std::uint32_t m_storedHash = 0;
    std::uint32_t m_computedHash = 0;
    std::uint64_t m_checkedDigest = 0;
    std::uint64_t m_handedOutDigest = 0;
};
