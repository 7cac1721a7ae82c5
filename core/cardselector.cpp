/*
 * Turns a command-line text, or a sheet row's serial and MAC fields, into a selector and filters a
 * search's cards with it. A parsed MAC is compared when there is one, else the serial; matchOne()
 * narrows the result to exactly one card or explains why not in an error text. Twelve bare hex
 * digits are tried as a MAC first and as a serial only when no card matches. loginProblem() stands
 * apart from the selector and checks a protected card's login.
 */
#include "cardselector.h"

#include <algorithm>

std::optional<MacAddress> CardSelector::parseMac(const QString &text) {
    const auto isHex = [](QChar c) {
        return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
               (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
               (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
    };
    // The separator, if any, is the first character that is no hex digit.
    const auto other = std::find_if_not(text.cbegin(), text.cend(), isHex);
    // Without a separator the whole text is one group, which must then be twelve digits.
    QStringList groups{text};
    if (other != text.cend()) {
        if (*other != QLatin1Char(':') && *other != QLatin1Char('-') && *other != QLatin1Char('.'))
            return std::nullopt;
        // Only the first separator splits; another kind later stays inside a group and fails:
        // "01:23-45:67:89:ab" yields five groups.
        groups = text.split(*other);
    }
    // Twelve digits, six pairs or three fours.
    const int size = 12 / groups.size();
    if (groups.size() != 1 && groups.size() != 3 && groups.size() != 6)
        return std::nullopt;
    for (const QString &group : qAsConst(groups)) {
        if (group.size() != size || !std::all_of(group.cbegin(), group.cend(), isHex))
            return std::nullopt;
    }
    const QString digits = groups.join(QString());
    MacAddress mac{};
    // Each pair of the joined digits becomes one byte, in order: "0a1b2c3d4e5f" gives 0x0a, 0x1b,
    // ..., 0x5f.
    for (int i = 0; i < 6; ++i)
        mac[std::size_t(i)] = std::uint8_t(digits.midRef(i * 2, 2).toUInt(nullptr, 16));
    return mac;
}

CardSelector CardSelector::fromText(const QString &text) {
    CardSelector selector;
    selector.m_mac = parseMac(text);
    if (!selector.m_mac)
        selector.m_serial = text;
    else if (text.size() == 12) // no separators: it may be a serial too
        selector.m_serialIfNoMac = text;
    return selector;
}

std::optional<CardSelector> CardSelector::fromFields(const QString &serial, const QString &mac,
                                                     QString &error) {
    CardSelector selector;
    // The serial stays alongside a MAC so that matchOne() can check both name one card.
    selector.m_serial = serial;
    if (!mac.isEmpty()) {
        selector.m_mac = parseMac(mac);
        if (!selector.m_mac) {
            error = tr("\"%1\" is not a MAC address").arg(mac);
            return std::nullopt;
        }
    } else if (serial.isEmpty()) {
        error = tr("neither serial nor mac says which card");
        return std::nullopt;
    }
    return selector;
}

QVector<FoundCard> CardSelector::matches(const QVector<FoundCard> &cards) const {
    if (!m_serialIfNoMac.isEmpty()) {
        CardSelector byMac;
        byMac.m_mac = m_mac;
        const QVector<FoundCard> found = byMac.matches(cards);
        // A card with that MAC wins; the serial reading is tried only when none has it.
        if (!found.isEmpty())
            return found;
        CardSelector bySerial;
        bySerial.m_serial = m_serialIfNoMac;
        return bySerial.matches(cards);
    }
    QVector<FoundCard> found;
    for (const FoundCard &card : cards) {
        // With a MAC only the MAC is compared; a serial given too is checked in matchOne() once
        // one card is left.
        if (m_mac && card.record->mac() != *m_mac)
            continue;
        if (!m_mac && card.record->serialNumber() != m_serial)
            continue;
        found << card;
    }
    return found;
}

std::optional<FoundCard> CardSelector::matchOne(const QVector<FoundCard> &cards,
                                                QString &error) const {
    const QVector<FoundCard> found = matches(cards);
    if (found.isEmpty()) {
        error = tr("no card with %1 answered the search").arg(describe());
        return std::nullopt;
    }
    // Several cards under one MAC ask for --interface; several under one serial ask for the MAC.
    if (found.size() > 1) {
        QStringList where;
        for (const FoundCard &card : found)
            where << card.record->macText() + tr(" on ") + card.interfaceName;
        error = tr("%1 matches %2 cards (%3)%4")
                    .arg(describe())
                    .arg(found.size())
                    .arg(where.join(QStringLiteral(", ")),
                         m_mac ? tr("; use --interface") : tr("; give the MAC address"));
        return std::nullopt;
    }
    // Both given: they must name the same card.
    if (m_mac && !m_serial.isEmpty() && found.first().record->serialNumber() != m_serial) {
        error =
            tr("the card with MAC %1 reports serial \"%2\", not \"%3\"")
                .arg(CardRecord::macToText(*m_mac), found.first().record->serialNumber(), m_serial);
        return std::nullopt;
    }
    return found.first();
}

QString CardSelector::describe() const {
    if (!m_mac)
        return tr("serial \"%1\"").arg(m_serial);
    if (m_serial.isEmpty())
        return QStringLiteral("MAC %1").arg(CardRecord::macToText(*m_mac));
    return tr("MAC %1 (serial \"%2\")").arg(CardRecord::macToText(*m_mac), m_serial);
}

std::optional<QString> CardSelector::loginProblem(const CardRecord &card,
                                                  const std::optional<QString> &user,
                                                  const std::optional<QString> &password) {
    // An open card passes with any login, or none.
    if (!card.passwordProtected())
        return std::nullopt;
    if (!user || !password)
        return tr("the card is protected: give its login (--login USER)");
    // Exact comparison, as the login prompt makes it: case and blanks count.
    if (*user != card.user() || *password != card.password())
        return tr("the login does not match the card's user and password");
    return std::nullopt;
}
