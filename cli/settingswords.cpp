/*
 * Turns a SettingsProblem into a refusal worded for the command line, and names settings in the
 * user's language. refusal() answers the simple kinds itself and hands the address and credential
 * kinds to addressRefusal() and credentialRefusal(). Those two lay the change over the card's
 * reported values so they can quote the value that was actually refused. Whether a value came from
 * an option or from the card decides the wording: either the option is named, or the card's
 * present value is blamed and the option to give is named. Kinds that no branch words fall back to
 * problem.textWithField().
 */
#include "settingswords.h"

namespace {

// The text of one setting as the change gives it, or else as the card has it.
QString wanted(const std::optional<QString> &given, const QString &card) {
    return given.value_or(card);
}

} // namespace

QString SettingsWords::dhcpWithAddress() {
    return tr("--dhcp cannot be combined with --ip, --mask or --gateway");
}

QString SettingsWords::openWithUser() {
    return tr("--no-protection cannot be combined with --user");
}

QString SettingsWords::notAnAddress(const QString &option, const QString &value) {
    return tr("%1 \"%2\" is not an IPv4 address (four numbers from 0 to 255 with dots between)")
        .arg(option, value);
}

QString SettingsWords::refusal(const SettingsProblem &problem, const CardRecord &card,
                               const SettingsChange &change) {
    switch (problem.kind) {
    case SettingsProblem::DhcpWithAddress:
        return dhcpWithAddress();
    case SettingsProblem::OpenWithCredentials:
        return openWithUser();
    case SettingsProblem::AddressEmpty:
        return tr("Static addressing needs --ip, --mask and --gateway");
    case SettingsProblem::NotAnAddress:
        return notAnAddress(QStringLiteral("--") + problem.field, problem.value);
    case SettingsProblem::MaskInvalid:
    case SettingsProblem::AddressInvalid:
    case SettingsProblem::GatewayOutside:
    case SettingsProblem::AddressInUse:
    case SettingsProblem::ComputerAddress:
        return addressRefusal(problem, card, change);
    case SettingsProblem::CredentialsEmpty:
    case SettingsProblem::PasswordsDiffer:
    case SettingsProblem::CredentialTooLong:
    case SettingsProblem::CredentialNotText:
        return credentialRefusal(problem, card, change);
    }
    // Reached for any kind the cases above do not return for.
    return problem.textWithField();
}

QString SettingsWords::addressRefusal(const SettingsProblem &problem, const CardRecord &card,
                                      const SettingsChange &change) {
    // All three are resolved up front because a message may quote the others as well, such as the
    // mask that makes an address unusable.
    const QString ip = wanted(change.ip, card.ipText());
    const QString mask = wanted(change.mask, card.maskText());
    const QString gateway = wanted(change.gateway, card.gatewayText());
    switch (problem.kind) {
    case SettingsProblem::MaskInvalid:
        // Whether the option is present, not what it holds, decides between blaming --mask and
        // blaming the card's present mask.
        if (change.mask)
            return tr("--mask %1 is not a usable network mask (contiguous, /1 to /30)").arg(mask);
        return tr("The card's present mask %1 is not a usable network mask; give --mask").arg(mask);
    case SettingsProblem::AddressInvalid:
        if (change.ip)
            return tr("--ip %1 cannot be a card's address with the mask %2 (it is the "
                      "network's or the broadcast address, loopback or multicast)")
                .arg(ip, mask);
        return tr("The card's present address %1 cannot be a card's address with the mask %2; "
                  "give --ip")
            .arg(ip, mask);
    case SettingsProblem::GatewayOutside:
        if (gateway == ip) {
            if (change.gateway)
                return tr("--gateway %1 is the card's own address").arg(gateway);
            return tr("The card's present gateway %1 would be the card's own address; give "
                      "--gateway")
                .arg(gateway);
        }
        if (change.gateway)
            return tr("--gateway %1 is outside the network of %2/%3").arg(gateway, ip, mask);
        return tr("The card's present gateway %1 is outside the network of %2/%3; give --gateway")
            .arg(gateway, ip, mask);
    case SettingsProblem::AddressInUse:
        if (change.ip)
            return tr("--ip %1 is already used by another card (%2)").arg(ip, problem.holder);
        return tr("The card's present address %1 is already used by another card (%2); give --ip")
            .arg(ip, problem.holder);
    case SettingsProblem::ComputerAddress:
        if (change.ip)
            return tr("--ip %1 belongs to this computer").arg(ip);
        return tr("The card's present address %1 belongs to this computer; give --ip").arg(ip);
    // Kinds from outside this group fall through to the generic text.
    default:
        break;
    }
    return problem.textWithField();
}

QString SettingsWords::credentialRefusal(const SettingsProblem &problem, const CardRecord &card,
                                         const SettingsChange &change) {
    switch (problem.kind) {
    case SettingsProblem::CredentialsEmpty:
        // Any field other than "user" is worded as the password.
        if (problem.field == QLatin1String("user"))
            return tr("--user must not be empty");
        return tr("The password must not be empty");
    case SettingsProblem::PasswordsDiffer:
        return tr("The two passwords differ");
    case SettingsProblem::CredentialTooLong:
        if (problem.field == QLatin1String("user"))
            return tr("--user takes at most %1 bytes (UTF-8), not %2")
                .arg(recordfield::CREDENTIAL_MAX)
                .arg(change.user.value_or(card.user()).toUtf8().size());
        return tr("The password takes at most %1 bytes (UTF-8), not %2")
            .arg(recordfield::CREDENTIAL_MAX)
            .arg(change.password.value_or(card.password()).toUtf8().size());
    case SettingsProblem::CredentialNotText:
        if (problem.field == QLatin1String("user"))
            return tr("--user takes neither control characters (NUL, line breaks, escapes) nor "
                      "bytes that are not UTF-8");
        return tr("The password takes neither control characters (NUL, line breaks, escapes) "
                  "nor bytes that are not UTF-8");
    default:
        break;
    }
    return problem.textWithField();
}

// Only the listed JSON names are translated; any other name is returned unchanged.
QString SettingsWords::fieldName(const QString &field) {
    if (field == QLatin1String("ip"))
        return tr("IP");
    if (field == QLatin1String("mask"))
        return tr("mask");
    if (field == QLatin1String("gateway"))
        return tr("gateway");
    if (field == QLatin1String("dhcp"))
        return tr("DHCP");
    if (field == QLatin1String("protected"))
        return tr("protected");
    if (field == QLatin1String("user"))
        return tr("user");
    if (field == QLatin1String("password"))
        return tr("password");
    if (field == QLatin1String("serial"))
        return tr("serial");
    if (field == QLatin1String("firmware"))
        return tr("firmware");
    if (field == QLatin1String("interface"))
        return tr("interface");
    if (field == QLatin1String("warnings"))
        return tr("warnings");
    return field;
}
