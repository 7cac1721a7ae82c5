#pragma once
// The site record as one command uses it: which record (--record, IDEVUVA_RECORD, the
// default file, or off), which site (--site, else the network the cards answered on),
// the searches and actions written through the record's writer thread, and the site's
// last visit before this command, read once, for since_last_visit and diff. A record
// that cannot be used is said once and the command goes on without it, unless the user
// named it with --record: then it is bad usage, said before anything is sent.

#include "console.h"
#include "recordstore.h"
#include "recordwriter.h"
#include "sitediff.h"

#include "searchresult.h"

#include <QCommandLineOption>
#include <QCoreApplication>
#include <QHash>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

class CommandOptions;
struct CommandResult;
struct EntryResult;
struct PlanEntry;
struct FirmwareTarget;

class RecordSession {
    Q_DECLARE_TR_FUNCTIONS(RecordSession)

public:
    static QCommandLineOption recordOption();
    static QCommandLineOption noRecordOption();
    static QCommandLineOption siteOption();
    static constexpr const char *VARIABLE = "IDEVUVA_RECORD";

    RecordSession(Console &console, RecordLocation location, bool named, QString site);
    ~RecordSession();
    RecordSession(const RecordSession &) = delete;
    RecordSession &operator=(const RecordSession &) = delete;

    // The record the options and the environment choose; a problem (bad usage) when
    // they cannot be read. `status` is set then.
    static std::unique_ptr<RecordSession> fromOptions(const CommandOptions &options,
                                                      Console &console, int &status);

    bool isOn() const { return !m_off; }
    bool named() const { return m_named; }
    const RecordLocation &location() const { return m_location; }
    QString siteAsked() const { return m_site; }
    // The site of a search's cards: --site, or the network of the interface the first
    // card answered on ("10.203.0.0/24 eth0").
    QString siteOf(const QVector<FoundCard> &cards, const QString &onlyInterface) const;

    // A record named with --record is opened now: the problem, or empty.
    QString openNow();
    // The record to read, open; null when it cannot be: said once as the command goes on
    // without it, or, with `problem`, given there for the command to say.
    RecordStore *reader(QString *problem = nullptr);
    // WHEN: an ISO 8601 date (its local midnight) or date-time (local time unless it
    // names its offset). Nothing when the text is neither.
    static std::optional<qint64> parseWhen(const QString &text);
    static QString whenText(qint64 ms);
    // A search is done: written, after the site's last visit has been read.
    void searched(const SearchResult &result, const QString &onlyInterface);
    // The search's cards against the site's last visit before this command; nothing
    // when the record is off or could not be read.
    std::optional<SiteDiff> sinceLastVisit(const QVector<FoundCard> &cards,
                                           const QString &onlyInterface);
    // The site's last visit before this command, as read when its first search was
    // recorded (an empty one when it had none, or when the record could not be read).
    SiteSnapshot lastVisitOf(const QString &site) const { return m_lastVisits.value(site); }
    // An action on a card: who and when are filled in here.
    void acted(RecordedAction action);
    // Settings sent to cards (set, apply): each card's fields before -> after and its
    // outcome; cards nothing was sent to are not actions.
    void settingsSent(const QVector<PlanEntry> &entries, const QVector<EntryResult> &results,
                      RecordedAction::Kind kind);
    // One command to a card (reboot, factory reset) and how it ended.
    void commandSent(const FoundCard &card, RecordedAction::Kind kind, const CommandResult &result);
    // A fleet upgrade's cards that were sent the image: the version before -> after.
    void firmwareSent(const QVector<FirmwareTarget> &targets);
    // Waits for what is queued to be written; a problem is said once.
    void finish();

    static QString osUser();
    static RecordedAction actionOn(const CardRecord &card, const QString &interfaceName,
                                   RecordedAction::Kind kind);
    // The fields a settings record changes, before -> after; a password only as set.
    static QVector<FieldChange> settingsChanges(const CardRecord &before, const CardRecord &after);
    static QString hostName();

private:
    std::optional<SiteSnapshot> lastVisit(const QString &site);
    RecordWriter *writer();
    void say(const QString &problem);

    Console &m_console;
    RecordLocation m_location;
    bool m_named;
    bool m_off;
    QString m_site;
    std::unique_ptr<RecordStore> m_reader;
    std::unique_ptr<RecordWriter> m_writer;
    QString m_lastSite; // the site of the last search recorded
    QHash<QString, SiteSnapshot> m_lastVisits;
    bool m_said = false;
};
