#include "applycommand.h"

#include "commandoptions.h"
#include "exitstatus.h"
#include "linksession.h"
#include "provisioner.h"
#include "provisioningsheet.h"
#include "resultreport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

namespace {

// A spreadsheet of thousands of cards is a few hundred kilobytes.
constexpr qint64 MAX_SHEET_BYTES = 1024 * 1024;

QString kindOfFile(mode_t mode) {
    if (S_ISDIR(mode))
        return ApplyCommand::tr("a directory");
    if (S_ISFIFO(mode))
        return ApplyCommand::tr("a FIFO");
    if (S_ISCHR(mode))
        return ApplyCommand::tr("a character device");
    if (S_ISBLK(mode))
        return ApplyCommand::tr("a block device");
    if (S_ISSOCK(mode))
        return ApplyCommand::tr("a socket");
    return ApplyCommand::tr("not a file");
}

// The bytes of the sheet at `path` ("-": standard input): a regular file of at most
// 1 MiB, else nothing and why in `why`. A FIFO, a device or a directory could have apply wait or
// read without end; the checks are made on what was opened (without waiting for a FIFO's writer).
std::optional<QByteArray> readSheet(const QString &path, QString &why) {
    if (path == QLatin1String("-")) {
        // Standard input (a program that hands over a sheet of its own): the same bound.
        QFile in;
        if (!in.open(stdin, QIODevice::ReadOnly)) {
            why = in.errorString();
            return std::nullopt;
        }
        // A pipe gives its bytes a piece at a time: read to its end, or one byte past the
        // bound.
        QByteArray bytes;
        while (bytes.size() <= MAX_SHEET_BYTES) {
            const QByteArray piece = in.read(MAX_SHEET_BYTES + 1 - bytes.size());
            if (piece.isEmpty())
                break;
            bytes += piece;
        }
        if (in.error() != QFileDevice::NoError) {
            why = in.errorString();
            return std::nullopt;
        }
        if (bytes.size() > MAX_SHEET_BYTES) {
            why = ApplyCommand::tr("larger than 1 MiB (%1 bytes)").arg(bytes.size());
            return std::nullopt;
        }
        return bytes;
    }
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        why = QString::fromLocal8Bit(std::strerror(errno));
        return std::nullopt;
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        why = file.errorString();
        return std::nullopt;
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        why = QString::fromLocal8Bit(std::strerror(errno));
        return std::nullopt;
    }
    if (!S_ISREG(status.st_mode)) {
        why = ApplyCommand::tr("not a regular file (%1)").arg(kindOfFile(status.st_mode));
        return std::nullopt;
    }
    // Read one byte past the bound: a file that grew since is refused too.
    QByteArray bytes =
        status.st_size > MAX_SHEET_BYTES ? QByteArray() : file.read(MAX_SHEET_BYTES + 1);
    if (status.st_size > MAX_SHEET_BYTES || bytes.size() > MAX_SHEET_BYTES) {
        why = ApplyCommand::tr("larger than 1 MiB (%1 bytes)")
                  .arg(std::max<qint64>(status.st_size, bytes.size()));
        return std::nullopt;
    }
    return bytes;
}

// The faults of the sheet, by line, as problem lines and (for --json) as the document.
int refuse(Console &console, const QString &source, QVector<SheetError> errors, bool json,
           bool dryRun) {
    std::stable_sort(errors.begin(), errors.end(),
                     [](const SheetError &a, const SheetError &b) { return a.line < b.line; });
    QJsonArray list;
    for (const SheetError &error : errors) {
        console.problem(ResultReport::where(source, error.line) + error.message);
        list << QJsonObject{{QStringLiteral("line"), error.line},
                            {QStringLiteral("message"), error.message}};
    }
    if (json) {
        console.out() << QJsonDocument(QJsonObject{{QStringLiteral("file"), source},
                                                   {QStringLiteral("dry_run"), dryRun},
                                                   {QStringLiteral("errors"), list},
                                                   {QStringLiteral("rows"), QJsonArray()}})
                             .toJson(QJsonDocument::Indented);
        console.out().flush();
    }
    return EXIT_BAD_INPUT;
}

} // namespace

