#pragma once
// A card as one search found it: its record and the interface its reply came in on
// (commands to it go out of that interface).

#include "cardrecord.h"

#include <QString>
#include <QVector>

#include <memory>

struct FoundCard {
    std::shared_ptr<CardRecord> record;
    QString interfaceName;

    // "MAC%interface": what tells two cards apart (new cards share their factory MAC).
    QString key() const;
    static QString keyOf(const MacAddress &mac, const QString &interfaceName);
};

using CardRecordList = QVector<std::shared_ptr<CardRecord>>;
