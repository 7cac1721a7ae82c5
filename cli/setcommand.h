#pragma once
// idevuva-cli set: one card's network and access settings, checked by the settings
// dialog's rules before anything is sent, then verified by a new search.

#include "console.h"

#include <QCoreApplication>
#include <QStringList>

#include <optional>

class CardLink;
class CardSelector;
class CommandOptions;
class LinkSession;
struct CardRequest;

class SetCommand {
    Q_DECLARE_TR_FUNCTIONS(SetCommand)

public:
    static int run(const QStringList &arguments, Console &console, CardLink &link);

private:
    struct Options;
    // The settings asked for, checked as far as they can be without the card; the
    // problem when the arguments are refused.
    static std::optional<QString> readChange(const CommandOptions &options, const Options &o,
                                             CardRequest &request);
    // The passwords, from the terminal, a file or standard input.
    static std::optional<QString> readPasswords(const CommandOptions &options, const Options &o,
                                                CardRequest &request);
    // One search, the card, the command and the checking search; the exit status.
    static int send(LinkSession &session, Console &console, const CardSelector &selector,
                    CardRequest request, bool json);
};
