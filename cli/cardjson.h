#pragma once
// Cards and settings as JSON values for scripts: addresses as text, flags as booleans.

#include "cardlink.h"

#include <QJsonObject>

class CardJson {
public:
    // serial, mac, ip, mask, gateway, dhcp, protected, firmware, interface.
    static QJsonObject card(const FoundCard &card);
    // dhcp, ip, mask, gateway, protected, user (never the password).
    static QJsonObject settings(const upsdevice &settings);
};
