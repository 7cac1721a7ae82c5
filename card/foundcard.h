#pragma once
// A card as one search found it: its record and the interface its reply came in on
// (commands to it go out of that interface).

#include "cardrecord.h"

#include <QString>
#include <QVector>

#include <memory>

using CardRecordList = QVector<std::shared_ptr<CardRecord>>;

struct FoundCard {
    FoundCard() = default;
    FoundCard(std::shared_ptr<CardRecord> found, QString interface)
        : record(std::move(found)), interfaceName(std::move(interface)) {}

    std::shared_ptr<CardRecord> record; // the latest record it answered with
    QString interfaceName;
    // Within one search: how many replies came for this MAC address on this interface,
    // and every record among them that differs from `record` (the others, the latest
    // first). A real card answers a discovery with one record; two records for
    // one card are two senders, one of them not the card (see hasConflictingReplies).
    int replies = 1;
    CardRecordList otherRecords;

    // "MAC%interface": what tells two cards apart (new cards share their factory MAC).
    QString key() const;
    static QString keyOf(const MacAddress &mac, const QString &interfaceName);

    // More than one record answered for this card in one search: which is the card's
    // cannot be told, so nothing is sent to it and nothing it reports is trusted.
    bool hasConflictingReplies() const { return !otherRecords.isEmpty(); }
    // The card answered the search exactly once, with one record: what it reports can
    // be taken as the card's (the firmware upgrade's check of a new version).
    bool answeredOnce() const { return replies == 1 && otherRecords.isEmpty(); }
    // The same card answered again (or another search found it again) with `again`:
    // it becomes the latest record, and the one it replaces is kept when it differs.
    void answeredAgain(const std::shared_ptr<CardRecord> &again, int moreReplies = 1);
    // The same card as a later search found it: its replies and records join these.
    void foundAgain(const FoundCard &later);
};
