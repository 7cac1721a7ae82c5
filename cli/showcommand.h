#pragma once
// idevuva-cli show: one search, then one card's details as the window's details panel
// gives them (its address as a URL, firmware, mask, gateway, protection, interface),
// with its serial, MAC and site warnings; or, with --json, the card as list --json
// gives it.

#include "command.h"

#include "foundcard.h"
#include "sitewarnings.h"

#include <QCoreApplication>
#include <QStringList>

class QTextStream;

class ShowCommand : public Command {
    Q_DECLARE_TR_FUNCTIONS(ShowCommand)

public:
    ShowCommand();

protected:
    int execute(const CommandOptions &options, Console &console, CardLink &link) const override;

private:
    // "LABEL:  value" lines, the values aligned; card texts made printable.
    static void writeDetails(const FoundCard &card, const QVector<SiteWarning> &warnings,
                             QTextStream &out);

    const QCommandLineOption m_json;
    const QCommandLineOption m_interface;
};
