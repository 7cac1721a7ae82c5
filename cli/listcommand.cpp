#include "listcommand.h"

#include "cardjson.h"
#include "cardtexts.h"
#include "commandoptions.h"
#include "exitstatus.h"
#include "hostnetworks.h"
#include "linksession.h"
#include "sitecheck.h"
#include "texttable.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>

int ListCommand::run(const QStringList &arguments, Console &console, CardLink &link) {
    CommandOptions options(
        QStringLiteral("list [--json|--csv] [--interface IF] [--wait SECONDS]"),
        tr("Searches every usable interface (or one) for cards and lists them."));
    const QCommandLineOption json(QStringLiteral("json"), tr("A JSON array for scripts."));
    const QCommandLineOption csv(QStringLiteral("csv"), tr("The program's exported list (CSV)."));
    const QCommandLineOption interface(QStringLiteral("interface"),
                                       tr("Search only this interface."), QStringLiteral("IF"));
    const QCommandLineOption wait(QStringLiteral("wait"),
                                  tr("Keep searching this long (default: one search, 2.5 s)."),
                                  QStringLiteral("SECONDS"));
    for (const auto &option : {json, csv, interface, wait})
        options.add(option);
    if (const auto status = options.parse(arguments, console, 0, 0))
        return *status;
    if (options.isSet(json) && options.isSet(csv)) {
        console.problem(tr("--json and --csv cannot be combined"));
        return EXIT_BAD_INPUT;
    }
    double seconds = 0;
    if (options.isSet(wait)) {
        bool ok = false;
        seconds = options.value(wait).toDouble(&ok);
        if (!ok || !std::isfinite(seconds) || seconds <= 0 || seconds > 3600) {
            console.problem(
                tr("--wait needs a number of seconds above 0 and at most 3600, not \"%1\"")
                    .arg(options.value(wait)));
            return EXIT_BAD_INPUT;
        }
    }

    LinkSession session(console, link, options.value(interface));
    const std::optional<SearchResult> found = session.searchFor(qint64(seconds * 1000));
    if (!found)
        return EXIT_CARD_FAILED;

    const Format format = options.isSet(json)  ? Format::Json
                          : options.isSet(csv) ? Format::Csv
                                               : Format::Table;
    write(found->cards, HostNetworks::fromSystem(), format, console.out());
    return EXIT_DONE;
}

void ListCommand::write(const QVector<FoundCard> &cards, const HostNetworks &networks,
                        Format format, QTextStream &out) {
    if (format == Format::Json) {
        out << QJsonDocument(CardJson::cards(cards, networks)).toJson(QJsonDocument::Indented);
        out.flush();
        return;
    }
    const SiteCheck site = SiteCheck::of(cards, networks);
    if (format == Format::Csv) {
        // The exported list's columns, and the warnings' names (apply reads past them).
        out << CardTexts::csvHeader() << ";warnings\n";
        for (int i = 0; i < cards.size(); ++i)
            out << CardTexts::csvLine(*cards.at(i).record) << ';'
                << CardJson::warningNames(site.warningsOf(cards.at(i).key())).join(QLatin1Char(' '))
                << '\n';
    } else {
        // "!" marks a card with a warning (the JSON and the CSV name them).
        TextTable table({QStringLiteral("!"), QStringLiteral("SERIAL"), QStringLiteral("MAC"),
                         QStringLiteral("IP"), QStringLiteral("MASK"), QStringLiteral("GATEWAY"),
                         QStringLiteral("DHCP"), QStringLiteral("PROTECTED"),
                         QStringLiteral("FIRMWARE"), QStringLiteral("INTERFACE")});
        for (int i = 0; i < cards.size(); ++i) {
            const FoundCard &card = cards.at(i);
            const CardRecord &d = *card.record;
            table.addRow({site.warningsOf(card.key()).isEmpty() ? QString() : QStringLiteral("!"),
                          d.serialNumber(), d.macText(), d.ipText(), d.maskText(), d.gatewayText(),
                          d.dhcpDisabled() ? QStringLiteral("no") : QStringLiteral("yes"),
                          d.passwordProtected() ? QStringLiteral("yes") : QStringLiteral("no"),
                          d.firmwareVersion(), card.interfaceName});
        }
        table.write(out);
    }
    out.flush();
}
