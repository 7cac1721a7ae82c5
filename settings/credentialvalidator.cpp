/*
 * Refuses any edit leaving a field's text longer, in UTF-8 bytes, than CREDENTIAL_MAX.
 */
#include "credentialvalidator.h"

#include "cardprotocol.h"

CredentialValidator::CredentialValidator(QObject *parent) : QValidator(parent) {}

QValidator::State CredentialValidator::validate(QString &input, int &) const {
    return input.toUtf8().size() <= recordfield::CREDENTIAL_MAX ? Acceptable : Invalid;
}
