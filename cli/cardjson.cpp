#include "cardjson.h"

QJsonObject CardJson::card(const FoundCard &card) {
    const upsdevice &device = *card.device;
    return QJsonObject{
        {QStringLiteral("serial"), device.serialNumber()},
        {QStringLiteral("mac"), device.macText()},
        {QStringLiteral("ip"), device.ipText()},
        {QStringLiteral("mask"), device.maskText()},
        {QStringLiteral("gateway"), device.gatewayText()},
        {QStringLiteral("dhcp"), !device.dhcpDisabled()},
        {QStringLiteral("protected"), device.passwordProtected()},
        {QStringLiteral("firmware"), device.firmwareVersion()},
        {QStringLiteral("interface"), card.interfaceName},
    };
}

QJsonObject CardJson::settings(const upsdevice &settings) {
    return QJsonObject{
        {QStringLiteral("dhcp"), !settings.dhcpDisabled()},
        {QStringLiteral("ip"), settings.ipText()},
        {QStringLiteral("mask"), settings.maskText()},
        {QStringLiteral("gateway"), settings.gatewayText()},
        {QStringLiteral("protected"), settings.passwordProtected()},
        {QStringLiteral("user"), settings.user()},
    };
}
