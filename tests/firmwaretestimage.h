#pragma once
// Firmware image files for the tests: the 12-byte header (magic, FNV-1a hash of the
// payload, reserved word; little-endian) and a payload of reproducible bytes.

#include <QByteArray>
#include <QString>

#include <cstdint>

class FirmwareTestImage {
public:
    // `size` bytes in all (at least 12): a valid header and a payload made from `seed`.
    static QByteArray valid(int size, std::uint32_t reserved = 0, std::uint32_t seed = 1);
    // A header with the given fields in front of `payload`, whatever they are.
    static QByteArray withHeader(std::uint32_t magic, std::uint32_t hash, std::uint32_t reserved,
                                 const QByteArray &payload);
    // Reproducible bytes that are not all alike (a small linear congruential sequence).
    static QByteArray payload(int size, std::uint32_t seed = 1);
    // FNV-1a over the bytes, written out here independently of the program's own.
    static std::uint32_t fnv1a(const QByteArray &bytes);
    // Writes the bytes to a file; false when it cannot.
    static bool write(const QString &path, const QByteArray &bytes);
};
