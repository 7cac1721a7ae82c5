// bench_mainwindow: start-up and large-site figures of the main window.
//
//   bench_mainwindow startup        the program's main window: time from process start
//                                   to the window shown, resident memory once idle
//   bench_mainwindow floor          the same for an empty 640 x 510 QMainWindow
//   bench_mainwindow bigsite [IF] [--plan N] [--filter TEXT] [--untimed]
//                                   the first search on the segment, whose cards answer
//                                   on interface IF (default: the segment's first host
//                                   end, $SEG_HOST_IF): the longest time the GUI thread
//                                   went without handling events, the time from each
//                                   card's reply to its row, resident memory after.
//                                   --plan N: a site plan naming the first N cards of
//                                   the segment (serial=SITE mac=02:5A:C3:B0:00:00
//                                   ip=10.30.0.1 mask=255.255.0.0 gateway=10.30.255.254
//                                   count=...: SITE0, SITE1, ...) is open before the
//                                   search, every other row planning another address
//                                   of the network; --filter TEXT: TEXT is typed in the filter
//                                   before the search; --untimed: no reply times are
//                                   kept (for the resident memory of the window alone)
//
//   bench_mainwindow sortfilter N   the card list alone, N cards (no network): the time
//                                   one sort by IP takes, and one filter keystroke
//
// Prints one line of key=value figures. Run inside a simulated segment
// (bench/mainwindow_bench.sh does).
//
// GUI CPU per card: the CPU time the GUI thread used from the search's start to its end
// (the 5 ms pulse included), per card listed: less noisy than the times on a busy machine.
//
// Reply to row: a thread of this process receives the card frames on IF with a packet
// socket and keeps the kernel's receive time of each card's first reply; the GUI thread
// notes the time at which the card's MAC cell enters the table. Both are wall-clock
// times of the same machine.

#include "cardfiltermodel.h"
#include "cardlistmodel.h"
#include "mainwindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QMainWindow>
#include <QMutex>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <arpa/inet.h>
#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace {

constexpr quint16 CARD_ETHERTYPE = 0x4444;

// Milliseconds since this process started, from the kernel's start time.
double msSinceProcessStart() {
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    const double startTicks = fields.value(19).toDouble(); // field 22 of the whole line
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    const double nowMs = double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
    return nowMs - startTicks * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

long residentKiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

// CPU time the calling thread has used.
qint64 threadCpuNs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

qint64 wallNs() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

QString macText(const unsigned char *mac) {
    return QString::asprintf("%02X:%02X:%02X:%02X:%02X:%02X", mac[0], mac[1], mac[2], mac[3],
                             mac[4], mac[5]);
}

// The receive time of each card's first frame on one interface.
class ReplyClock {
public:
    ~ReplyClock() { stop(); }

    QString start(const QString &interfaceName) {
        m_socket = ::socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, htons(CARD_ETHERTYPE));
        if (m_socket < 0)
            return QStringLiteral("socket: %1").arg(QString::fromLocal8Bit(strerror(errno)));
        const int on = 1;
        ::setsockopt(m_socket, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
        const int buffer = 16 * 1024 * 1024;
        ::setsockopt(m_socket, SOL_SOCKET, SO_RCVBUFFORCE, &buffer, sizeof buffer);
        sockaddr_ll address{};
        address.sll_family = AF_PACKET;
        address.sll_protocol = htons(CARD_ETHERTYPE);
        address.sll_ifindex = int(if_nametoindex(interfaceName.toLocal8Bit().constData()));
        if (address.sll_ifindex == 0 ||
            ::bind(m_socket, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
            return QStringLiteral("bind %1: %2")
                .arg(interfaceName, QString::fromLocal8Bit(strerror(errno)));
        m_thread = std::thread([this] { run(); });
        return QString();
    }

    void stop() {
        m_quit = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_socket >= 0)
            ::close(m_socket);
        m_socket = -1;
    }

    QHash<QString, qint64> firstReplies() const {
        QMutexLocker lock(&m_mutex);
        return m_first;
    }

private:
    void run() {
        unsigned char frame[2048];
        char control[256];
        while (!m_quit) {
            pollfd ready{m_socket, POLLIN, 0};
            if (::poll(&ready, 1, 50) <= 0)
                continue;
            iovec data{frame, sizeof frame};
            msghdr message{};
            message.msg_iov = &data;
            message.msg_iovlen = 1;
            message.msg_control = control;
            message.msg_controllen = sizeof control;
            const ssize_t length = ::recvmsg(m_socket, &message, 0);
            if (length < 14)
                continue;
            qint64 at = wallNs();
            for (cmsghdr *c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
                if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS) {
                    timespec stamp{};
                    std::memcpy(&stamp, CMSG_DATA(c), sizeof stamp);
                    at = qint64(stamp.tv_sec) * 1000000000 + stamp.tv_nsec;
                }
            }
            const QString source = macText(frame + 6);
            QMutexLocker lock(&m_mutex);
            if (!m_first.contains(source))
                m_first.insert(source, at);
        }
    }

    int m_socket = -1;
    std::thread m_thread;
    std::atomic<bool> m_quit{false};
    mutable QMutex m_mutex;
    QHash<QString, qint64> m_first;
};

double percentile(std::vector<double> values, double p) {
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    const size_t at = std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5));
    return values[at];
}

