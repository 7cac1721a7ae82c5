/*
 * Runs the report command in a fixed order. It picks the output format, turns the other options
 * into the report builder's options, opens the site record for reading, builds the handover report
 * and writes its bytes to a file or to standard output. Each step that fails says its problem on
 * the console and ends with EXIT_BAD_INPUT. Because of this order, a bad --format, --since, --date
 * or plan is reported before the record is opened. The report is made whole in memory before
 * anything is saved, so a failure never leaves partial output.
 */
#include "reportcommand.h"

#include "exitstatus.h"
#include "recordsession.h"
#include "reportcsv.h"
#include "reporthtml.h"
#include "reportjson.h"
#include "reportpdf.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cstdio>
#include <pwd.h>
#include <unistd.h>

ReportCommand::ReportCommand()
    : Command(QStringLiteral("report"),
              QStringLiteral("report [--site NAME] [--since WHEN|last-visit] [--plan FILE] "
                             "[--format pdf|html|csv|json] [--technician NAME] [--date WHEN] "
                             "[-o|--output FILE]"),
              tr("a site's handover report from the record"),
              tr("Writes the handover report of a site from the site record: the cards that\n"
                 "answered in the span (addresses, DHCP, protected or not, firmware, first and\n"
                 "last seen, warnings, and the plan's verdict with --plan), the actions of the\n"
                 "span with their outcomes, and the site's cards absent from it. It reads the\n"
                 "record and never searches; no password is in it. Without --site: the site\n"
                 "searched last. The span begins at the site's last visit (its first search on\n"
                 "the day of its last search) or at WHEN, an ISO 8601 date or date-time. The\n"
                 "format is --format's, else the output file's extension's, else PDF; without\n"
                 "--output the report goes to standard output. --date fixes the date made, so\n"
                 "that the same record gives the same report."),
              0, 0),
      m_since(QStringLiteral("since"),
              tr("The span from WHEN on, or from the site's last visit (last-visit, the default)."),
              QStringLiteral("WHEN|last-visit")),
      m_plan(QStringLiteral("plan"), tr("Each card's verdict against the plan in FILE (a sheet)."),
             QStringLiteral("FILE")),
      m_format(QStringLiteral("format"), tr("pdf, html, csv or json."), QStringLiteral("FORMAT")),
      m_technician(QStringLiteral("technician"),
                   tr("The technician named in the report (default: the account's full name)."),
                   QStringLiteral("NAME")),
      m_date(QStringLiteral("date"), tr("The date made, an ISO 8601 date or date-time."),
             QStringLiteral("WHEN")),
      m_output(QStringList() << QStringLiteral("o") << QStringLiteral("output"),
               tr("Write the report to FILE."), QStringLiteral("FILE")) {
    addOption(m_since);
    addOption(m_plan);
    addOption(m_format);
    addOption(m_technician);
    addOption(m_date);
    addOption(m_output);
}

std::optional<ReportCommand::Format> ReportCommand::formatOf(const QString &asked,
                                                             const QString &file) {
    // --format's text is used as given and is case-sensitive; without it, the output file's
    // lowercased suffix decides. For example, "Report.HTM" gives html and "out.txt" or no --output
    // gives PDF, while "--format PDF" or "--format htm" gives nothing (bad usage). "htm" counts
    // only as an extension.
    const QString name = asked.isEmpty() ? QFileInfo(file).suffix().toLower() : asked;
    if (name == QLatin1String("pdf") || (asked.isEmpty() && name.isEmpty()))
        return Format::Pdf;
    if (name == QLatin1String("html") || (asked.isEmpty() && name == QLatin1String("htm")))
        return Format::Html;
    if (name == QLatin1String("csv"))
        return Format::Csv;
    if (name == QLatin1String("json"))
        return Format::Json;
    if (asked.isEmpty())
        return Format::Pdf; // another extension: the default format
    // Only a --format value that none of the four names matches gets here.
    return std::nullopt;
}

QByteArray ReportCommand::write(const HandoverReport &report, Format format) {
    switch (format) {
    case Format::Pdf:
        return ReportPdf::write(report);
    case Format::Html:
        return ReportHtml::write(report);
    case Format::Csv:
        return ReportCsv::write(report);
    case Format::Json:
        return ReportJson::write(report);
    }
    // Reached only if `format` holds a value outside the four enumerators; the report is then
    // empty bytes.
    return QByteArray();
}

QString ReportCommand::accountName() {
    // The account of the real user id; by convention its GECOS text is "Full Name,Room,Phone,...",
    // so the part before the first comma is taken. A missing entry, a null GECOS or a blank name
    // falls back to the login name.
    const passwd *entry = ::getpwuid(::getuid());
    const QString full = entry && entry->pw_gecos
                             ? QString::fromLocal8Bit(entry->pw_gecos).section(',', 0, 0)
                             : QString();
    return full.trimmed().isEmpty() ? RecordSession::osUser() : full.trimmed();
}

