#pragma once
// The prompt for the user and password of a protected card, before its settings open.
// A line above the prompt names the card: serial, MAC and present address.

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