struct BigSiteOptions {
    QString interfaceName;
    int planned = 0;   // cards the open plan names (0: no plan)
    QString filter;    // typed in the filter before the search
    bool timed = true; // the time from each reply to its row is kept
};

// A plan naming the first `count` cards of the segment by serial and MAC, as
// mainwindow_bench.sh's segment makes them: every other row as the card is, the others
// another address of its network (settings the rules accept).
QString writePlan(const QString &fileName, int count) {
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    QByteArray text = "serial;mac;ip;mask;gateway\n";
    for (int i = 0; i < count; ++i) {
        const quint32 ip = 0x0A1E0001u + quint32(i) + (i % 2 == 0 ? 0u : 0x8000u);
        text += QStringLiteral("SITE%1;02:5A:C3:B0:%2:%3;%4.%5.%6.%7;255.255.0.0;10.30.255.254\n")
                    .arg(i)
                    .arg((i >> 8) & 0xFF, 2, 16, QLatin1Char('0'))
                    .arg(i & 0xFF, 2, 16, QLatin1Char('0'))
                    .arg(ip >> 24)
                    .arg((ip >> 16) & 0xFF)
                    .arg((ip >> 8) & 0xFF)
                    .arg(ip & 0xFF)
                    .toUpper()
                    .toLatin1();
    }
    return file.write(text) == text.size() ? QString() : file.errorString();
}

int bigSite(const BigSiteOptions &options) {
    ReplyClock replies;
    if (options.timed) {
        const QString failed = replies.start(options.interfaceName);
        if (!failed.isEmpty()) {
            std::fprintf(stderr, "%s\n", qPrintable(failed));
            return 1;
        }
    }
    CardLink link(QStringLiteral(IDEVUVA_CAPTURE_BUILD_PATH));
    MainWindow window(link);
    QTemporaryDir planDir;
    if (options.planned > 0) {
        const QString planFile = planDir.filePath(QStringLiteral("plan.csv"));
        const QString failed = writePlan(planFile, options.planned);
        if (!failed.isEmpty() || !window.openPlanFile(planFile)) {
            std::fprintf(stderr, "the plan %s: %s\n", qPrintable(planFile), qPrintable(failed));
            return 1;
        }
    }
    if (!options.filter.isEmpty())
        window.setListFilter(options.filter);
    auto *table = window.findChild<QTableView *>(QStringLiteral("cardTable"));
    QHash<QString, qint64> rowShown;
    // A card's row is shown when the table's model has it.
    if (options.timed)
        QObject::connect(table->model(), &QAbstractItemModel::rowsInserted,
                         [&](const QModelIndex &, int firstRow, int lastRow) {
                             const qint64 now = wallNs();
                             for (int row = firstRow; row <= lastRow; ++row) {
                                 const QString mac =
                                     table->model()->index(row, 1).data().toString();
                                 if (!mac.isEmpty() && !rowShown.contains(mac))
                                     rowShown.insert(mac, now);
                             }
                         });
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;

    // The event loop's pulse: a 5 ms timer; the longest interval between two of its
    // ticks while the search runs bounds the time the thread handled no event.
    QElapsedTimer clock;
    qint64 lastTick = -1;
    qint64 longestGap = 0;
    bool measuring = false;
    QTimer pulse;
    pulse.setTimerType(Qt::PreciseTimer);
    QObject::connect(&pulse, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        if (window.isSearching()) {
            if (measuring)
                longestGap = std::max(longestGap, now - lastTick);
            measuring = true;
        }
        lastTick = now;
    });
    clock.start();
    pulse.start(5);
    const qint64 cpuBefore = threadCpuNs();

    QSignalSpy searched(&window, &MainWindow::searchFinished);
    if (!searched.wait(15000))
        return 1;
    // The last tick before the end counts too.
    longestGap = std::max(longestGap, clock.nsecsElapsed() - lastTick);
    const qint64 cpuUsed = threadCpuNs() - cpuBefore;
    replies.stop();
    const long resident = residentKiB();

    std::vector<double> latencies;
    const QHash<QString, qint64> first = replies.firstReplies();
    // How long the replies took to arrive, and the rows to be shown, first to last.
    const auto span = [](const QHash<QString, qint64> &times) {
        if (times.isEmpty())
            return -1.0;
        const auto [low, high] = std::minmax_element(times.constBegin(), times.constEnd());
        return double(*high - *low) / 1e6;
    };
    for (auto it = rowShown.constBegin(); it != rowShown.constEnd(); ++it) {
        const auto reply = first.constFind(it.key());
        if (reply != first.constEnd())
            latencies.push_back(double(it.value() - *reply) / 1e6);
    }
    std::printf(
        "cards=%d on_wire=%d shown=%d gap_ms=%.1f reply_to_row_median_ms=%.1f "
        "reply_to_row_p95_ms=%.1f reply_to_row_max_ms=%.1f timed=%d rss_kib=%ld "
        "row0_selected=%d gui_cpu_us_per_card=%.1f replies_span_ms=%.1f rows_span_ms=%.1f\n",
        int(window.listedCards().size()), options.timed ? int(first.size()) : -1,
        table->model()->rowCount(), double(longestGap) / 1e6, percentile(latencies, 0.5),
        percentile(latencies, 0.95), percentile(latencies, 1.0), int(latencies.size()), resident,
        table->model()->rowCount() > 0 && table->selectionModel()->isRowSelected(0, QModelIndex())
            ? 1
            : 0,
        window.listedCards().isEmpty()
            ? -1.0
            : double(cpuUsed) / 1e3 / double(window.listedCards().size()),
        span(first), span(rowShown));
    return 0;
}

} // namespace

