#pragma once
// The IPv4 address pattern of the program: four decimal numbers from 0 to
// 255, one to three digits each (leading zeros allowed), separated by single full
// stops. Used as the validator of the address fields, which lets a beginning of an
// address stay ("192.168."), and as a whole-text check before anything is sent.

#include <QRegExp>
#include <QString>

class QObject;
class QRegExpValidator;

class Ipv4Validator {
public:
    // "(?:[0-1]?[0-9]?[0-9]|2[0-4][0-9]|25[0-5])"
    static QString octetPattern();
    // "^" octet "\." octet "\." octet "\." octet "$"
    static QString addressPattern();
    // The pattern compiled in Qt's classic syntax (QRegExp::RegExp), case-sensitive.
    static QRegExp addressRegExp();
    // A validator built from the pattern and owned by `parent` (which deletes it).
    static QRegExpValidator *createValidator(QObject *parent);
    // True when the whole text is one address by the pattern: "1.2.3", "192.168." and
    // texts with blanks, signs or a fifth number are not.
    static bool isCompleteAddress(const QString &text);
};
