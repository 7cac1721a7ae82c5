/*
 * Lays card records into 178-byte Ethernet frames and reads them back out by the offsets of
 * cardprotocol.h, and writes a MAC address as text and as the per-interface key that names a card.
 * read is the only length check on captured data. sourceOf, codeOf and recordOf index a
 * FrameBytes, whose fixed size already covers every offset they use.
 */
#include "cardframe.h"

#include <algorithm>
#include <cstdio>

namespace cardframe {

FrameBytes build(const MacAddress &destination, const MacAddress &source,
                 const RecordBytes &record) {
    FrameBytes frame{};
    std::copy(destination.begin(), destination.end(), frame.begin() + DESTINATION);
    std::copy(source.begin(), source.end(), frame.begin() + SOURCE);
    frame[ETHERTYPE] = std::uint8_t(CARD_ETHERTYPE >> 8);
    frame[ETHERTYPE + 1] = std::uint8_t(CARD_ETHERTYPE & 0xFF);
    std::copy(record.begin(), record.end(), frame.begin() + CARD_HEADER_SIZE);
    return frame;
}

std::optional<RecordBytes> read(const std::uint8_t *data, std::size_t length) {
    // Any other length, a padded capture included, is refused rather than cut, so the copy below
    // always reads 164 bytes that lie inside the buffer.
    if (data == nullptr || length != std::size_t(CARD_FRAME_SIZE))
        return std::nullopt;
    RecordBytes record{};
    std::copy_n(data + CARD_HEADER_SIZE, CARD_RECORD_SIZE, record.begin());
    return record;
}

MacAddress sourceOf(const FrameBytes &frame) {
    MacAddress mac{};
    std::copy_n(frame.begin() + SOURCE, mac.size(), mac.begin());
    return mac;
}

std::uint8_t codeOf(const FrameBytes &frame) {
    return frame[CARD_HEADER_SIZE + recordfield::COMMAND];
}

RecordBytes recordOf(const FrameBytes &frame) {
    RecordBytes record{};
    std::copy_n(frame.begin() + CARD_HEADER_SIZE, record.size(), record.begin());
    return record;
}

std::string macText(const MacAddress &mac) {
    char text[18];
    std::snprintf(text, sizeof text, "%02X:%02X:%02X:%02X:%02X:%02X", mac[0], mac[1], mac[2],
                  mac[3], mac[4], mac[5]);
    return text;
}

std::string cardKey(const MacAddress &mac, const std::string &interfaceName) {
    return macText(mac) + '%' + interfaceName;
}

} // namespace cardframe
