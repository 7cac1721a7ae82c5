#include "cardframe.h"

#include <algorithm>
#include <cstdio>

namespace cardframe {

DeviceFrame build(const MacAddress &destination, const MacAddress &source,
                  const DeviceRecord &record) {
    DeviceFrame frame{};
    std::copy(destination.begin(), destination.end(), frame.begin() + DESTINATION);
    std::copy(source.begin(), source.end(), frame.begin() + SOURCE);
    frame[ETHERTYPE] = std::uint8_t(DEVICE_ETHERTYPE >> 8);
    frame[ETHERTYPE + 1] = std::uint8_t(DEVICE_ETHERTYPE & 0xFF);
    std::copy(record.begin(), record.end(), frame.begin() + DEVICE_HEADER_SIZE);
    return frame;
}

std::optional<DeviceRecord> read(const std::uint8_t *data, std::size_t length) {
    if (data == nullptr || length != std::size_t(DEVICE_FRAME_SIZE))
        return std::nullopt;
    DeviceRecord record{};
    std::copy_n(data + DEVICE_HEADER_SIZE, DEVICE_RECORD_SIZE, record.begin());
    return record;
}

MacAddress sourceOf(const DeviceFrame &frame) {
    MacAddress mac{};
    std::copy_n(frame.begin() + SOURCE, mac.size(), mac.begin());
    return mac;
}

std::uint8_t codeOf(const DeviceFrame &frame) {
    return frame[DEVICE_HEADER_SIZE + recordfield::COMMAND];
}

DeviceRecord recordOf(const DeviceFrame &frame) {
    DeviceRecord record{};
    std::copy_n(frame.begin() + DEVICE_HEADER_SIZE, record.size(), record.begin());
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
