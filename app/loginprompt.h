#pragma once
// The prompt for the user and password of a protected card, before its settings open.

#include <QCoreApplication>

class CardRecord;
class QWidget;

class LoginPrompt {
    Q_DECLARE_TR_FUNCTIONS(MainWindow)

public:
    // Whether the login given matches the card's record.
    enum class Login { Cancelled, Matches, DoesNotMatch };

    static Login ask(const CardRecord &record, QWidget *parent);
};
