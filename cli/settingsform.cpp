/*
 * Holds a card's settings the way the settings dialog edits them and turns a user's change into
 * the record the network-settings command sends. The constructor copies the card's addressing and
 * access, and apply() lays a SettingsChange over those copies. apply() refuses contradictory or
 * incomplete requests and replaces m_outgoing only on success; outgoing() and outgoingDevice()
 * then hand that record out. The static helpers compare records afterwards: changedSettings()
 * names what a command would change, differences() reports what a card did not take on, and
 * describe() gives a one-line summary.
 */
#include "settingsform.h"

#include <QRegExp>

namespace {

// The settings dialog's address pattern, in Qt's classic syntax.
const char *const OCTET = "(?:[0-1]?[0-9]?[0-9]|2[0-4][0-9]|25[0-5])";

// Anchors four octets joined by escaped full stops, so exactMatch() must cover the whole text.
// Traced for "256": the first alternative stops at "25" with a digit left over, and the others
// accept only 200 to 249 or 250 to 255, so the octet is refused. "010" passes through the first
// alternative.
QString addressPattern() {
    const QString octet = QLatin1String(OCTET);
    return QLatin1Char('^') + octet + QStringLiteral("\\.") + octet + QStringLiteral("\\.") +
           octet + QStringLiteral("\\.") + octet + QLatin1Char('$');
}

// The card keeps the first 12 bytes of each; the dialog's fields take 12 characters.
bool fitsCredential(const QString &text) {
    // Measures the UTF-8 encoding, not the character count, so non-ASCII letters use up the limit
    // faster than their length suggests.
    return text.toUtf8().size() <= recordfield::CREDENTIAL_MAX;
}

} // namespace

bool SettingsForm::isAddress(const QString &text) {
    // Built on the first call and reused by every later one.
    static const QRegExp pattern(addressPattern(), Qt::CaseSensitive, QRegExp::RegExp);
    return pattern.exactMatch(text);
}

SettingsForm::SettingsForm(const upsdevice &card)
    : m_card(card), m_dhcp(!card.dhcpDisabled()), m_ip(card.ipText()), m_mask(card.maskText()),
      m_gateway(card.gatewayText()), m_protection(card.passwordProtected()), m_user(card.user()),
      m_password(card.password()) {}

// A refusal can come after some members were already overwritten, but m_outgoing keeps its
// previous value until the last step, so outgoing() never carries a half-checked change.
std::optional<QString> SettingsForm::apply(const SettingsChange &change) {
    const bool addressGiven =
        !change.ip.isEmpty() || !change.mask.isEmpty() || !change.gateway.isEmpty();
    // Only an explicit request for DHCP conflicts with addresses; an address given without it
    // switches the form to static addressing.
    if (change.dhcp.value_or(false) && addressGiven)
        return tr("DHCP is asked for together with a static address");
    if (change.dhcp)
        m_dhcp = *change.dhcp;
    else if (addressGiven)
        m_dhcp = false;
    if (!change.ip.isEmpty())
        m_ip = change.ip;
    if (!change.mask.isEmpty())
        m_mask = change.mask;
    if (!change.gateway.isEmpty())
        m_gateway = change.gateway;

    const bool credentialsGiven = !change.user.isEmpty() || !change.password.isEmpty();
    // True only when protection is present and false. When protection is absent, a user or
    // password turns it on.
    if (change.protection == false && credentialsGiven)
        return tr("no protection is asked for together with a user or password");
    if (change.protection)
        m_protection = *change.protection;
    else if (credentialsGiven)
        m_protection = true;
    // Both credentials are replaced together, even by empty texts. Asking for protection with a
    // user but no password leaves m_password empty, and the check below refuses that.
    if (change.protection.value_or(false) || credentialsGiven) {
        m_user = change.user;
        m_password = change.password;
    }

    // The dialog's rules, in its order: addressing first, then access.
    upsdevice outgoing; // all zero
    // Addresses are checked and sent only for static addressing; with DHCP the outgoing record
    // keeps its zero addresses, whatever the form holds.
    if (!m_dhcp) {
        if (m_ip.isEmpty() || m_mask.isEmpty() || m_gateway.isEmpty())
            return tr("IP, mask and gateway must not be empty");
        QStringList invalid;
        for (const auto &[name, text] :
             {std::pair{"ip", m_ip}, {"mask", m_mask}, {"gateway", m_gateway}}) {
            if (!isAddress(text))
                invalid << QStringLiteral("%1 \"%2\"").arg(QLatin1String(name), text);
        }
        if (!invalid.isEmpty())
            return tr("not an IPv4 address: %1").arg(invalid.join(QStringLiteral(", ")));
        outgoing.setDhcpDisabled(true);
        // isAddress() has already passed here; a parse that gives nothing would still write 0.
        outgoing.setIp(upsdevice::parseIpv4(m_ip).value_or(0));
        outgoing.setMask(upsdevice::parseIpv4(m_mask).value_or(0));
        outgoing.setGateway(upsdevice::parseIpv4(m_gateway).value_or(0));
    }
    if (m_protection) {
        if (m_user.isEmpty() || m_password.isEmpty())
            return tr("user and password must not be empty when the card is protected");
        if (!fitsCredential(m_user) || !fitsCredential(m_password))
            return tr("user and password hold at most %1 bytes (UTF-8) each")
                .arg(recordfield::CREDENTIAL_MAX);
        outgoing.setPasswordProtected(true);
        outgoing.setUser(m_user.toUtf8());
        outgoing.setPassword(m_password.toUtf8());
    }
    m_outgoing = outgoing;
    return std::nullopt;
}

