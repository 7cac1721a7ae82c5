#pragma once
// idevuva-cli set: one card's network and access settings, checked by the settings
// dialog's rules before anything is sent, then verified by a new search.

#include "console.h"

#include <QCoreApplication>
#include <QStringList>

class CardLink;

class SetCommand {
    Q_DECLARE_TR_FUNCTIONS(SetCommand)

public:
    static int run(const QStringList &arguments, Console &console, CardLink &link);
};
