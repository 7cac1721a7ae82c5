#pragma once
// A card's settings change as the command line or a sheet row gives it, with the card
// it names and the login a protected card asks for.

#include "provisioningsheet.h"
#include "settingsrules.h"

#include <QCoreApplication>
#include <QString>
#include <QVector>

#include <optional>

struct CardRequest {
    Q_DECLARE_TR_FUNCTIONS(CardRequest)

public:
    int line = 0; // the sheet's line; 0 for a card named on the command line
    QString serial;
    QString mac;
    SettingsChange change;
    std::optional<QString> loginUser;
    std::optional<QString> loginPassword;

    // One request per sheet row; a row's faults in its cells (a DHCP text that is not
    // one) are errors with its line.
    static QVector<CardRequest> fromSheet(const QVector<SheetRow> &rows,
                                          QVector<SheetError> &errors);
    // "sim", "não" (or "nao"), "yes", "no", "1", "0", in any case; empty is no value.
    static std::optional<bool> parseYesNo(const QString &text, bool &ok);
};
