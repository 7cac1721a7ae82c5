#pragma once
// idevuva-cli watch: searches again and again until SIGINT or SIGTERM and writes what
// changed as one line per event (appeared, changed, gone, search-failed): a JSON object,
// for a service whose journal keeps a site's history, or a line of text for a person
// watching a terminal.

#include "command.h"

#include "cardlink.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QJsonObject>
#include <QStringList>

#include <optional>

struct CardEvent;
class CardEvents;

class RecordSession;

class WatchCommand : public Command {
    Q_DECLARE_TR_FUNCTIONS(WatchCommand)

public:
    static constexpr int DEFAULT_INTERVAL_S = 30;
    static constexpr int MIN_INTERVAL_S = 3;
    static constexpr int MAX_INTERVAL_S = 86400;

    WatchCommand();

protected:
    int execute(const CommandOptions &options, Console &console, CardLink &link) const override;

private:
    enum class Format { Json, Text };
    // The format asked for; nothing when it is refused (said).
    std::optional<Format> readFormat(const CommandOptions &options, Console &console) const;
    // The interval asked for, in milliseconds; nothing when it is refused (said).
    std::optional<qint64> readInterval(const CommandOptions &options, Console &console) const;
    // Searches every `intervalMs` until a stop is asked for; the exit status.
    static int watch(Console &console, CardLink &link, RecordSession *record,
                     const QString &onlyInterface, qint64 intervalMs, Format format);
    // Each card of an event gains since_last_visit when the record is on: against the
    // site's last visit before this watch.
    static void markSinceLastVisit(QVector<CardEvent> &events, const SearchResult &result,
                                   RecordSession &record, const QString &onlyInterface);
    // `interfaceProblem`: the failure of an interface beside others said last (empty:
    // none), said again only when it changes.
    static void report(Console &console, const SearchResult &result, CardEvents &events,
                       QString &interfaceProblem, bool stopping, Format format,
                       RecordSession *record = nullptr, const QString &onlyInterface = QString());
    // {"time": ..., "event": ..., "card": {...}[, "changes": {...}]}
    static QJsonObject eventLine(const CardEvent &event, const QDateTime &time);
    // {"time": ..., "event": "search-failed", "reason": ...}
    static QJsonObject failureLine(const QString &reason, const QDateTime &time);
    static void write(Console &console, const QJsonObject &line, Format format);

    const QCommandLineOption m_format;
    const QCommandLineOption m_interval;
    const QCommandLineOption m_interface;
};
