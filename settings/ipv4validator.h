#pragma once
// The validator of the windows' address fields: the settings rules' address pattern,
// which lets a beginning of an address stay in the field ("192.168."). Whether a whole
// text is an address is the rules' own question (SettingsRules::isAddress).

class QObject;
class QRegExpValidator;

class Ipv4Validator {
public:
    // A validator built from the pattern and owned by `parent` (which deletes it).
    static QRegExpValidator *createValidator(QObject *parent);
};