std::optional<QString> ReportCommand::builderOptions(const CommandOptions &options,
                                                     ReportBuilder::Options &built) const {
    const QString since = options.value(m_since);
    // Without --since, or with "last-visit", sinceMs stays unset and the builder starts the span
    // at the site's last visit.
    if (options.isSet(m_since) && since != QLatin1String("last-visit")) {
        built.sinceMs = RecordSession::parseWhen(since);
        if (!built.sinceMs)
            return tr("--since needs last-visit, or an ISO 8601 date or date-time, not \"%1\"")
                .arg(since);
    }
    // Defaults to now; a --date that cannot be parsed is bad usage rather than falling back to
    // now.
    built.madeMs = QDateTime::currentMSecsSinceEpoch();
    if (options.isSet(m_date)) {
        const std::optional<qint64> date = RecordSession::parseWhen(options.value(m_date));
        if (!date)
            return tr("--date needs an ISO 8601 date or date-time, not \"%1\"")
                .arg(options.value(m_date));
        built.madeMs = *date;
    }
    if (options.isSet(m_plan)) {
        QFile file(options.value(m_plan));
        if (!file.open(QIODevice::ReadOnly))
            return tr("cannot read the plan %1: %2").arg(file.fileName(), file.errorString());
        // The whole file is read as a sheet. Only its first error is reported, with that error's
        // line.
        SitePlan plan = SitePlan::read(file.readAll());
        if (!plan.isValid())
            return tr("the plan %1 cannot be read: line %2: %3")
                .arg(file.fileName())
                .arg(plan.errors().first().line)
                .arg(plan.errors().first().message);
        built.plan = plan;
    }
    // --technician given as empty text stays empty, since only a missing option falls back to the
    // account name.
    built.technician = options.isSet(m_technician) ? options.value(m_technician) : accountName();
    built.host = RecordSession::hostName();
    built.version = QCoreApplication::applicationVersion();
    return std::nullopt;
}

bool ReportCommand::save(const QString &file, const QByteArray &bytes, QString *problem) {
    if (file.isEmpty()) {
        QFile out;
        // Standard output is wrapped in a QFile. A short write or a failed flush counts as
        // failure, so a closed pipe is reported rather than lost.
        if (!out.open(stdout, QIODevice::WriteOnly) || out.write(bytes) != bytes.size() ||
            !out.flush()) {
            *problem = tr("cannot write the report to standard output");
            return false;
        }
        return true;
    }
    // QSaveFile writes to a temporary file and replaces `file` only on commit, so a failed write
    // leaves any existing report untouched.
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit()) {
        *problem = tr("cannot write %1: %2").arg(file, out.errorString());
        return false;
    }
    return true;
}

int ReportCommand::execute(const CommandOptions &options, Console &console, CardLink &) const {
    // The format is settled first, from --format and --output's value, so an unknown format stops
    // the command before any other option is read.
    const std::optional<Format> format = formatOf(options.value(m_format), options.value(m_output));
    if (!format) {
        console.problem(
            tr("--format needs pdf, html, csv or json, not \"%1\"").arg(options.value(m_format)));
        return EXIT_BAD_INPUT;
    }
    ReportBuilder::Options built;
    if (const std::optional<QString> problem = builderOptions(options, built)) {
        console.problem(*problem);
        return EXIT_BAD_INPUT;
    }
    // The record session chosen by the options; without one, no reader is opened and the command
    // ends as bad usage below.
    RecordSession *record = options.record();
    built.site = record ? record->siteAsked() : QString();
    QString problem;
    // A report reads a record that exists: it never makes an empty one.
    if (record && record->location().engine() == RecordLocation::Engine::Sqlite &&
        !QFileInfo::exists(record->location().path())) {
        console.problem(tr("there is no record at %1").arg(record->location().path()));
        return EXIT_BAD_INPUT;
    }
    // Asking with &problem makes reader() hand back its problem for this command to say, instead
    // of saying it and going on without a record.
    RecordStore *store = record ? record->reader(&problem) : nullptr;
    if (!store) {
        console.problem(problem);
        return EXIT_BAD_INPUT;
    }
    // A report that cannot be built (its problem comes from the builder) is bad usage, and nothing
    // is written.
    const RecordResult<HandoverReport> report = ReportBuilder::build(*store, built);
    if (!report.ok()) {
        console.problem(report.problem);
        return EXIT_BAD_INPUT;
    }
    if (!save(options.value(m_output), write(report.value, *format), &problem)) {
        console.problem(problem);
        return EXIT_BAD_INPUT;
    }
    return EXIT_DONE;
}
