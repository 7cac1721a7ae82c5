#pragma once
// history: the timeline of one card (by MAC or serial) or of every card of a site, from
// the site record: the states it was seen in and the actions on it, newest first.

#include "command.h"

#include "historyentry.h"

#include <QJsonObject>

class HistoryCommand : public Command {
    Q_DECLARE_TR_FUNCTIONS(HistoryCommand)

public:
    HistoryCommand();

    static QJsonObject json(const HistoryEntry &entry);
    // One line: when, site, card, what happened, who, how it ended.
    static QString line(const HistoryEntry &entry);
    static QString changesText(const QVector<FieldChange> &changes);

protected:
    int execute(const CommandOptions &options, Console &console, CardLink &link) const override;

private:
    QCommandLineOption m_since;
    QCommandLineOption m_json;
};
