#pragma once
// Which card a command line or a spreadsheet row means: a MAC address or a serial
// number (or both), looked up among the cards of one search; and the login that a
// protected card asks for.

#include "foundcard.h"

#include <QCoreApplication>
#include <QString>
#include <QVector>

#include <optional>

class CardSelector {
    Q_DECLARE_TR_FUNCTIONS(CardSelector)

public:
    // A MAC address in any case, written as twelve hex digits, as six pairs separated by
    // ':', '-' or '.', or as three groups of four separated by one of them (one kind of
    // separator throughout). The one reading of a MAC address that names a card.
    static std::optional<MacAddress> parseMac(const QString &text);

    // A card given as a MAC address when the text is one, else as a serial number. Twelve
    // hex digits without separators may be either: the card with that MAC, else the card
    // with that serial.
    static CardSelector fromText(const QString &text);
    // A card given by its serial, its MAC, or both (either may be empty).
    static std::optional<CardSelector> fromFields(const QString &serial, const QString &mac,
                                                  QString &error);

    // The cards of `cards` that this selector names.
    QVector<FoundCard> matches(const QVector<FoundCard> &cards) const;
    // The one card named, or why not: none answered, or more than one did.
    std::optional<FoundCard> matchOne(const QVector<FoundCard> &cards, QString &error) const;
    // "serial S", "MAC M" or "MAC M (serial S)".
    QString describe() const;

    // A protected card needs a login equal to the user and password it reports (as
    // the window's login prompt asks); an open card needs none. The reason when the
    // card must be skipped.
    static std::optional<QString> loginProblem(const CardRecord &card,
                                               const std::optional<QString> &user,
                                               const std::optional<QString> &password);

private:
    std::optional<MacAddress> m_mac;
    QString m_serial;
    QString m_serialIfNoMac; // a serial that reads as a MAC: the card's when no MAC matches
};
