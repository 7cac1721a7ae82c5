#pragma once
// Makes a handover report from the site record: the site's cards that answered in the
// span (their newest state, first and last seen, open warnings, the plan's verdict when
// a plan is given), the actions of the span, and the cards that answered before it and
// not in it. It only reads the record.

#include "handoverreport.h"
#include "recordstore.h"
#include "siteplan.h"

#include <QCoreApplication>
#include <QString>

#include <optional>

class ReportBuilder {
    Q_DECLARE_TR_FUNCTIONS(ReportBuilder)

public:
    struct Options {
        QString site;                  // empty: the site searched last
        std::optional<qint64> sinceMs; // nothing: the site's last visit
        std::optional<SitePlan> plan;
        QString technician;
        QString host;
        QString version;
        qint64 madeMs = 0;
    };

    static RecordResult<HandoverReport> build(RecordStore &store, const Options &options);
    // A site's last visit begins with its first search on the (local) day of its last
    // search: a commissioning day's searches, from the window's or the command line's
    // runs, make one visit. `searchTimes` oldest first; 0 when there are none.
    static qint64 lastVisitStart(const QVector<qint64> &searchTimes);

private:
    static RecordResult<QString> siteToReport(RecordStore &store, const QString &asked);
    static void addCards(HandoverReport &report, const QVector<RecordStore::SeenCard> &seen,
                         qint64 fromMs, const Options &options);
    static bool addActions(HandoverReport &report, RecordStore &store, QString *problem);
};
