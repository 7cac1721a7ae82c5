#pragma once
// One action on a card as the record keeps it: what was asked (each field before ->
// after), by whom, and how it ended. A password or any text made from one is never
// kept: a field named as a secret keeps only that it was set (RecordedAction::kept).

#include "cardstate.h"

#include <QString>
#include <QVector>

struct RecordedAction {
    enum class Kind { Settings, PlanRow, Reboot, FactoryReset, FirmwareUpload, MacWrite };
    enum class Outcome { Verified, NotVerified, Refused, NoAnswer, Failed };

    qint64 atMs = 0;
    QString user;
    QString host;
    QString site; // empty: no site known
    QString mac;  // the card's MAC when the action was asked
    QString serial;
    QString interfaceName;
    Kind kind = Kind::Settings;
    QVector<FieldChange> fields;
    Outcome outcome = Outcome::Verified;
    QString reason; // refused, failed: why
    QString newMac; // a factory MAC write: the MAC written

    static QString kindName(Kind kind);
    static bool kindFromName(const QString &name, Kind *kind);
    static QString outcomeName(Outcome outcome);
    static bool outcomeFromName(const QString &name, Outcome *outcome);
    // The fields as the record keeps them: a field whose values are not known to be
    // harmless (any but the card's addresses, flags, user, serial, MAC, firmware) keeps
    // its name and "set", never a value.
    static QVector<FieldChange> kept(const QVector<FieldChange> &fields);
    static const QString SET;
};
