#pragma once
// One event of watch (the JSON object it writes by default) as a line for a person
// watching a terminal: this computer's time to the second, the event in words, the
// card's MAC, IP (the columns so far of one width), serial number and interface, its
// warnings in words, and what changed (each field with its old and new value) or why the
// search failed.

#include <QCoreApplication>
#include <QJsonObject>
#include <QString>

class WatchText {
    Q_DECLARE_TR_FUNCTIONS(WatchText)

public:
    static QString line(const QJsonObject &event);
};
