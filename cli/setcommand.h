#pragma once
// idevuva-cli set: one card's network and access settings, checked by the settings
// dialog's rules before anything is sent, then verified by a new search.

#include "command.h"

#include <QCoreApplication>
#include <QStringList>

#include <optional>

class CardLink;
class CardSelector;
class LinkSession;
struct CardRequest;

class SetCommand : public Command {
    Q_DECLARE_TR_FUNCTIONS(SetCommand)

public:
    SetCommand();

protected:
    int execute(const CommandOptions &options, Console &console, CardLink &link) const override;

private:
    // The settings asked for, checked as far as they can be without the card; the
    // problem when the arguments are refused.
    std::optional<QString> readChange(const CommandOptions &options, CardRequest &request) const;
    // The passwords, from the terminal, a file or standard input.
    std::optional<QString> readPasswords(const CommandOptions &options, CardRequest &request) const;
    // One search, the card, the command and the checking search; the exit status.
    static int send(LinkSession &session, Console &console, const CardSelector &selector,
                    CardRequest request, bool json);

    const QCommandLineOption m_ip, m_mask, m_gateway, m_dhcp, m_user, m_passwordFile, m_password,
        m_open, m_login, m_loginPasswordFile, m_interface, m_json;
};