QStringList SettingsForm::differences(const upsdevice &written, const upsdevice &reported) {
    QStringList found;
    // Each entry reads name, then the card's value, then the written one, e.g. "addressing DHCP
    // (written static)".
    const auto differ = [&found](const char *what, const QString &wrote, const QString &reports) {
        if (wrote != reports)
            found << tr("%1 %2 (written %3)").arg(QLatin1String(what), reports, wrote);
    };
    const auto mode = [](const upsdevice &d) {
        return d.dhcpDisabled() ? tr("static") : QStringLiteral("DHCP");
    };
    differ("addressing", mode(written), mode(reported));
    // Addresses and credentials are compared only where the written record uses them, so after a
    // DHCP write, leftover addresses the card reports are ignored.
    if (written.dhcpDisabled()) {
        differ("ip", written.ipText(), reported.ipText());
        differ("mask", written.maskText(), reported.maskText());
        differ("gateway", written.gatewayText(), reported.gatewayText());
    }
    const auto access = [](const upsdevice &d) {
        return d.passwordProtected() ? tr("protected") : tr("open");
    };
    differ("access", access(written), access(reported));
    if (written.passwordProtected()) {
        differ("user", written.user(), reported.user());
        // The password itself is never shown.
        if (written.password() != reported.password())
            found << tr("password differs from the one written");
    }
    return found;
}

QStringList SettingsForm::changedSettings(const upsdevice &before, const upsdevice &written) {
    QStringList changed;
    if (before.dhcpDisabled() != written.dhcpDisabled())
        changed << QStringLiteral("dhcp");
    if (written.dhcpDisabled()) {
        if (before.ip() != written.ip())
            changed << QStringLiteral("ip");
        if (before.mask() != written.mask())
            changed << QStringLiteral("mask");
        if (before.gateway() != written.gateway())
            changed << QStringLiteral("gateway");
    }
    if (before.passwordProtected() != written.passwordProtected())
        changed << QStringLiteral("protected");
    if (written.passwordProtected()) {
        if (before.user() != written.user())
            changed << QStringLiteral("user");
        if (before.password() != written.password())
            changed << QStringLiteral("password");
    }
    return changed;
}

QString SettingsForm::describe(const upsdevice &settings) {
    const QString addressing =
        settings.dhcpDisabled()
            ? tr("%1/%2 via %3").arg(settings.ipText(), settings.maskText(), settings.gatewayText())
            : QStringLiteral("DHCP");
    const QString access =
        settings.passwordProtected() ? tr("protected (user %1)").arg(settings.user()) : tr("open");
    return addressing + QStringLiteral(", ") + access;
}
