/*
 * Checks a requested settings change against a card and builds the record to send it. Each check()
 * first rejects a change that contradicts itself (conflict), then fills the gaps from the card's
 * current record (merge), then runs the addressing, subnet, site (when a site is given) and access
 * checks in that order. It stops at the first problem, so a change has at most one problem
 * reported, and outgoing is set only when every check passes. The other functions word problems,
 * validate credential text and bytes, and compare or describe records for reports.
 */
#include "settingsrules.h"

#include "sitewarnings.h"

#include <QTextCodec>

namespace {

// field and value default to empty, and textWithField picks its wording by which of them are
// empty, so pass them only when the problem concerns one field or one cell.
SettingsProblem problemOf(SettingsProblem::Kind kind, const QString &field = QString(),
                          const QString &value = QString()) {
    SettingsProblem problem;
    problem.kind = kind;
    problem.field = field;
    problem.value = value;
    return problem;
}

const char *const OCTET = "(?:[0-1]?[0-9]?[0-9]|2[0-4][0-9]|25[0-5])";

bool fitsCredential(const QString &text) {
    // The limit counts UTF-8 bytes, not characters: a user of 20 characters that are each two
    // bytes in UTF-8 counts as 40.
    return text.toUtf8().size() <= recordfield::CREDENTIAL_MAX;
}

// The settings asked for, complete: the card's where the change leaves them out.
struct Wanted {
    bool dhcp = false;
    QString ip, mask, gateway;
    bool protection = false;
    QString user, password, passwordRepeat;
    // Only when this is set does checkAccess judge the text of the user and password.
    bool newCredentials = false; // the user and password are the change's, not the card's
};

std::optional<SettingsProblem> conflict(const SettingsChange &change) {
    // Only explicit contradictions are refused here. A change that leaves protection unset but
    // gives a user passes, because merge then turns protection on.
    const bool addressGiven = change.ip || change.mask || change.gateway;
    if (change.dhcp.value_or(false) && addressGiven)
        return problemOf(SettingsProblem::DhcpWithAddress);
    const bool credentialsGiven = change.user || change.password;
    if (change.protection == false && credentialsGiven)
        return problemOf(SettingsProblem::OpenWithCredentials);
    return std::nullopt;
}

Wanted merge(const CardRecord &card, const SettingsChange &change) {
    Wanted wanted;
    const bool addressGiven = change.ip || change.mask || change.gateway;
    // An explicit dhcp wins; otherwise any address field given means static; otherwise the card
    // keeps its mode. Example: a change with only ip on a DHCP card gives dhcp false, and the mask
    // and gateway come from the card's current text.
    wanted.dhcp = change.dhcp.value_or(addressGiven ? false : !card.dhcpDisabled());
    wanted.ip = change.ip.value_or(card.ipText());
    wanted.mask = change.mask.value_or(card.maskText());
    wanted.gateway = change.gateway.value_or(card.gatewayText());
    const bool credentialsGiven = change.user || change.password;
    wanted.protection =
        change.protection.value_or(credentialsGiven ? true : card.passwordProtected());
    // When protection is asked for or any credential is given, both come from the change alone,
    // and a missing one becomes empty rather than the card's. Example: protection true with only a
    // password leaves user empty, and checkAccess reports CredentialsEmpty for "user".
    if (change.protection.value_or(false) || credentialsGiven) {
        wanted.user = change.user.value_or(QString());
        wanted.password = change.password.value_or(QString());
        wanted.newCredentials = true;
    } else {
        wanted.user = card.user();
        wanted.password = card.password();
    }
    // With no repeat given, the repeat equals the password, so PasswordsDiffer arises only when
    // the change carries its own repeat.
    wanted.passwordRepeat = change.passwordRepeat.value_or(wanted.password);
    return wanted;
}

std::optional<SettingsProblem> checkAddressing(const Wanted &wanted) {
    if (wanted.dhcp)
        return std::nullopt;
    const std::pair<const char *, QString> fields[] = {
        {"ip", wanted.ip}, {"mask", wanted.mask}, {"gateway", wanted.gateway}};
    // Every field is tested for emptiness before any is parsed, so an empty gateway is reported
    // even when the ip is malformed.
    for (const auto &[name, text] : fields) {
        if (text.isEmpty())
            return problemOf(SettingsProblem::AddressEmpty, QLatin1String(name));
    }
    for (const auto &[name, text] : fields) {
        if (!SettingsRules::isAddress(text))
            return problemOf(SettingsProblem::NotAnAddress, QLatin1String(name), text);
    }
    return std::nullopt;
}

// The rules that keep a card reachable, on addresses already known to be addresses.
std::optional<SettingsProblem> checkSubnet(const Wanted &wanted) {
    if (wanted.dhcp)
        return std::nullopt;
    const quint32 ip = CardRecord::parseIpv4(wanted.ip).value_or(0);
    const quint32 mask = CardRecord::parseIpv4(wanted.mask).value_or(0);
    const quint32 gateway = CardRecord::parseIpv4(wanted.gateway).value_or(0);
    if (!SettingsRules::isUsableMask(mask))
        return problemOf(SettingsProblem::MaskInvalid, QStringLiteral("mask"), wanted.mask);
    const quint32 host = ip & ~mask;
    const bool loopback = (ip >> 24) == 127;
    const bool multicastOrReserved = (ip >> 29) == 7; // 224.0.0.0/3
    if (ip == 0 || host == 0 || host == ~mask || loopback || multicastOrReserved)
        return problemOf(SettingsProblem::AddressInvalid, QStringLiteral("ip"), wanted.ip);
    const bool noGateway = gateway == 0;
    if (!noGateway && ((gateway & mask) != (ip & mask) || gateway == ip)) {
        return problemOf(SettingsProblem::GatewayOutside, QStringLiteral("gateway"),
                         wanted.gateway);
    }
    return std::nullopt;
}

// A new static address against the other cards listed and this computer.
std::optional<SettingsProblem> checkSite(const FoundCard &card, const Wanted &wanted,
                                         const SettingsSite &site) {
    if (wanted.dhcp)
        return std::nullopt;
    const quint32 ip = CardRecord::parseIpv4(wanted.ip).value_or(0);
    // The card must have a record; listed cards, by contrast, are tested for one.
    const CardRecord &now = *card.record;
    // Keeping the current static address passes even if another listed card reports the same one.
    if (now.dhcpDisabled() && now.ip() == ip)
        return std::nullopt; // the card keeps the address it has
    const QString key = card.key();
    for (const FoundCard &other : site.cards) {
        // The card's own listing is excluded by key, and the first other card found with the
        // address is named as its holder.
        if (other.record && other.record->ip() == ip && other.key() != key) {
            SettingsProblem problem =
                problemOf(SettingsProblem::AddressInUse, QStringLiteral("ip"), wanted.ip);
            problem.holder = SiteWarnings::cardName(*other.record);
            return problem;
        }
    }
    // This computer's own addresses are checked only after no listed card holds the address.
    if (site.networks.isOwnAddress(ip))
        return problemOf(SettingsProblem::ComputerAddress, QStringLiteral("ip"), wanted.ip);
    return std::nullopt;
}

std::optional<SettingsProblem> checkAccess(const Wanted &wanted) {
    // An open card needs no credentials. For a protected one the order is: empty, then text, then
    // the repeat, then the byte length.
    if (!wanted.protection)
        return std::nullopt;
    if (wanted.user.isEmpty())
        return problemOf(SettingsProblem::CredentialsEmpty, QStringLiteral("user"));
    if (wanted.password.isEmpty())
        return problemOf(SettingsProblem::CredentialsEmpty, QStringLiteral("password"));
    // The card's own user and password, kept as they are, are not judged again.
    if (wanted.newCredentials && !SettingsRules::isCredentialText(wanted.user))
        return problemOf(SettingsProblem::CredentialNotText, QStringLiteral("user"));
    if (wanted.newCredentials && !SettingsRules::isCredentialText(wanted.password))
        return problemOf(SettingsProblem::CredentialNotText, QStringLiteral("password"));
    if (wanted.password != wanted.passwordRepeat)
        return problemOf(SettingsProblem::PasswordsDiffer, QStringLiteral("password"));
    if (!fitsCredential(wanted.user))
        return problemOf(SettingsProblem::CredentialTooLong, QStringLiteral("user"));
    if (!fitsCredential(wanted.password))
        return problemOf(SettingsProblem::CredentialTooLong, QStringLiteral("password"));
    return std::nullopt;
}

// Bytes as text, decoded with their length (a NUL stays in the text) and a byte order
// mark kept as the character it is; nothing when they are not UTF-8 (a byte that
// begins no character, a character cut short, an overlong form, an encoded surrogate).
std::optional<QString> utf8Text(const QByteArray &utf8) {
    // Invalid bytes are counted in state rather than silently replaced. The round trip at the end
    // also refuses any input whose re-encoding differs from the bytes given.
    QTextCodec::ConverterState state(QTextCodec::ConvertInvalidToNull | QTextCodec::IgnoreHeader);
    const QString text =
        QTextCodec::codecForName("UTF-8")->toUnicode(utf8.constData(), utf8.size(), &state);
    if (state.invalidChars != 0 || state.remainingChars != 0 || text.toUtf8() != utf8)
        return std::nullopt;
    return text;
}

CardRecord outgoingRecord(const Wanted &wanted) {
    CardRecord outgoing; // all zero
    // For DHCP the address fields stay zero, and for an open card the user and password stay
    // empty.
    if (!wanted.dhcp) {
        outgoing.setDhcpDisabled(true);
        outgoing.setIp(CardRecord::parseIpv4(wanted.ip).value_or(0));
        outgoing.setMask(CardRecord::parseIpv4(wanted.mask).value_or(0));
        outgoing.setGateway(CardRecord::parseIpv4(wanted.gateway).value_or(0));
    }
    if (wanted.protection) {
        outgoing.setPasswordProtected(true);
        outgoing.setUser(wanted.user.toUtf8()); // checked to fit above
        outgoing.setPassword(wanted.password.toUtf8());
    }
    return outgoing;
}

} // namespace

