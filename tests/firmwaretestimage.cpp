/*
 * Builds image bytes for the tests. payload gives a seeded byte sequence, fnv1a hashes it, and
 * withHeader puts the magic, hash and reserved word in front; valid combines all three.
 */
#include "firmwaretestimage.h"

#include <QFile>

namespace {

void appendLittleEndian32(QByteArray &bytes, std::uint32_t value) {
    // The low byte comes first: 5270, which is 0x1496, is written as 96 14 00 00.
    for (int shift = 0; shift < 32; shift += 8)
        bytes.append(char((value >> shift) & 0xFF));
}

} // namespace

QByteArray FirmwareTestImage::payload(int size, std::uint32_t seed) {
    QByteArray bytes(size, Qt::Uninitialized);
    std::uint32_t state = seed;
    for (int i = 0; i < size; ++i) {
        // Each step is a linear congruential update modulo 2^32. The top byte is kept because the
        // low bits of such a sequence repeat with short periods.
        state = state * 1664525u + 1013904223u;
        bytes[i] = char(state >> 24);
    }
    return bytes;
}

std::uint32_t FirmwareTestImage::fnv1a(const QByteArray &bytes) {
    std::uint32_t hash = 0x811C9DC5u;
    for (char c : bytes)
        hash = (hash ^ std::uint8_t(c)) * 0x01000193u;
    return hash;
}

QByteArray FirmwareTestImage::withHeader(std::uint32_t magic, std::uint32_t hash,
                                         std::uint32_t reserved, const QByteArray &payload) {
    QByteArray bytes;
    appendLittleEndian32(bytes, magic);
    appendLittleEndian32(bytes, hash);
    appendLittleEndian32(bytes, reserved);
    return bytes + payload;
}

QByteArray FirmwareTestImage::valid(int size, std::uint32_t reserved, std::uint32_t seed) {
    // The header takes 12 of the size bytes, so the payload is size - 12 bytes long.
    const QByteArray body = payload(size - 12, seed);
    return withHeader(5270, fnv1a(body), reserved, body);
}

bool FirmwareTestImage::write(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}
