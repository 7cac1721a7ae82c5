#pragma once
// One line of a card's or a site's history: a state the card was seen in (with what
// changed from its state before), or an action on it.

#include "cardstate.h"
#include "recordedaction.h"

#include <QString>
#include <QVector>

struct HistoryEntry {
    enum class Kind { State, Action };
    Kind kind = Kind::State;
    qint64 atMs = 0;
    QString site;
    CardState state;              // State: the card as seen from atMs on
    QVector<FieldChange> changes; // State: against its state before (empty: first seen)
    RecordedAction action;        // Action
};
