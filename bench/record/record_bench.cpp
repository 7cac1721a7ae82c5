// The site record on SQLite: how long a large search takes to be written, how fast a
// card's history and a site's comparison come back from a year of daily visits, and how
// many bytes a visit adds per card when nothing changed and when every card changed.
// Prints a table; asserts nothing.
//
//   bench_record [FOLDER]      (default: a temporary folder)

#include "recordstore.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <cstdio>

namespace {

constexpr qint64 DAY = 24 * 3600 * 1000LL;
constexpr qint64 T0 = 1735689600000LL; // 2025-01-01T00:00:00Z

QVector<CardState> site(int cards, int generation) {
    QVector<CardState> states;
    states.reserve(cards);
    for (int i = 0; i < cards; ++i) {
        CardState card;
        card.mac = QStringLiteral("02:5A:C3:%1:%2:%3")
                       .arg(i >> 16, 2, 16, QLatin1Char('0'))
                       .arg((i >> 8) & 0xFF, 2, 16, QLatin1Char('0'))
                       .arg(i & 0xFF, 2, 16, QLatin1Char('0'))
                       .toUpper();
        card.interfaceName = QStringLiteral("eth0");
        card.key = card.mac + QStringLiteral("%eth0");
        card.serial = QStringLiteral("UPS-%1").arg(i, 5, 10, QLatin1Char('0'));
        card.ip = QStringLiteral("10.%1.%2.%3").arg(generation % 250).arg(i >> 8).arg(i & 0xFF);
        card.mask = QStringLiteral("255.255.0.0");
        card.gateway = QStringLiteral("10.0.0.1");
        card.firmware = QStringLiteral("2.1.0");
        states << card;
    }
    return states;
}

SearchVisit visit(const QString &name, qint64 at, QVector<CardState> cards) {
    SearchVisit v;
    v.atMs = at;
    v.site = name;
    v.host = QStringLiteral("bench");
    v.user = QStringLiteral("bench");
    v.interfaces = QStringList{QStringLiteral("eth0")};
    v.cards = std::move(cards);
    return v;
}

// The record file's size once its write-ahead log is folded in (the log's pages are
// used again after each checkpoint: what stays is the file).
qint64 bytesOf(const QString &path) {
    {
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("size"));
        db.setDatabaseName(path);
        if (db.open())
            QSqlQuery(db).exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("size"));
    return QFileInfo(path).size();
}

double msSince(const QElapsedTimer &timer) {
    return timer.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir temporary;
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : temporary.path();
    std::printf("%-58s %12s\n", "measure", "value");

    {
        RecordStore store(RecordLocation::file(folder + QStringLiteral("/large.sqlite")));
        if (!store.open().ok())
            return 1;
        const SearchVisit large = visit(QStringLiteral("large"), T0, site(16384, 0));
        QElapsedTimer timer;
        timer.start();
        store.writeSearch(large);
        std::printf("%-58s %9.1f ms\n", "16,384-card search written (new site)", msSince(timer));
        timer.restart();
        store.writeSearch(visit(QStringLiteral("large"), T0 + 1000, large.cards));
        std::printf("%-58s %9.1f ms\n", "16,384-card search written (nothing changed)",
                    msSince(timer));
    }

    const QString yearPath = folder + QStringLiteral("/year.sqlite");
    RecordStore store(RecordLocation::file(yearPath));
    if (!store.open().ok())
        return 1;
    const QVector<CardState> same = site(4096, 0);
    qint64 before = 0;
    for (int day = 0; day < 365; ++day) {
        // Every 30th day every card gets a new address; the other days nothing changes.
        const bool changed = day % 30 == 29;
        const qint64 start = bytesOf(yearPath);
        store.writeSearch(visit(QStringLiteral("plant"), T0 + day * DAY,
                                changed ? site(4096, day)
                                        : (day % 30 == 0 && day > 0 ? site(4096, day - 1) : same)));
        if (day == 1)
            before = start;
        if (day == 28)
            std::printf("%-58s %9.1f B\n",
                        "bytes per card, a visit in which nothing changed (days 1-28)",
                        double(bytesOf(yearPath) - before) / 4096 / 28);
        if (day == 29)
            std::printf("%-58s %9.1f B\n", "bytes per card, a visit in which every card changed",
                        double(bytesOf(yearPath) - start) / 4096);
    }
    std::printf("%-58s %9.1f MB\n", "365 daily visits of 4,096 cards (12 changes): record size",
                bytesOf(yearPath) / 1e6);
    QElapsedTimer timer;
    timer.start();
    const auto history = store.cardHistory(QStringLiteral("02:5A:C3:00:08:00"));
    std::printf("%-58s %9.1f ms (%d entries)\n", "history of one card", msSince(timer),
                int(history.value.size()));
    timer.restart();
    const auto snapshot = store.snapshot(QStringLiteral("plant"));
    const SiteDiff diff = SiteDiff::compare(snapshot.value, site(4096, 400));
    std::printf("%-58s %9.1f ms (%d changed)\n", "diff of the site against its last visit",
                msSince(timer), int(diff.changedCards().size()));
    timer.restart();
    const auto old = store.snapshot(QStringLiteral("plant"), T0 + 100 * DAY);
    std::printf("%-58s %9.1f ms (%d cards)\n", "the site as it was on day 100", msSince(timer),
                int(old.value.cards.size()));
    return 0;
}
