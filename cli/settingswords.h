#pragma once
// The settings rules' refusals in the command line's words: the option to give
// (--ip, --mask, --gateway, --user), the value refused said once, and where the
// value came from the card rather than the command line, that the card has it now.
// And the names of the settings in the user's language.

#include "settingsrules.h"

#include <QCoreApplication>
#include <QString>

class SettingsWords {
    Q_DECLARE_TR_FUNCTIONS(SettingsWords)

public:
    // Why `change`, laid over the settings `card` reports, is refused.
    static QString refusal(const SettingsProblem &problem, const CardRecord &card,
                           const SettingsChange &change);
    // --dhcp with an address; --no-protection with a user.
    static QString dhcpWithAddress();
    static QString openWithUser();
    // An option's value that is not an address: `--ip "10.0.0.256" is not ...`.
    static QString notAnAddress(const QString &option, const QString &value);
    // A setting or a card's field by its JSON name (ip, mask, gateway, dhcp, protected,
    // user, password, serial, firmware, interface, warnings) as the user's language calls it.
    static QString fieldName(const QString &field);

private:
    // The refusals of an address, a mask or a gateway; of a user or a password.
    static QString addressRefusal(const SettingsProblem &problem, const CardRecord &card,
                                  const SettingsChange &change);
    static QString credentialRefusal(const SettingsProblem &problem, const CardRecord &card,
                                     const SettingsChange &change);
};
