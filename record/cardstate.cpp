/*
 * Builds a CardState from a search's card and lists, field by field in a fixed order, how two
 * states differ; sameState counts two states as equal when that list is empty.
 */
#include "cardstate.h"

CardState CardState::of(const FoundCard &card) {
    CardState state;
    state.key = card.key();
    state.interfaceName = card.interfaceName;
    // A card with no record yet keeps only its key and interface name; every other field stays
    // empty or false.
    if (!card.record)
        return state;
    const CardRecord &record = *card.record;
    state.mac = record.macText();
    state.serial = record.serialNumber();
    state.ip = record.ipText();
    state.mask = record.maskText();
    state.gateway = record.gatewayText();
    state.dhcp = !record.dhcpDisabled();
    state.protection = record.passwordProtected();
    state.firmware = record.firmwareVersion();
    return state;
}

QString CardState::flagText(bool on) {
    return on ? QStringLiteral("on") : QStringLiteral("off");
}

QVector<FieldChange> CardState::changes(const CardState &before, const CardState &after) {
    QVector<FieldChange> changed;
    const auto compare = [&changed](const char *field, const QString &was, const QString &is) {
        if (was != is)
            changed.push_back({QString::fromLatin1(field), was, is});
    };
    compare("ip", before.ip, after.ip);
    compare("mask", before.mask, after.mask);
    compare("gateway", before.gateway, after.gateway);
    // Flags are compared as their "on"/"off" texts so each FieldChange carries strings, e.g. dhcp
    // going from false to true gives before "off", after "on".
    compare("dhcp", flagText(before.dhcp), flagText(after.dhcp));
    compare("protection", flagText(before.protection), flagText(after.protection));
    compare("firmware", before.firmware, after.firmware);
    compare("mac", before.mac, after.mac);
    compare("interface", before.interfaceName, after.interfaceName);
    return changed;
}
