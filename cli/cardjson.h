#pragma once
// Cards and settings as JSON values for scripts: addresses as text, flags as booleans.

#include "foundcard.h"
#include "hostnetworks.h"
#include "sitewarnings.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QVector>

class CardJson {
public:
    // serial, mac, ip, mask, gateway, dhcp, protected, firmware, interface, and warnings:
    // the names of the card's site warnings (address-conflict, computer-address,
    // no-address, outside-network), an empty list for none.
    static QJsonObject card(const FoundCard &card, const QVector<SiteWarning> &warnings);
    // Every card of one search so, its warnings worked out among them and with this
    // computer's networks.
    static QJsonArray cards(const QVector<FoundCard> &cards, const HostNetworks &networks);
    // The names of the warnings, in their order.
    static QStringList warningNames(const QVector<SiteWarning> &warnings);
    // dhcp, ip, mask, gateway, protected, user (never the password).
    static QJsonObject settings(const CardRecord &settings);
};
