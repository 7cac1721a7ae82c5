/*
 * Builds the JSON that scripts read from found cards and card settings. card flattens one record
 * with the warnings it is given, and cards first runs SiteCheck over the whole search and the host
 * networks so that each card's warnings take the other cards into account. settings gives only the
 * fields a plan sets. Addresses come out as the record's text forms, and dhcp is the inverse of
 * dhcpDisabled, so true means DHCP is on.
 */
#include "cardjson.h"

#include "sitecheck.h"

QJsonObject CardJson::card(const FoundCard &card, const QVector<SiteWarning> &warnings) {
    // The found card must carry a record; it is dereferenced here.
    const CardRecord &record = *card.record;
    return QJsonObject{
        {QStringLiteral("serial"), record.serialNumber()},
        {QStringLiteral("mac"), record.macText()},
        {QStringLiteral("ip"), record.ipText()},
        {QStringLiteral("mask"), record.maskText()},
        {QStringLiteral("gateway"), record.gatewayText()},
        {QStringLiteral("dhcp"), !record.dhcpDisabled()},
        {QStringLiteral("protected"), record.passwordProtected()},
        {QStringLiteral("firmware"), record.firmwareVersion()},
        {QStringLiteral("interface"), card.interfaceName},
        {QStringLiteral("warnings"), QJsonArray::fromStringList(warningNames(warnings))},
    };
}

QJsonArray CardJson::cards(const QVector<FoundCard> &cards, const HostNetworks &networks) {
    // The warnings are worked out once for all cards, then looked up per card by its key, so the
    // output keeps the order of the search.
    const SiteCheck site = SiteCheck::of(cards, networks);
    QJsonArray list;
    for (const FoundCard &found : cards)
        list << card(found, site.warningsOf(found.key()));
    return list;
}

QStringList CardJson::warningNames(const QVector<SiteWarning> &warnings) {
    QStringList names;
    for (const SiteWarning &warning : warnings)
        names << warning.name();
    return names;
}

// Unlike card, this has no serial, MAC, firmware or interface, and it adds the user.
QJsonObject CardJson::settings(const CardRecord &settings) {
    return QJsonObject{
        {QStringLiteral("dhcp"), !settings.dhcpDisabled()},
        {QStringLiteral("ip"), settings.ipText()},
        {QStringLiteral("mask"), settings.maskText()},
        {QStringLiteral("gateway"), settings.gatewayText()},
        {QStringLiteral("protected"), settings.passwordProtected()},
        {QStringLiteral("user"), settings.user()},
    };
}
