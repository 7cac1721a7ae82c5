/*
 * Lists the cards a search finds. execute rejects conflicting format options and a bad --wait,
 * then searches through a LinkSession for the time asked. write sends the cards out as a plan
 * sheet, JSON, CSV or a table; CSV and the table carry each card's site warnings. The exit status
 * is 1 when no interface answered or one could not be searched.
 */
#include "listcommand.h"

#include "cardjson.h"
#include "cardtexts.h"
#include "exitstatus.h"
#include "hostnetworks.h"
#include "linksession.h"
#include "plansheet.h"
#include "sitecheck.h"
#include "texttable.h"
#include "warningwords.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>

ListCommand::ListCommand()
    : Command(QStringLiteral("list"),
              QStringLiteral("list [--json|--csv|--as-plan] [--interface IF] [--wait SECONDS]"),
              tr("the cards that answer a search"),
              tr("Searches every usable interface (or one) for cards and lists them."), 0, 0),
      m_json(jsonOption(tr("A JSON array for scripts."))),
      m_csv(QStringLiteral("csv"), tr("The program's exported list (CSV).")),
      m_asPlan(QStringLiteral("as-plan"),
               tr("The cards as a site plan: the sheet apply and check read, with each card's "
                  "settings now (the window's \"Exportar planejamento\").")),
      m_interface(interfaceOption()),
      m_wait(QStringLiteral("wait"), tr("Keep searching this long (default: one search, 2.5 s)."),
             QStringLiteral("SECONDS")) {
    // All five options are registered, whether or not execute later rejects their combination.
    for (const auto &option : {m_json, m_csv, m_asPlan, m_interface, m_wait})
        addOption(option);
}

int ListCommand::execute(const CommandOptions &options, Console &console, CardLink &link) const {
    if (options.isSet(m_json) && options.isSet(m_csv)) {
        console.problem(tr("--json and --csv cannot be combined"));
        return EXIT_BAD_INPUT;
    }
    if (options.isSet(m_asPlan) && (options.isSet(m_json) || options.isSet(m_csv))) {
        console.problem(tr("--as-plan cannot be combined with --json or --csv"));
        return EXIT_BAD_INPUT;
    }
    // Without --wait the value stays 0, which gives exactly one search. --wait 2.5 becomes 2500
    // ms. Accepted values lie in (0, 3600]; NaN and infinity are rejected.
    double seconds = 0;
    if (options.isSet(m_wait)) {
        bool ok = false;
        seconds = options.value(m_wait).toDouble(&ok);
        if (!ok || !std::isfinite(seconds) || seconds <= 0 || seconds > 3600) {
            console.problem(
                tr("--wait needs a number of seconds above 0 and at most 3600, not \"%1\"")
                    .arg(options.value(m_wait)));
            return EXIT_BAD_INPUT;
        }
    }

    LinkSession session(console, link, options.value(m_interface));
    // The conversion truncates, so 0.0015 s becomes 1 ms. Any value still yields at least one
    // search.
    const std::optional<SearchResult> found = session.searchFor(qint64(seconds * 1000));
    if (!found)
        return EXIT_CARD_FAILED;

    // The conflicts are already rejected, so at most one format option is set. The order of tests
    // only picks which one it is.
    const Format format = options.isSet(m_json)     ? Format::Json
                          : options.isSet(m_csv)    ? Format::Csv
                          : options.isSet(m_asPlan) ? Format::Plan
                                                    : Format::Table;
    write(found->cards, HostNetworks::fromSystem(), format, console);
    // An interface that could not be searched: the list is not every card.
    return session.incomplete() ? EXIT_CARD_FAILED : EXIT_DONE;
}

void ListCommand::writePlan(const QVector<FoundCard> &cards, Console &console) {
    // The bytes of the window's export; a terminal gets each line printable.
    QTextStream &out = console.out();
    const QString sheet = PlanSheet::text(cards);
    // A file or a pipe gets the sheet's exact text. A terminal gets it without its first
    // character, split into lines with empty ones skipped, each passed through forOut.
    if (!console.outIsTerminal())
        out << sheet;
    else
        for (const QString &line : sheet.mid(1).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            out << console.forOut(line) << '\n';
    out.flush();
}

void ListCommand::write(const QVector<FoundCard> &cards, const HostNetworks &networks,
                        Format format, Console &console) {
    QTextStream &out = console.out();
    // The plan and JSON forms return before the site check. Only CSV and the table compute the
    // warnings here.
    if (format == Format::Plan) {
        writePlan(cards, console);
        return;
    }
    if (format == Format::Json) {
        out << Console::json(QJsonDocument(CardJson::cards(cards, networks)),
                             QJsonDocument::Indented);
        out.flush();
        return;
    }
    // The site check looks at every card together with the host's networks. The warnings are then
    // looked up per card by its key.
    const SiteCheck site = SiteCheck::of(cards, networks);
    if (format == Format::Csv) {
        // The exported list's columns, and the warnings' names (apply reads past them).
        // A file or a pipe gets the cards' texts as they are (with the formula guard); a
        // terminal gets them printable, a quoted line break included.
        out << CardTexts::csvHeader() << ";warnings\n";
        for (int i = 0; i < cards.size(); ++i)
            out << console.forOut(CardTexts::csvLine(*cards.at(i).record)) << ';'
                << CardJson::warningNames(site.warningsOf(cards.at(i).key())).join(QLatin1Char(' '))
                << '\n';
    } else {
        // The warnings in words, last: the one column whose width varies most.
        TextTable table({tr("SERIAL"), tr("MAC"), tr("IP"), tr("MASK"), tr("GATEWAY"), tr("DHCP"),
                         tr("PROTECTED"), tr("FIRMWARE"), tr("INTERFACE"), tr("WARNINGS")});
        // DHCP reads "yes" when the record does not mark it disabled.
        const auto yesNo = [](bool yes) { return yes ? tr("yes") : tr("no"); };
        for (int i = 0; i < cards.size(); ++i) {
            const FoundCard &card = cards.at(i);
            const CardRecord &d = *card.record;
            table.addRow({d.serialNumber(), d.macText(), d.ipText(), d.maskText(), d.gatewayText(),
                          yesNo(!d.dhcpDisabled()), yesNo(d.passwordProtected()),
                          d.firmwareVersion(), card.interfaceName,
                          WarningWords::list(site.warningsOf(card.key()))});
        }
        table.write(out);
    }
    // Every form except the plan and JSON forms ends here with one flush. Those two flush before
    // returning.
    out.flush();
}
