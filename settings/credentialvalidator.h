#pragma once
// The validator of a user or password field: the card keeps 12 bytes of each (UTF-8),
// so the field takes no more. A character that would not fit whole is not taken: no
// field ever holds, and no card is ever sent, half a character.

#include <QValidator>

class CredentialValidator : public QValidator {
    Q_OBJECT

public:
    explicit CredentialValidator(QObject *parent = nullptr);
    State validate(QString &input, int &pos) const override;
};
