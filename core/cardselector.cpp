#include "cardselector.h"

#include <QRegExp>

std::optional<MacAddress> CardSelector::parseMac(const QString &text) {
    static const QRegExp pattern(QStringLiteral("^[0-9A-Fa-f]{2}([:-][0-9A-Fa-f]{2}){5}$"));
    if (!pattern.exactMatch(text))
        return std::nullopt;
    MacAddress mac{};
    for (int i = 0; i < 6; ++i)
        mac[std::size_t(i)] = std::uint8_t(text.midRef(i * 3, 2).toUInt(nullptr, 16));
    // One kind of separator throughout.
    const QChar separator = text.at(2);
    for (int i = 5; i < text.size(); i += 3) {
        if (text.at(i) != separator)
            return std::nullopt;
    }
    return mac;
}

CardSelector CardSelector::fromText(const QString &text) {
    CardSelector selector;
    selector.m_mac = parseMac(text);
    if (!selector.m_mac)
        selector.m_serial = text;
    return selector;
}

std::optional<CardSelector> CardSelector::fromFields(const QString &serial, const QString &mac,
                                                     QString &error) {
    CardSelector selector;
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
    QVector<FoundCard> found;
    for (const FoundCard &card : cards) {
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
    if (!card.passwordProtected())
        return std::nullopt;
    if (!user || !password)
        return tr("the card is protected: give its login (--login USER)");
    // Exact comparison, as the login prompt makes it: case and blanks count.
    if (*user != card.user() || *password != card.password())
        return tr("the login does not match the card's user and password");
    return std::nullopt;
}
