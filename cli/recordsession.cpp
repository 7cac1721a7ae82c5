/*
 * Keeps the site record for one run of the command-line tool. fromOptions builds a session from
 * --record, --no-record, --site and the environment variable; the session then opens a RecordStore
 * for reading and a RecordWriter for writing only when first needed. Searches, settings sent,
 * single commands and firmware uploads become SearchVisit and RecordedAction values stamped with
 * the time, host and OS user and passed to the writer. Once an open or read fails, m_off is set
 * and later calls do nothing, so a failing record never stops the work on cards; at most one
 * problem is printed, and the destructor flushes the writer.
 */
#include "recordsession.h"

#include "commandoptions.h"
#include "commandresult.h"
#include "exitstatus.h"
#include "failuretext.h"
#include "firmwarerollout.h"
#include "hostnetworks.h"
#include "provisioner.h"
#include "provisioningplan.h"

#include <QDateTime>
#include <QSysInfo>

#include <pwd.h>
#include <unistd.h>

QCommandLineOption RecordSession::recordOption() {
    return QCommandLineOption(QStringLiteral("record"),
                              tr("The site record: a file, or postgresql://USER@HOST[:PORT]/DB "
                                 "(default: $IDEVUVA_RECORD, else %1).")
                                  .arg(QStringLiteral("$XDG_DATA_HOME/idevuva/record.sqlite")),
                              QStringLiteral("PATH|URL"));
}

QCommandLineOption RecordSession::noRecordOption() {
    return QCommandLineOption(QStringLiteral("no-record"),
                              tr("Keep nothing in the site record (as IDEVUVA_RECORD=off)."));
}

QCommandLineOption RecordSession::siteOption() {
    return QCommandLineOption(QStringLiteral("site"),
                              tr("The site the search belongs to in the record (default: the "
                                 "network the cards answered on, as 10.203.0.0/24 eth0)."),
                              QStringLiteral("NAME"));
}

// m_off starts from the location itself, as for the text "off", and is set later when opening or
// reading fails.
RecordSession::RecordSession(Console &console, RecordLocation location, bool named, QString site)
    : m_console(console), m_location(std::move(location)), m_named(named),
      m_off(m_location.isOff()), m_site(std::move(site)) {}

RecordSession::~RecordSession() {
    finish();
}

// Each refusal sets status to EXIT_BAD_INPUT and returns null; status is left untouched when a
// session is returned.
std::unique_ptr<RecordSession> RecordSession::fromOptions(const CommandOptions &options,
                                                          Console &console, int &status) {
    const bool asked = options.isSet(recordOption());
    if (asked && options.isSet(noRecordOption())) {
        console.problem(tr("--record and --no-record exclude each other"));
        status = EXIT_BAD_INPUT;
        return nullptr;
    }
    const QString site = options.value(siteOption()).trimmed();
    if (options.isSet(siteOption()) && site.isEmpty()) {
        console.problem(tr("--site needs a name"));
        status = EXIT_BAD_INPUT;
        return nullptr;
    }
    // --record wins over the environment variable, and --no-record replaces either with "off" so
    // parse sees the same form as the variable set to off.
    QString text = asked ? options.value(recordOption()) : qEnvironmentVariable(VARIABLE);
    if (options.isSet(noRecordOption()))
        text = QStringLiteral("off");
    const RecordResult<RecordLocation> location = RecordLocation::parse(text);
    if (!location.ok()) {
        console.problem(location.problem);
        status = EXIT_BAD_INPUT;
        return nullptr;
    }
    return std::make_unique<RecordSession>(console, location.value, asked, site);
}

// A uid with no passwd entry is recorded as its number in text.
QString RecordSession::osUser() {
    const passwd *entry = ::getpwuid(::getuid());
    return entry ? QString::fromLocal8Bit(entry->pw_name) : QString::number(::getuid());
}

QString RecordSession::hostName() {
    return QSysInfo::machineHostName();
}

QString RecordSession::siteOf(const QVector<FoundCard> &cards, const QString &onlyInterface) const {
    if (!m_site.isEmpty())
        return m_site;
    const QString port = cards.isEmpty() ? onlyInterface : cards.first().interfaceName;
    if (port.isEmpty())
        return hostName();
    const QVector<Ipv4Network> networks = HostNetworks::fromSystem().networksOf(port);
    return networks.isEmpty() ? port : networks.first().text() + QLatin1Char(' ') + port;
}

// Prints at most one record problem per session, with a suffix telling the user the work on cards
// goes on.
void RecordSession::say(const QString &problem) {
    if (m_said)
        return;
    m_said = true;
    m_console.problem(problem + tr("; going on without recording"));
}

