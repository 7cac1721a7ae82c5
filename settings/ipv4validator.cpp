/*
 * Builds the address fields' regular-expression validator from the settings rules' address
 * pattern.
 */
#include "ipv4validator.h"

#include "settingsrules.h"

#include <QRegExpValidator>

QRegExpValidator *Ipv4Validator::createValidator(QObject *parent) {
    return new QRegExpValidator(
        QRegExp(SettingsRules::addressPattern(), Qt::CaseSensitive, QRegExp::RegExp), parent);
}
