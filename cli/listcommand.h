#pragma once
// idevuva-cli list: one search, then the cards as a table, JSON or the program's CSV,
// each with its site warnings (see SiteWarnings).

#include "console.h"

#include "cardlink.h"

#include <QCoreApplication>
#include <QStringList>
#include <QVector>

class HostNetworks;
class QTextStream;

class ListCommand {
    Q_DECLARE_TR_FUNCTIONS(ListCommand)

public:
    static int run(const QStringList &arguments, Console &console, CardLink &link);

private:
    enum class Format { Table, Json, Csv };
    static void write(const QVector<FoundCard> &cards, const HostNetworks &networks, Format format,
                      Console &console);
};
