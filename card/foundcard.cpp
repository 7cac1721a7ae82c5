#include "foundcard.h"

#include "cardframe.h"

#include <algorithm>

QString FoundCard::key() const {
    return record ? keyOf(record->mac(), interfaceName) : QString();
}

QString FoundCard::keyOf(const MacAddress &mac, const QString &interfaceName) {
    // cardframe::cardKey's text, written straight into one string: every reply of a
    // large site makes one.
    constexpr char HEX[] = "0123456789ABCDEF";
    QString key(int(mac.size()) * 3 + interfaceName.size(), Qt::Uninitialized);
    QChar *out = key.data();
    for (std::size_t i = 0; i < mac.size(); ++i) {
        *out++ = QLatin1Char(HEX[mac[i] >> 4]);
        *out++ = QLatin1Char(HEX[mac[i] & 0x0F]);
        *out++ = QLatin1Char(i + 1 < mac.size() ? ':' : '%');
    }
    std::copy(interfaceName.constBegin(), interfaceName.constEnd(), out);
    return key;
}