// Makes the writer open now and returns its problem rather than printing it; on failure recording
// is turned off and the writer dropped, so finish() has nothing to flush.
QString RecordSession::openNow() {
    if (m_off)
        return QString();
    const QString problem = writer()->waitOpened();
    if (!problem.isEmpty()) {
        m_off = true;
        m_writer.reset(); // said by the caller, as bad usage
    }
    return problem;
}

RecordWriter *RecordSession::writer() {
    if (!m_writer)
        m_writer = std::make_unique<RecordWriter>(m_location);
    return m_writer.get();
}

// With problem given, the reason goes back to the caller and nothing is printed; without it, the
// reason goes through say(). Either way a failed open turns recording off so it is not tried
// again, and an opened store is kept and reused.
RecordStore *RecordSession::reader(QString *problem) {
    if (m_off) {
        if (problem)
            *problem = tr("The record is off (--no-record or %1=off)").arg(QLatin1String(VARIABLE));
        return nullptr;
    }
    if (!m_reader) {
        auto store = std::make_unique<RecordStore>(m_location);
        const RecordResult<int> opened = store->open();
        if (!opened.ok()) {
            if (problem)
                *problem = opened.problem;
            else
                say(opened.problem);
            m_off = true;
            return nullptr;
        }
        m_reader = std::move(store);
    }
    return m_reader.get();
}

// Accepts a bare YYYY-MM-DD date, exactly ten characters, taken as the start of that day in local
// time, or a date-time containing T, with or without milliseconds; anything else gives nothing.
std::optional<qint64> RecordSession::parseWhen(const QString &text) {
    const QDate date = QDate::fromString(text, Qt::ISODate);
    if (date.isValid() && text.size() == 10)
        return date.startOfDay().toMSecsSinceEpoch();
    const QDateTime moment = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (moment.isValid() && text.contains(QLatin1Char('T')))
        return moment.toMSecsSinceEpoch();
    return std::nullopt;
}

// The text carries the local offset in force at that moment, so the ISO form states its offset
// explicitly.
QString RecordSession::whenText(qint64 ms) {
    return QDateTime::fromMSecsSinceEpoch(ms)
        .toOffsetFromUtc(QDateTime::fromMSecsSinceEpoch(ms).offsetFromUtc())
        .toString(Qt::ISODate);
}

// Snapshots are cached per site, so each site is read from the store at most once per session; a
// failed read turns recording off.
std::optional<SiteSnapshot> RecordSession::lastVisit(const QString &site) {
    const auto known = m_lastVisits.constFind(site);
    if (known != m_lastVisits.constEnd())
        return *known;
    RecordStore *store = reader();
    if (!store)
        return std::nullopt;
    const RecordResult<SiteSnapshot> read = store->snapshot(site);
    if (!read.ok()) {
        say(read.problem);
        m_off = true;
        return std::nullopt;
    }
    m_lastVisits.insert(site, read.value);
    return read.value;
}

// Gives nothing when recording is off or the site's last visit cannot be read; otherwise compares
// the stored snapshot with the states of the cards found now.
std::optional<SiteDiff> RecordSession::sinceLastVisit(const QVector<FoundCard> &cards,
                                                      const QString &onlyInterface) {
    if (m_off)
        return std::nullopt;
    const std::optional<SiteSnapshot> last = lastVisit(siteOf(cards, onlyInterface));
    if (!last)
        return std::nullopt;
    QVector<CardState> now;
    for (const FoundCard &card : cards)
        now << CardState::of(card);
    return SiteDiff::compare(*last, now);
}

// Reading the last visit first checks that the store can be read and caches the earlier snapshot
// before this visit is written; when it fails, nothing is recorded.
void RecordSession::searched(const SearchResult &result, const QString &onlyInterface) {
    if (m_off)
        return;
    SearchVisit visit;
    visit.site = siteOf(result.cards, onlyInterface);
    if (!lastVisit(visit.site))
        return;
    // Later actions that have no site of their own and no --site are filed under this search's
    // site.
    m_lastSite = visit.site;
    visit.atMs = QDateTime::currentMSecsSinceEpoch();
    visit.host = hostName();
    visit.user = osUser();
    for (const FoundCard &card : result.cards) {
        visit.cards << CardState::of(card);
        if (!visit.interfaces.contains(card.interfaceName))
            visit.interfaces << card.interfaceName;
    }
    // An interface named with onlyInterface is listed even when no card answered on it.
    if (!onlyInterface.isEmpty() && !visit.interfaces.contains(onlyInterface))
        visit.interfaces << onlyInterface;
    if (result.error.kind != LinkError::None)
        visit.failures << InterfaceFailure{onlyInterface, result.error.text};
    writer()->record(visit);
}

void RecordSession::acted(RecordedAction action) {
    if (m_off)
        return;
    action.atMs = QDateTime::currentMSecsSinceEpoch();
    action.user = osUser();
    action.host = hostName();
    if (action.site.isEmpty())
        action.site = m_site.isEmpty() ? m_lastSite : m_site;
    writer()->record(std::move(action));
}