// Worded for the dialog, where the field is already on screen. AddressInUse inserts value and
// holder, and ComputerAddress inserts value.
QString SettingsProblem::text() const {
    switch (kind) {
    case DhcpWithAddress:
        return SettingsRules::tr("DHCP is asked for together with a static address");
    case OpenWithCredentials:
        return SettingsRules::tr("no protection is asked for together with a user or password");
    case AddressEmpty:
        return SettingsRules::tr("IP, mask and gateway must not be empty");
    case NotAnAddress:
        return SettingsRules::tr("invalid IP addresses, check the fields");
    case CredentialsEmpty:
        return SettingsRules::tr("the user and password must not be empty");
    case PasswordsDiffer:
        return SettingsRules::tr("the two passwords differ");
    case CredentialTooLong:
        return SettingsRules::tr("the user and the password hold at most %1 bytes each")
            .arg(recordfield::CREDENTIAL_MAX);
    case CredentialNotText:
        return SettingsRules::tr("the user and the password take neither control characters "
                                 "(NUL, line breaks, escapes) nor bytes that are not UTF-8");
    case MaskInvalid:
        return SettingsRules::tr("invalid network mask");
    case AddressInvalid:
        return SettingsRules::tr("invalid IP address for this network mask");
    case GatewayOutside:
        return SettingsRules::tr("the gateway must be in the same network as the IP address");
    case AddressInUse:
        return SettingsRules::tr("the IP address %1 is already used by another card (%2)")
            .arg(value, holder);
    case ComputerAddress:
        return SettingsRules::tr("the IP address %1 belongs to this computer").arg(value);
    }
    return QString();
}

