// The MAC recording entry: whatever is typed, the rule accepts exactly five characters
// that read as one base-16 number, and the MAC and serial derived from it are whole.

#include "serialmac.h"

#include <QString>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), int(size));
    const std::optional<int> value = SerialMac::entryValue(text);
    bool ok = false;
    const int reference = text.toInt(&ok, 16);
    if (value.has_value() != (ok && text.size() == SerialMac::ENTRY_LENGTH))
        std::abort();
    if (!value)
        return 0;
    if (*value != reference)
        std::abort();
    const MacAddress mac = SerialMac::derive(*value);
    if (mac[0] != 0x02 || mac[1] != 0x5A || mac[2] != 0xC3 || (mac[3] & 0x90) != 0x90)
        std::abort();
    const QByteArray serial = SerialMac::serialText(*value);
    if (serial.isEmpty() || serial.size() > 31 || serial.toInt() != *value)
        std::abort();
    return 0;
}
