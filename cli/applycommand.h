#pragma once
// idevuva-cli apply: many cards from a spreadsheet. Every row is checked before
// anything is sent; then one command per card and one search that verifies them.

#include "console.h"

#include <QCoreApplication>
#include <QStringList>

class CardLink;

class ApplyCommand {
    Q_DECLARE_TR_FUNCTIONS(ApplyCommand)

public:
    static int run(const QStringList &arguments, Console &console, CardLink &link);
};
