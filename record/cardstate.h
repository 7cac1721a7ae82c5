#pragma once
// What the record keeps of a card at one moment: the fields whose change makes a new
// state. Made from a search's card; the card's user and password are not among them,
// so nothing secret that a card's reply carries ever reaches the record.

#include "foundcard.h"

#include <QString>
#include <QVector>

struct FieldChange {
    QString field; // "ip", "mask", "gateway", "dhcp", "protection", "firmware", "mac", ...
    QString before;
    QString after;

    bool operator==(const FieldChange &other) const {
        return field == other.field && before == other.before && after == other.after;
    }
};

struct CardState {
    QString key; // the card's identity in a site: "MAC%interface" (FoundCard::key)
    QString mac;
    QString serial;
    QString interfaceName;
    QString ip;
    QString mask;
    QString gateway;
    bool dhcp = false; // true: the card takes its address from DHCP
    bool protection = false;
    QString firmware;

    static CardState of(const FoundCard &card);
    // The state fields that differ, in a fixed order, with "on"/"off" for the flags.
    static QVector<FieldChange> changes(const CardState &before, const CardState &after);
    bool sameState(const CardState &other) const { return changes(*this, other).isEmpty(); }
    static QString flagText(bool on);
};
