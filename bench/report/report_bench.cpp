// The handover report of a large site: a record of 4096 cards and 4096 actions (made
// here, in a temporary SQLite file), the report made from it, and each writer: how long
// it takes and how many bytes it writes, and the process's peak memory. Prints a table;
// asserts nothing.
//
//   bench_report [CARDS]      (default: 4096)

#include "recordstore.h"
#include "reportbuilder.h"
#include "reportcsv.h"
#include "reporthtml.h"
#include "reportjson.h"
#include "reportpdf.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>
#include <sys/resource.h>

namespace {

constexpr qint64 T0 = 1765180800000LL; // 2025-12-08T08:00:00Z

// Builds card i from its index: i=2049 gives MAC 02:5A:C3:00:08:01, serial UPS-02049 and ip
// 10.1.8.1. Even indices have protection on.
CardState cardNumber(int i) {
    CardState card;
    card.mac = QStringLiteral("02:5A:C3:%1:%2:%3")
                   .arg(i >> 16, 2, 16, QLatin1Char('0'))
                   .arg((i >> 8) & 0xFF, 2, 16, QLatin1Char('0'))
                   .arg(i & 0xFF, 2, 16, QLatin1Char('0'))
                   .toUpper();
    card.interfaceName = QStringLiteral("eth0");
    card.key = card.mac + QStringLiteral("%eth0");
    card.serial = QStringLiteral("UPS-%1").arg(i, 5, 10, QLatin1Char('0'));
    card.ip = QStringLiteral("10.1.%1.%2").arg(i >> 8).arg(i & 0xFF);
    card.mask = QStringLiteral("255.255.0.0");
    card.gateway = QStringLiteral("10.1.0.1");
    card.firmware = QStringLiteral("2.1.0");
    card.protection = i % 2 == 0;
    return card;
}

// Writes the record in order: a first search with every card at 10.1.x.y, then one action per card
// moving its ip to 10.2.x.y, then a second search an hour later with the new addresses. The action
// times T0+1000+i stay between the two visits for any card count below 3,599,000. The first failed
// write returns false.
bool writeRecord(RecordStore &store, int cards) {
    SearchVisit visit;
    visit.atMs = T0;
    visit.site = QStringLiteral("bench");
    visit.host = QStringLiteral("bench-host");
    visit.user = QStringLiteral("bench");
    visit.interfaces = QStringList{QStringLiteral("eth0")};
    for (int i = 0; i < cards; ++i)
        visit.cards << cardNumber(i);
    if (!store.writeSearch(visit).ok())
        return false;
    for (int i = 0; i < cards; ++i) {
        RecordedAction action;
        action.atMs = T0 + 1000 + i;
        action.user = QStringLiteral("bench");
        action.host = QStringLiteral("bench-host");
        action.site = visit.site;
        action.mac = visit.cards[i].mac;
        action.serial = visit.cards[i].serial;
        action.interfaceName = QStringLiteral("eth0");
        action.fields = {{QStringLiteral("ip"), visit.cards[i].ip,
                          QStringLiteral("10.2.%1.%2").arg(i >> 8).arg(i & 0xFF)}};
        // Every seventh card (i = 0, 7, 14, …) is recorded as NoAnswer and the rest as Verified;
        // with 4096 cards that is 586 NoAnswer actions.
        action.outcome =
            i % 7 == 0 ? RecordedAction::Outcome::NoAnswer : RecordedAction::Outcome::Verified;
        if (!store.writeAction(action).ok())
            return false;
    }
    visit.atMs = T0 + 3600 * 1000;
    for (int i = 0; i < cards; ++i)
        visit.cards[i].ip = QStringLiteral("10.2.%1.%2").arg(i >> 8).arg(i & 0xFF);
    return store.writeSearch(visit).ok();
}

// ru_maxrss is the peak resident size in kilobytes on Linux. It never falls, so each row shows the
// highest so far, not that step's own use.
long peakKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Times one step in milliseconds and prints the size of the bytes it returns, with peak memory in
// whole megabytes (kilobytes / 1024, rounded down).
void row(const char *what, const std::function<QByteArray()> &write) {
    QElapsedTimer timer;
    timer.start();
    const QByteArray bytes = write();
    std::printf("%-10s %10lld %12lld %12ld\n", what, static_cast<long long>(timer.elapsed()),
                static_cast<long long>(bytes.size()), peakKb() / 1024);
}

} // namespace

int main(int argc, char *argv[]) {
    // Chooses the offscreen platform when none is set, so the program runs without a display; a
    // value already in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // toInt returns 0 for text that is not a number, which makes a record with no cards.
    const int cards = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 4096;
    QTemporaryDir dir;
    RecordStore store(RecordLocation::file(dir.filePath(QStringLiteral("record.sqlite"))));
    if (!store.open().ok() || !writeRecord(store, cards)) {
        std::fprintf(stderr, "bench_report: the record could not be made\n");
        return 1;
    }
    ReportBuilder::Options options;
    options.site = QStringLiteral("bench");
    options.technician = QStringLiteral("Bench");
    // The report is dated two hours after T0, after both visits and all actions.
    options.madeMs = T0 + 7200 * 1000;
    HandoverReport report;
    std::printf("%d cards, %d actions\n%-10s %10s %12s %12s\n", cards, cards, "step", "ms", "bytes",
                "peak MB");
    // Must run first because it fills the report the later rows write. Its bytes column is the
    // card count as text ("4096" is 4 bytes), not a report size.
    row("record", [&] {
        const RecordResult<HandoverReport> built = ReportBuilder::build(store, options);
        report = built.value;
        return QByteArray::number(report.cards.size());
    });
    row("json", [&] { return ReportJson::write(report); });
    row("csv", [&] { return ReportCsv::write(report); });
    row("html", [&] { return ReportHtml::write(report); });
    row("pdf", [&] { return ReportPdf::write(report); });
    return 0;
}