int ApplyCommand::run(const QStringList &arguments, Console &console, CardLink &link) {
    CommandOptions options(
        QStringLiteral("apply FILE [--dry-run] [--json] [--interface IF] [--timings]"),
        tr("Configures many cards from a spreadsheet saved as CSV (see idevuva-cli(1)).\n"
           "Columns: serial or mac, and ip, mask, gateway, dhcp, user, password, login_user,\n"
           "login_password. Nothing is sent when any row is wrong."));
    const QCommandLineOption dryRun(QStringLiteral("dry-run"),
                                    tr("Print the plan and send nothing."));
    const QCommandLineOption json(QStringLiteral("json"), tr("The outcome as one JSON document."));
    const QCommandLineOption interface(QStringLiteral("interface"),
                                       tr("Search only this interface."), QStringLiteral("IF"));
    const QCommandLineOption timings(QStringLiteral("timings"),
                                     tr("Say how long each phase took, on standard error."));
    for (const auto &option : {dryRun, json, interface, timings})
        options.add(option);
    if (const auto status = options.parse(arguments, console, 1, 1))
        return *status;

    QElapsedTimer total;
    total.start();
    Settings settings;
    settings.path = options.positional().first();
    settings.source = QFileInfo(settings.path).fileName();
    settings.interface = options.value(interface);
    settings.dryRun = options.isSet(dryRun);
    settings.json = options.isSet(json);
    settings.timings = options.isSet(timings);
    QVector<CardRequest> requests;
    QVector<SheetError> errors;
    if (const std::optional<int> status = readRequests(settings, console, requests, errors))
        return *status;
    return carryOut(settings, console, link, requests, errors, total);
}

std::optional<int> ApplyCommand::readRequests(const Settings &settings, Console &console,
                                              QVector<CardRequest> &requests,
                                              QVector<SheetError> &errors) {
    QString why;
    const std::optional<QByteArray> bytes = readSheet(settings.path, why);
    if (!bytes) {
        console.problem(QStringLiteral("%1: %2").arg(settings.path, why));
        return EXIT_BAD_INPUT;
    }
    const ProvisioningSheet sheet = ProvisioningSheet::read(*bytes);
    if (!sheet.isValid())
        return refuse(console, settings.source, sheet.errors(), settings.json, settings.dryRun);
    requests = CardRequest::fromSheet(sheet.rows(), errors);
    if (sheet.rows().isEmpty())
        return refuse(console, settings.source, {SheetError{0, tr("the sheet has no card rows")}},
                      settings.json, settings.dryRun);
    return std::nullopt;
}

int ApplyCommand::carryOut(const Settings &settings, Console &console, CardLink &link,
                           const QVector<CardRequest> &requests, QVector<SheetError> errors,
                           const QElapsedTimer &total) {
    // The cards now: every row must name exactly one of them.
    LinkSession session(console, link, settings.interface);
    QElapsedTimer phase;
    phase.start();
    const std::optional<SearchResult> found = session.search();
    const qint64 searchMs = phase.elapsed();
    if (!found)
        return EXIT_CARD_FAILED;
    const ProvisioningPlan plan = ProvisioningPlan::build(requests, found->cards);
    errors += plan.errors();
    if (!errors.isEmpty())
        return refuse(console, settings.source, errors, settings.json, settings.dryRun);

    PhaseTimes times;
    const QVector<EntryResult> results =
        settings.dryRun
            ? Provisioner::dryRun(plan.entries())
            : Provisioner(session.link(), session.onlyInterface()).run(plan.entries(), times);
    const ResultReport report(plan.entries(), results, settings.source);
    if (settings.json) {
        console.out() << QJsonDocument(QJsonObject{{QStringLiteral("file"), settings.source},
                                                   {QStringLiteral("dry_run"), settings.dryRun},
                                                   {QStringLiteral("errors"), QJsonArray()},
                                                   {QStringLiteral("rows"), report.json()}})
                             .toJson(QJsonDocument::Indented);
    } else {
        report.writeTable(console.out(), settings.dryRun);
    }
    console.out().flush();
    report.reportProblems(console);
    if (settings.timings) {
        console.problem(
            tr("timing: search %1 ms, commands %2 ms, verifying search %3 ms, total %4 ms")
                .arg(searchMs)
                .arg(times.commandsMs)
                .arg(times.verifyMs)
                .arg(total.elapsed()));
    }
    return report.allSucceeded() ? EXIT_DONE : EXIT_CARD_FAILED;
}
