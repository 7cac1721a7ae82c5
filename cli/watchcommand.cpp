#include "watchcommand.h"

#include "cardevents.h"
#include "cardjson.h"
#include "exitstatus.h"
#include "failuretext.h"
#include "hostnetworks.h"
#include "stopsignals.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QTimer>

#include <cmath>

WatchCommand::WatchCommand()
    : Command(QStringLiteral("watch"),
              QStringLiteral("watch [--interval SECONDS] [--interface IF]"),
              tr("search again and again; the changes as JSON lines"),
              tr("Searches again and again until stopped (SIGINT or SIGTERM) and writes each\n"
                 "card that appeared, changed or is gone as one JSON object per line."),
              0, 0),
      m_interval(QStringLiteral("interval"),
                 tr("Start a search every SECONDS (default %1, at least %2).")
                     .arg(DEFAULT_INTERVAL_S)
                     .arg(MIN_INTERVAL_S),
                 QStringLiteral("SECONDS")),
      m_interface(interfaceOption()) {
    addOption(m_interval);
    addOption(m_interface);
}

int WatchCommand::execute(const CommandOptions &options, Console &console, CardLink &link) const {
    const std::optional<qint64> intervalMs = readInterval(options, console);
    if (!intervalMs)
        return EXIT_BAD_INPUT;
    return watch(console, link, options.value(m_interface), *intervalMs);
}

std::optional<qint64> WatchCommand::readInterval(const CommandOptions &options,
                                                 Console &console) const {
    double seconds = DEFAULT_INTERVAL_S;
    if (options.isSet(m_interval)) {
        bool ok = false;
        seconds = options.value(m_interval).toDouble(&ok);
        if (!ok || !std::isfinite(seconds) || seconds < MIN_INTERVAL_S ||
            seconds > MAX_INTERVAL_S) {
            console.problem(tr("--interval needs a number of seconds from %1 to %2, not \"%3\"")
                                .arg(MIN_INTERVAL_S)
                                .arg(MAX_INTERVAL_S)
                                .arg(options.value(m_interval)));
            return std::nullopt;
        }
    }
    return qint64(seconds * 1000);
}

int WatchCommand::watch(Console &console, CardLink &link, const QString &onlyInterface,
                        qint64 intervalMs) {
    // A search, its events, and a wait until `interval` after its start (none when it
    // took longer); a stop asked for meanwhile ends the program once the search in
    // progress has been written.
    bool stopping = false;
    QEventLoop waiting;
    StopSignals stop([&](int) {
        stopping = true;
        waiting.quit();
    });
    if (!stop.isWatching()) {
        console.problem(stop.error());
        return EXIT_CARD_FAILED;
    }
    QTimer next;
    next.setSingleShot(true);
    QObject::connect(&next, &QTimer::timeout, &waiting, &QEventLoop::quit);
    CardEvents events;
    QElapsedTimer started;
    for (;;) {
        started.start();
        const SearchResult result = link.searchAll(onlyInterface);
        stop.poll();
        report(console, result, events, stopping);
        if (stopping)
            break;
        const qint64 left = intervalMs - started.elapsed();
        if (left > 0) {
            next.start(int(left));
            waiting.exec();
            next.stop();
        }
        stop.poll();
        if (stopping)
            break;
    }
    return EXIT_DONE;
}

void WatchCommand::report(Console &console, const SearchResult &result, CardEvents &events,
                          bool stopping) {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    if (result.reached == 0) {
        // The cards stay as last found: a search that went out nowhere says nothing of
        // them. A stop from the terminal (Ctrl+C) reaches the capture helper too and
        // fails the search it was making: that failure is not reported.
        if (!stopping)
            write(console, failureLine(FailureText::reason(result.error), now));
        return;
    }
    // An interface that failed beside others that worked: said, and the search counts.
    if (result.error.kind != LinkError::None)
        console.problem(FailureText::reason(result.error));
    // Each card with its warnings among the cards of this search.
    QVector<QJsonObject> cards;
    for (const QJsonValue &card : CardJson::cards(result.cards, HostNetworks::fromSystem()))
        cards << card.toObject();
    for (const CardEvent &event : events.next(cards))
        write(console, eventLine(event, now));
}

QJsonObject WatchCommand::eventLine(const CardEvent &event, const QDateTime &time) {
    QJsonObject line{
        {QStringLiteral("time"), time.toString(Qt::ISODateWithMs)},
        {QStringLiteral("event"), CardEvent::name(event.kind)},
        {QStringLiteral("card"), event.card},
    };
    if (event.kind == CardEvent::Changed)
        line.insert(QStringLiteral("changes"), event.changes);
    return line;
}

QJsonObject WatchCommand::failureLine(const QString &reason, const QDateTime &time) {
    return QJsonObject{
        {QStringLiteral("time"), time.toString(Qt::ISODateWithMs)},
        {QStringLiteral("event"), QStringLiteral("search-failed")},
        {QStringLiteral("reason"), reason},
    };
}

void WatchCommand::write(Console &console, const QJsonObject &line) {
    console.out() << Console::json(QJsonDocument(line), QJsonDocument::Compact) << '\n';
    console.out().flush();
}