void RecordSession::finish() {
    if (!m_writer)
        return;
    const QString problem = m_writer->flush();
    if (!problem.isEmpty())
        say(problem);
}

RecordedAction RecordSession::actionOn(const CardRecord &card, const QString &interfaceName,
                                       RecordedAction::Kind kind) {
    RecordedAction action;
    action.kind = kind;
    action.mac = card.macText();
    action.serial = card.serialNumber();
    action.interfaceName = interfaceName;
    return action;
}

// Only fields whose text differs become changes; dhcp is compared as enabled, the negation of
// dhcpDisabled. A change of ip alone, with everything else equal, gives one change named ip.
QVector<FieldChange> RecordSession::settingsChanges(const CardRecord &before,
                                                    const CardRecord &after) {
    QVector<FieldChange> changes;
    const auto compare = [&changes](const char *field, const QString &was, const QString &is) {
        if (was != is)
            changes.push_back({QString::fromLatin1(field), was, is});
    };
    compare("ip", before.ipText(), after.ipText());
    compare("mask", before.maskText(), after.maskText());
    compare("gateway", before.gatewayText(), after.gatewayText());
    compare("dhcp", CardState::flagText(!before.dhcpDisabled()),
            CardState::flagText(!after.dhcpDisabled()));
    compare("protection", CardState::flagText(before.passwordProtected()),
            CardState::flagText(after.passwordProtected()));
    compare("user", before.user(), after.user());
    // Only that a password was given: never the password, nor anything made from it.
    if (after.passwordProtected() && !after.password().isEmpty())
        changes.push_back({QStringLiteral("password"), QString(), RecordedAction::SET});
    return changes;
}

void RecordSession::settingsSent(const QVector<PlanEntry> &entries,
                                 const QVector<EntryResult> &results, RecordedAction::Kind kind) {
    using Outcome = EntryResult::Outcome;
    // entries and results are paired by index, and the shorter list bounds the loop.
    for (int i = 0; i < entries.size() && i < results.size(); ++i) {
        const EntryResult &result = results.at(i);
        RecordedAction action =
            actionOn(entries.at(i).before, entries.at(i).card.interfaceName, kind);
        switch (result.outcome) {
        case Outcome::Verified:
            action.outcome = RecordedAction::Outcome::Verified;
            break;
        case Outcome::NotVerified:
            action.outcome = RecordedAction::Outcome::NotVerified;
            break;
        case Outcome::Refused:
            action.outcome = RecordedAction::Outcome::Refused;
            break;
        case Outcome::NoAnswer:
            action.outcome = RecordedAction::Outcome::NoAnswer;
            break;
        case Outcome::Failed:
            action.outcome = RecordedAction::Outcome::Failed;
            break;
        // Other outcomes mean nothing was sent, so no action is recorded for that entry.
        default:
            continue; // nothing was sent to this card
        }
        action.reason = result.detail;
        action.fields = settingsChanges(entries.at(i).before, entries.at(i).after);
        acted(action);
    }
}

void RecordSession::commandSent(const FoundCard &card, RecordedAction::Kind kind,
                                const CommandResult &result) {
    // Refused and NoAnswer keep their own outcomes and any other failure becomes Failed; the
    // reason text is added only when the command was not done.
    RecordedAction action = actionOn(*card.record, card.interfaceName, kind);
    if (result.done)
        action.outcome = RecordedAction::Outcome::Verified;
    else if (result.error.kind == LinkError::Refused)
        action.outcome = RecordedAction::Outcome::Refused;
    else if (result.error.kind == LinkError::NoAnswer)
        action.outcome = RecordedAction::Outcome::NoAnswer;
    else
        action.outcome = RecordedAction::Outcome::Failed;
    if (!result.done)
        action.reason = FailureText::reason(result.error);
    acted(action);
}

void RecordSession::firmwareSent(const QVector<FirmwareTarget> &targets) {
    using Result = FirmwareTarget::Result;
    for (const FirmwareTarget &target : targets) {
        // Targets without a card, or whose result is not Verified, NotVerified or Failed, are not
        // recorded; each recorded upload stores the firmware before and after as one field change.
        if (!target.card ||
            (target.result != Result::Verified && target.result != Result::NotVerified &&
             target.result != Result::Failed))
            continue;
        RecordedAction action = actionOn(*target.card->record, target.card->interfaceName,
                                         RecordedAction::Kind::FirmwareUpload);
        action.outcome = target.result == Result::Verified ? RecordedAction::Outcome::Verified
                         : target.result == Result::NotVerified
                             ? RecordedAction::Outcome::NotVerified
                             : RecordedAction::Outcome::Failed;
        action.reason = target.reason;
        action.fields = {{QStringLiteral("firmware"), target.before, target.after}};
        acted(action);
    }
}
