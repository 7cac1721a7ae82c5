#pragma once
// record: the site record's upkeep. "record check" runs the engine's integrity check
// and the record's own; "record prune --before DATE" removes the searches and states
// older than DATE, and the actions too with --actions.

#include "command.h"

class RecordStore;

class RecordCommand : public Command {
    Q_DECLARE_TR_FUNCTIONS(RecordCommand)

public:
    RecordCommand();

protected:
    int execute(const CommandOptions &options, Console &console, CardLink &link) const override;

private:
    int check(RecordStore &store, Console &console) const;
    int prune(const CommandOptions &options, RecordStore &store, Console &console) const;

    QCommandLineOption m_before;
    QCommandLineOption m_actions;
};
