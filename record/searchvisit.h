#pragma once
// One search as the record keeps it: when, where, by whom, on which interfaces (and
// which of them failed, and why), and the cards that answered.

#include "cardstate.h"

#include <QString>
#include <QStringList>
#include <QVector>

struct InterfaceFailure {
    QString interfaceName;
    QString reason;
};

struct SearchVisit {
    qint64 atMs = 0; // milliseconds since the epoch, UTC
    QString site;
    QString host;
    QString user; // the operating system's user
    QStringList interfaces;
    QVector<InterfaceFailure> failures;
    QVector<CardState> cards;
};
