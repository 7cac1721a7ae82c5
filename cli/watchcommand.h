#pragma once
// idevuva-cli watch: searches again and again until SIGINT or SIGTERM and writes what
// changed as one JSON object per line (appeared, changed, gone, search-failed), for a
// service whose journal keeps a site's history.

#include "console.h"

#include "cardlink.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QJsonObject>
#include <QStringList>

struct CardEvent;
class CardEvents;

class WatchCommand {
    Q_DECLARE_TR_FUNCTIONS(WatchCommand)

public:
    static constexpr int DEFAULT_INTERVAL_S = 30;
    static constexpr int MIN_INTERVAL_S = 3;
    static constexpr int MAX_INTERVAL_S = 86400;

    static int run(const QStringList &arguments, Console &console, CardLink &link);

private:
    static void report(Console &console, const SearchResult &result, CardEvents &events,
                       bool stopping);
    // {"time": ..., "event": ..., "card": {...}[, "changes": {...}]}
    static QJsonObject eventLine(const CardEvent &event, const QDateTime &time);
    // {"time": ..., "event": "search-failed", "reason": ...}
    static QJsonObject failureLine(const QString &reason, const QDateTime &time);
    static void write(Console &console, const QJsonObject &line);
};