// The card list of `count` made-up cards, sorted by IP, then filtered by a text typed
// one key at a time (the longest keystroke counts); medians of 5 sorts.
int sortAndFilter(int count) {
    CardListModel cards;
    CardFilterModel view(cards);
    QTableView table;
    table.setModel(&view);
    table.resize(441, 250);
    table.show();
    cards.beginRound();
    for (int i = 0; i < count; ++i) {
        auto record = std::make_shared<CardRecord>();
        record->setSerialNumber(QByteArray("NB-") + QByteArray::number((i * 7919) % count));
        record->setMac({0x02, 0x5A, 0xC3, 0xB0, quint8(i >> 8), quint8(i)});
        record->setIp(0x0A1E0000u + quint32((i * 2654435761u) % 65536u));
        cards.take(FoundCard{record, QStringLiteral("eth0")});
    }
    cards.endRound();
    std::vector<double> sorts;
    for (int run = 0; run < 5; ++run) {
        QElapsedTimer clock;
        clock.start();
        view.sort(run % 2 == 0 ? CardListModel::IpColumn : CardListModel::SerialColumn);
        QCoreApplication::processEvents();
        if (run % 2 == 0)
            sorts.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    view.sort(CardListModel::IpColumn);
    double longestKey = 0;
    QString typed;
    for (const QChar key : QStringLiteral("10.30.1")) {
        typed += key;
        QElapsedTimer clock;
        clock.start();
        view.setFilterText(typed);
        QCoreApplication::processEvents();
        longestKey = std::max(longestKey, double(clock.nsecsElapsed()) / 1e6);
    }
    std::sort(sorts.begin(), sorts.end());
    std::printf("cards=%d sort_ip_ms=%.1f filter_key_max_ms=%.1f shown=%d\n", count,
                sorts.at(sorts.size() / 2), longestKey, view.rowCount());
    return 0;
}

int main(int argc, char *argv[]) {
    const QByteArray mode = argc > 1 ? QByteArray(argv[1]) : QByteArray();
    QApplication app(argc, argv);

    if (mode == "floor" || mode == "startup") {
        CardLink link(QStringLiteral(IDEVUVA_CAPTURE_BUILD_PATH));
        std::unique_ptr<QMainWindow> window;
        if (mode == "floor") {
            window = std::make_unique<QMainWindow>();
            window->setFixedSize(640, 510);
        } else {
            window = std::make_unique<MainWindow>(link);
        }
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get()))
            return 1;
        const double shownMs = msSinceProcessStart();
        // Idle: past the first search (one second after start, then a 2.5 s search).
        QTest::qWait(4500);
        std::printf("shown_ms=%.1f rss_kib=%ld\n", shownMs, residentKiB());
        return 0;
    }
    if (mode == "sortfilter")
        return sortAndFilter(argc > 2 ? std::atoi(argv[2]) : 4096);
    if (mode == "bigsite") {
        BigSiteOptions options;
        options.interfaceName = qEnvironmentVariable("SEG_HOST_IF");
        for (int i = 2; i < argc; ++i) {
            const QByteArray arg(argv[i]);
            if (arg == "--plan" && i + 1 < argc)
                options.planned = std::atoi(argv[++i]);
            else if (arg == "--filter" && i + 1 < argc)
                options.filter = QString::fromLocal8Bit(argv[++i]);
            else if (arg == "--untimed")
                options.timed = false;
            else
                options.interfaceName = QString::fromLocal8Bit(arg);
        }
        return bigSite(options);
    }
    std::fprintf(stderr, "usage: bench_mainwindow startup|floor|sortfilter [N]|bigsite [INTERFACE] "
                         "[--plan N] [--filter TEXT] [--untimed]\n");
    return 2;
}
