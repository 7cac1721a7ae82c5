#pragma once
// idevuva-cli list: one search, then the cards as a table, JSON or the program's CSV,
// each with its site warnings (see SiteWarnings).

#include "command.h"

#include "cardlink.h"

#include <QCoreApplication>
#include <QStringList>
#include <QVector>

class HostNetworks;
class QTextStream;

class ListCommand : public Command {
    Q_DECLARE_TR_FUNCTIONS(ListCommand)

public:
    ListCommand();

    // The cards as a plan sheet on standard output (the bytes of the window's
    // "Exportar planejamento"; a terminal gets each line printable).
    static void writePlan(const QVector<FoundCard> &cards, Console &console);

protected:
    int execute(const CommandOptions &options, Console &console, CardLink &link) const override;

private:
    enum class Format { Table, Json, Csv, Plan };
    static void write(const QVector<FoundCard> &cards, const HostNetworks &networks, Format format,
                      Console &console);

    const QCommandLineOption m_json;
    const QCommandLineOption m_csv;
    const QCommandLineOption m_asPlan;
    const QCommandLineOption m_interface;
    const QCommandLineOption m_wait;
};