QString SettingsProblem::textWithField() const {
    if (field.isEmpty())
        return text();
    // The sentences that name the address themselves are not given it a second time.
    if (value.isEmpty() || kind == AddressInUse || kind == ComputerAddress)
        return QStringLiteral("%1: %2").arg(field, text());
    // A sheet's cell, or an option, is one field: the dialog's "check the fields" does not fit.
    if (kind == NotAnAddress)
        return SettingsRules::tr("%1 \"%2\" is not an IPv4 address (four numbers from 0 to 255 "
                                 "with dots between)")
            .arg(field, value);
    return QStringLiteral("%1 \"%2\": %3").arg(field, value, text());
}

QString SettingsRules::addressPattern() {
    const QString octet = QLatin1String(OCTET);
    return QLatin1Char('^') + octet + QStringLiteral("\\.") + octet + QStringLiteral("\\.") +
           octet + QStringLiteral("\\.") + octet + QLatin1Char('$');
}

// Refuses C0 controls (including NUL and line breaks), DEL and the C1 range, the replacement
// character U+FFFD, and any surrogate that is not part of a valid pair.
bool SettingsRules::isCredentialText(const QString &text) {
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const ushort code = c.unicode();
        if (code < 0x20 || (code >= 0x7F && code < 0xA0) || code == 0xFFFD)
            return false;
        // A high surrogate directly followed by a low one is a single character, so both are
        // skipped. A lone or reversed surrogate fails at the next test.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            ++i; // a whole pair: a character beyond the first plane
            continue;
        }
        if (c.isSurrogate())
            return false;
    }
    return true;
}

// The bytes must decode as UTF-8 and the decoded text must then pass isCredentialText.
bool SettingsRules::isCredentialBytes(const QByteArray &utf8) {
    const std::optional<QString> text = utf8Text(utf8);
    return text && isCredentialText(*text);
}

SettingsRules::Credential SettingsRules::credentialFromBytes(const QString &field,
                                                             const QByteArray &utf8) {
    const std::optional<QString> text = utf8Text(utf8);
    // On failure the text is empty, and the problem names the field given by the caller.
    if (!text || !isCredentialText(*text))
        return {QString(), problemOf(SettingsProblem::CredentialNotText, field)};
    return {*text, std::nullopt};
}

