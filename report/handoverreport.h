#pragma once
// A handover report: what the site record knows of one site over a span, as a value the
// writers (JSON, CSV, HTML, PDF) turn into a document. It holds the site's cards with
// their addresses, protection (yes or no) and firmware, the actions of the span with
// their outcomes, and the cards that did not answer in it. It never holds a password, a
// text made from one, or the name of a password file: the record keeps none, and a
// field kept only as "set" stays "set".

#include "cardstate.h"
#include "recordedaction.h"

#include <QString>
#include <QStringList>
#include <QVector>

struct ReportHeader {
    QString site;
    qint64 fromMs = 0; // the span: its first search (or the time asked) ...
    qint64 toMs = 0;   // ... to its last search or action
    QString technician;
    QString host;
    QString version; // the program's
    qint64 madeMs = 0;
};

struct ReportSummary {
    int found = 0;       // cards that answered in the span
    int changed = 0;     // cards that an action of the span reached
    int verified = 0;    // of those, the cards whose last action was verified
    int notVerified = 0; // the others
    int absent = 0;
    int warnings = 0; // open warnings of the cards found
};

struct ReportCard {
    QString serial;
    QString mac;
    QString ip;
    QString mask;
    QString gateway;
    bool dhcp = false;
    bool protection = false; // whether the card asks for a password, never the password
    QString firmware;
    qint64 firstSeenMs = 0;
    qint64 lastSeenMs = 0;
    QStringList warnings;  // stable names: address-conflict, no-address
    QStringList conflicts; // address-conflict: the other cards on the address
    QString plan;          // as-planned, differs, unexpected; empty without a plan
    QString planFields;    // differs: the settings that differ, "ip, gateway"
};

struct ReportAction {
    qint64 atMs = 0;
    QString serial;
    QString mac;
    RecordedAction::Kind kind = RecordedAction::Kind::Settings;
    QVector<FieldChange> fields; // before -> after, as the record keeps them
    QString who;                 // user@host
    RecordedAction::Outcome outcome = RecordedAction::Outcome::Verified;
    QString reason;
    QString newMac; // a factory MAC write: the MAC written
};

struct HandoverReport {
    ReportHeader header;
    ReportSummary summary;
    bool withPlan = false;
    QVector<ReportCard> cards;
    QVector<ReportAction> actions;
    QVector<ReportCard> absent;
};
