#pragma once
// idevuva-cli list: one search, then the cards as a table, JSON or the program's CSV.

#include "console.h"

#include <QCoreApplication>
#include <QStringList>

class CardLink;

class ListCommand {
    Q_DECLARE_TR_FUNCTIONS(ListCommand)

public:
    static int run(const QStringList &arguments, Console &console, CardLink &link);
};
