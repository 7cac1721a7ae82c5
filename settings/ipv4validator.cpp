#include "ipv4validator.h"

#include <QRegExpValidator>

QString Ipv4Validator::octetPattern() {
    return QStringLiteral("(?:[0-1]?[0-9]?[0-9]|2[0-4][0-9]|25[0-5])");
}

QString Ipv4Validator::addressPattern() {
    const QString octet = octetPattern();
    const QString dot = QStringLiteral("\\.");
    return QStringLiteral("^") + octet + dot + octet + dot + octet + dot + octet +
           QStringLiteral("$");
}

QRegExp Ipv4Validator::addressRegExp() {
    return QRegExp(addressPattern(), Qt::CaseSensitive, QRegExp::RegExp);
}

QRegExpValidator *Ipv4Validator::createValidator(QObject *parent) {
    return new QRegExpValidator(addressRegExp(), parent);
}

bool Ipv4Validator::isCompleteAddress(const QString &text) {
    return addressRegExp().exactMatch(text);
}