bool SettingsRules::isAddress(const QString &text) {
    // The texts addressPattern() matches (four numbers 0-255 of up to three digits), read
    // without building the pattern for every field of every card a plan is checked on.
    return CardRecord::parseIpv4(text).has_value();
}

// The same chain as the site overload, without checkSite, for when no other cards or computer
// networks are known.
SettingsRules::Outcome SettingsRules::check(const CardRecord &card, const SettingsChange &change) {
    Outcome outcome;
    if ((outcome.problem = conflict(change)))
        return outcome;
    const Wanted wanted = merge(card, change);
    if ((outcome.problem = checkAddressing(wanted)) || (outcome.problem = checkSubnet(wanted)) ||
        (outcome.problem = checkAccess(wanted)))
        return outcome;
    outcome.outgoing = outgoingRecord(wanted);
    return outcome;
}

SettingsRules::Outcome SettingsRules::check(const FoundCard &card, const SettingsChange &change,
                                            const SettingsSite &site) {
    Outcome outcome;
    if ((outcome.problem = conflict(change)))
        return outcome;
    const Wanted wanted = merge(*card.record, change);
    // checkSite runs after checkSubnet, so the ip it compares is already a usable address.
    // card.record must be present, because merge and checkSite both dereference it.
    if ((outcome.problem = checkAddressing(wanted)) || (outcome.problem = checkSubnet(wanted)) ||
        (outcome.problem = checkSite(card, wanted, site)) ||
        (outcome.problem = checkAccess(wanted)))
        return outcome;
    outcome.outgoing = outgoingRecord(wanted);
    return outcome;
}

bool SettingsRules::isUsableMask(quint32 mask) {
    const quint32 hosts = ~mask;
    const bool contiguous = (hosts & (hosts + 1)) == 0;
    // /0 has no network, /31 and /32 no room for a host beside the network and broadcast.
    return contiguous && mask != 0 && hosts > 1;
}

std::optional<QString> SettingsRules::outsideNote(const FoundCard &card, const CardRecord &written,
                                                  const HostNetworks &networks) {
    // A note is made only for a static record whose ip the card's interface cannot reach. An empty
    // networks text is reported as having no IPv4 address.
    if (!written.dhcpDisabled() || networks.reaches(card.interfaceName, written.ip()))
        return std::nullopt;
    const QString where = networks.networksText(card.interfaceName);
    return tr("The card will be outside this computer's network (%1); its page will only open "
              "from that network.")
        .arg(where.isEmpty() ? tr("no IPv4 address") : where);
}

// Compares what was written with what the card reports afterwards. Address fields count only when
// a static mode was written, and the user and password only when protection was written.
QStringList SettingsRules::differences(const CardRecord &written, const CardRecord &reported) {
    QStringList found;
    // Each setting by its name in the user's language.
    const auto differ = [&found](const QString &what, const QString &wrote,
                                 const QString &reports) {
        if (wrote != reports)
            found << tr("%1 %2 (written %3)").arg(what, reports, wrote);
    };
    const auto mode = [](const CardRecord &d) {
        return d.dhcpDisabled() ? tr("static") : QStringLiteral("DHCP");
    };
    differ(tr("addressing"), mode(written), mode(reported));
    if (written.dhcpDisabled()) {
        differ(tr("ip"), written.ipText(), reported.ipText());
        differ(tr("mask"), written.maskText(), reported.maskText());
        differ(tr("gateway"), written.gatewayText(), reported.gatewayText());
    }
    const auto access = [](const CardRecord &d) {
        return d.passwordProtected() ? tr("protected") : tr("open");
    };
    differ(tr("access"), access(written), access(reported));
    if (written.passwordProtected()) {
        differ(tr("user"), written.user(), reported.user());
        // The password itself is never shown.
        if (written.password() != reported.password())
            found << tr("password differs from the one written");
    }
    return found;
}

// Returns short setting names. After a switch to DHCP only "dhcp" is listed, because the old
// addresses are not compared; likewise an open card lists only "protected".
QStringList SettingsRules::changedSettings(const CardRecord &before, const CardRecord &written) {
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

QString SettingsRules::describe(const CardRecord &settings) {
    const QString addressing =
        settings.dhcpDisabled()
            ? tr("%1/%2 via %3").arg(settings.ipText(), settings.maskText(), settings.gatewayText())
            : QStringLiteral("DHCP");
    const QString access =
        settings.passwordProtected() ? tr("protected (user %1)").arg(settings.user()) : tr("open");
    return addressing + QStringLiteral(", ") + access;
}
