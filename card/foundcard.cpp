#include "foundcard.h"

#include "cardframe.h"

QString FoundCard::key() const {
    return record ? keyOf(record->mac(), interfaceName) : QString();
}

QString FoundCard::keyOf(const MacAddress &mac, const QString &interfaceName) {
    return QString::fromStdString(cardframe::cardKey(mac, interfaceName.toStdString()));
}
