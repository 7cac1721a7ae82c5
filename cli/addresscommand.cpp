/*
 * Hands out addresses to a batch of cards and writes the result as a plan; no card's settings are
 * sent. First the options are checked. Then one search lists the cards, the batch is picked (the
 * cards named, or those SiteWarnings flags) and ordered, and AddressBatch::assign gives each card
 * the next address not in use. The addresses given are asked on the segment, and the assignment is
 * redone until no host answers for one or the range runs out. The plan goes to standard output as
 * the plan sheet or as one JSON document, and each skipped address is written with its reason.
 */
#include "addresscommand.h"

#include "cardselector.h"
#include "exitstatus.h"
#include "failuretext.h"
#include "hostnetworks.h"
#include "linksession.h"
#include "listcommand.h"
#include "plansheet.h"
#include "settingsrules.h"
#include "sitewarnings.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// The kinds' stable names, for --json.
QString reasonName(AddressBatch::Skip reason) {
    using Skip = AddressBatch::Skip;
    // Each Skip kind has its own fixed name here for --json, while reasonText() gives the
    // translated words for the same kinds.
    switch (reason) {
    case Skip::NetworkAddress:
        return QStringLiteral("network-address");
    case Skip::Broadcast:
        return QStringLiteral("broadcast-address");
    case Skip::Gateway:
        return QStringLiteral("gateway");
    case Skip::ThisComputer:
        return QStringLiteral("computer-address");
    case Skip::Card:
        return QStringLiteral("card");
    case Skip::Plan:
        return QStringLiteral("plan");
    case Skip::Seen:
        return QStringLiteral("seen");
    case Skip::LeftOut:
        return QStringLiteral("skip");
    case Skip::Answered:
        return QStringLiteral("answered");
    }
    // Only reached for a value outside the enumerators; the JSON entry then gets an empty reason.
    return QString();
}

} // namespace

AddressCommand::AddressCommand()
    : Command(QStringLiteral("address"),
              QStringLiteral("address (CARD... | --needing-address) --from ADDRESS --mask MASK "
                             "[--gateway ADDRESS] [--order serial|mac|listed] [--skip A[-B]]... "
                             "[--json] [--interface IF]"),
              tr("new cards given addresses from a range"),
              tr("Gives the cards named (or every card that needs an address) one address "
                 "each,\nfrom --from on, skipping every address in use, and writes the plan "
                 "sheet that\napply reads; the addresses skipped are said with their reasons "
                 "on standard error."),
              0, 1024),
      m_needingAddress(QStringLiteral("needing-address"),
                       tr("Every card with no address, an address another card or this "
                          "computer has, or one outside the network of its interface.")),
      m_from(QStringLiteral("from"), tr("The first address to give."), QStringLiteral("ADDRESS")),
      m_mask(QStringLiteral("mask"), tr("The network mask every card gets."),
             QStringLiteral("MASK")),
      m_gateway(QStringLiteral("gateway"),
                tr("The gateway every card gets (default: each keeps its own)."),
                QStringLiteral("ADDRESS")),
      m_order(QStringLiteral("order"),
              tr("The order the cards take the addresses in: serial (the default), mac, or "
                 "listed (as the search found them)."),
              QStringLiteral("ORDER")),
      m_skip(QStringLiteral("skip"),
             tr("Leave these addresses out: one, or a range A-B; repeat it or separate "
                "several with commas."),
             QStringLiteral("A[-B]")),
      m_json(jsonOption(tr("The plan's cards and the addresses skipped as one JSON document."))),
      m_interface(interfaceOption()) {
    // Each option is registered with the base Command; one built in the initializer list but left
    // out here is never added.
    for (const auto &option :
         {m_needingAddress, m_from, m_mask, m_gateway, m_order, m_skip, m_json, m_interface})
        addOption(option);
}

std::optional<QString> AddressCommand::readSettings(const CommandOptions &options,
                                                    Settings &settings) const {
    settings.names = options.positional();
    settings.needingAddress = options.isSet(m_needingAddress);
    // Exactly one way of choosing the cards is allowed. No names and no --needing-address makes
    // both sides true, and names together with --needing-address makes both false; either case is
    // refused.
    if (settings.names.isEmpty() == !settings.needingAddress)
        return tr("name the cards, or give --needing-address (not both)");
    // The checks below treat an empty optional from this parser as a text that is no IPv4 address.
    const auto address = [&options](const QCommandLineOption &option) {
        return CardRecord::parseIpv4(options.value(option));
    };
    // The unset check comes first, so a missing --from is reported with empty quotes.
    if (!options.isSet(m_from) || !address(m_from))
        return tr("--from needs an IPv4 address, not \"%1\"").arg(options.value(m_from));
    settings.request.first = *address(m_from);
    if (!options.isSet(m_mask) || !address(m_mask) ||
        !SettingsRules::isUsableMask(*address(m_mask)))
        return tr("--mask needs a usable network mask, not \"%1\"").arg(options.value(m_mask));
    settings.request.mask = *address(m_mask);
    // A --from above the last host address that AddressBatch::lastHost computes for this request
    // is refused before any search; the message names it the broadcast address.
    if (AddressBatch::lastHost(settings.request) < settings.request.first)
        return tr("%1 is the broadcast address of its network").arg(options.value(m_from));
    if (options.isSet(m_gateway)) {
        const std::optional<quint32> gateway = address(m_gateway);
        if (!gateway ||
            (*gateway & settings.request.mask) != (settings.request.first & settings.request.mask))
            return tr("--gateway needs an address in the network of --from and --mask, not "
                      "\"%1\"")
                .arg(options.value(m_gateway));
        // Stays unset without --gateway; the option's help says each card then keeps its own
        // gateway.
        settings.request.gateway = gateway;
    }
    // Without --order the cards take addresses in serial order; any text other than the three
    // names is refused.
    const QString order =
        options.isSet(m_order) ? options.value(m_order) : QStringLiteral("serial");
    if (order == QLatin1String("serial"))
        settings.order = AddressBatch::Order::Serial;
    else if (order == QLatin1String("mac"))
        settings.order = AddressBatch::Order::Mac;
    else if (order == QLatin1String("listed"))
        settings.order = AddressBatch::Order::Listed;
    else
        return tr("--order takes serial, mac or listed, not \"%1\"").arg(order);
    // One --skip value may hold several ranges separated by commas. A value that parses to nothing
    // is refused as a whole, and all the ranges gathered go into the request's leftOut.
    for (const QString &text : options.values(m_skip)) {
        const std::optional<QVector<AddressBatch::Range>> ranges = AddressBatch::parseRanges(text);
        if (!ranges || ranges->isEmpty())
            return tr("--skip needs an address or a range A-B, not \"%1\"").arg(text);
        settings.request.leftOut += *ranges;
    }
    settings.json = options.isSet(m_json);
    settings.interface = options.value(m_interface);
    return std::nullopt;
}

int AddressCommand::execute(const CommandOptions &options, Console &console, CardLink &link) const {
    Settings settings;
    // Bad options end the run with EXIT_BAD_INPUT before the segment is searched.
    if (const std::optional<QString> problem = readSettings(options, settings)) {
        console.problem(*problem);
        return EXIT_BAD_INPUT;
    }
    LinkSession session(console, link, settings.interface);
    session.setRecord(options.record());
    // The run's only search: the batch and the cards counted as in use all come from this one
    // result.
    const std::optional<SearchResult> found = session.search();
    if (!found)
        return EXIT_CARD_FAILED;
    const HostNetworks networks = HostNetworks::fromSystem();

    // The cards of the batch.
    QVector<FoundCard> batch;
    // SiteWarnings::of gives one warning list per found card, in the same order, so index i pairs
    // a card with its warnings; a card with any warning joins the batch.
    if (settings.needingAddress) {
        const QVector<QVector<SiteWarning>> warnings = SiteWarnings::of(found->cards, networks);
        for (int i = 0; i < found->cards.size(); ++i) {
            if (!warnings.at(i).isEmpty())
                batch << found->cards.at(i);
        }
    } else {
        // Each name must match exactly one found card. The first name that does not stops the run
        // with matchOne's message, before anything is assigned.
        for (const QString &name : settings.names) {
            QString error;
            const std::optional<FoundCard> card =
                CardSelector::fromText(name).matchOne(found->cards, error);
            if (!card) {
                console.problem(error);
                return EXIT_BAD_INPUT;
            }
            batch << *card;
        }
    }
    batch = AddressBatch::ordered(batch, settings.order);
    // Reached, for example, when --needing-address finds no card with a warning: a problem line is
    // written, yet the status is EXIT_DONE.
    if (batch.isEmpty()) {
        console.problem(tr("no card needs an address"));
        return EXIT_DONE;
    }

    // Every listed card, the batch included, counts as holding its current address, and so do this
    // computer's addresses as ownAddresses works them out.
    AddressBatch::InUse inUse;
    inUse.listed = found->cards;
    inUse.computer = AddressBatch::ownAddresses(networks, found->cards);
    AddressBatch::Outcome outcome = AddressBatch::assign(batch, settings.request, inUse);
    // Probing may move cards to later addresses; a failed probe ends the run as a card failure,
    // with no plan written.
    if (const std::optional<QString> problem =
            probeAnswered(session.link(), settings.request, batch, inUse, outcome)) {
        console.problem(*problem);
        return EXIT_CARD_FAILED;
    }
    // Too few free addresses writes no plan. With 4 free from --from and 6 cards needing one, the
    // message reads "the range from ... has 4 free address(es), and 6 card(s) need one".
    if (outcome.ranOut()) {
        console.problem(tr("the range from %1 has %n free address(es), and %2 card(s) need one",
                           nullptr, outcome.addressesFree)
                            .arg(CardRecord::ipv4ToText(settings.request.first))
                            .arg(outcome.cardsNeeding));
        return EXIT_BAD_INPUT;
    }
    write(outcome, settings.request, settings.json, console);
    return EXIT_DONE;
}

std::optional<QString> AddressCommand::probeAnswered(CardLink &link,
                                                     const AddressBatch::Request &request,
                                                     const QVector<FoundCard> &batch,
                                                     AddressBatch::InUse &inUse,
                                                     AddressBatch::Outcome &outcome) {
    // The addresses given are asked on the port of the card they go to; an address some
    // host answers for is skipped, and the one given in its place is asked in turn.
    QSet<quint32> asked;
    // Each round asks only the addresses not asked before, grouped by the interface of the card
    // each goes to, then reruns assign() with the answered addresses added to inUse. For example,
    // card A gets .10 and a host answers for it; assign() then gives A the next free address, say
    // .11, and the next round asks .11 alone. The loop ends when a round has nothing new to ask,
    // or when the range runs out, which the caller reports.
    while (!outcome.ranOut()) {
        QHash<QString, QVector<quint32>> toAsk; // by interface
        for (const AddressBatch::Assignment &assignment : outcome.assignments) {
            if (!asked.contains(assignment.address))
                toAsk[assignment.card.interfaceName] << assignment.address;
        }
        if (toAsk.isEmpty())
            return std::nullopt;
        for (auto it = toAsk.cbegin(); it != toAsk.cend(); ++it) {
            const ProbeResult probe = link.probeAddresses(it.key(), it.value(), PROBE_WINDOW);
            // Any probe error ends the whole batch, with the core's reason for it.
            if (probe.error.kind != LinkError::None)
                return tr("cannot ask the segment which addresses are in use: %1")
                    .arg(FailureText::reason(probe.error));
            for (const ProbeResult::Answered &answered : probe.answered)
                inUse.answered.insert(answered.address);
            // Every address sent is marked as asked, whether it was answered or not, so no later
            // round asks it again.
            for (quint32 address : it.value())
                asked.insert(address);
        }
        outcome = AddressBatch::assign(batch, request, inUse);
    }
    return std::nullopt;
}

QString AddressCommand::reasonText(const AddressBatch::Skipped &skipped) {
    using Skip = AddressBatch::Skip;
    switch (skipped.reason) {
    case Skip::NetworkAddress:
        return tr("the network's address");
    case Skip::Broadcast:
        return tr("the broadcast address");
    case Skip::Gateway:
        return tr("the gateway");
    case Skip::ThisComputer:
        return tr("this computer's address");
    case Skip::Card:
        // A skip by a card without a record still reads "card " followed by an empty name.
        return tr("card %1").arg(skipped.card.record ? SiteWarnings::cardName(*skipped.card.record)
                                                     : QString());
    case Skip::Plan:
        return tr("a row of the plan");
    case Skip::Seen:
        return tr("seen at this site in the last 30 days");
    case Skip::LeftOut:
        return tr("left out (--skip)");
    case Skip::Answered:
        return tr("a host on the segment answers for it");
    }
    return QString();
}

void AddressCommand::write(const AddressBatch::Outcome &outcome,
                           const AddressBatch::Request &request, bool json, Console &console) {
    // The JSON below reads planned[i] and outcome.assignments[i] as the same card: the record
    // before the change comes from the assignment, and the record after from planned.
    const QVector<FoundCard> planned = AddressBatch::planned(outcome, request);
    if (json) {
        QJsonArray cards;
        for (int i = 0; i < planned.size(); ++i) {
            const CardRecord &before = *outcome.assignments.at(i).card.record;
            const CardRecord &after = *planned.at(i).record;
            // ip_before is the card's current address; ip, mask and gateway are what the plan
            // gives it.
            cards << QJsonObject{{QStringLiteral("serial"), before.serialNumber()},
                                 {QStringLiteral("mac"), before.macText()},
                                 {QStringLiteral("ip_before"), before.ipText()},
                                 {QStringLiteral("ip"), after.ipText()},
                                 {QStringLiteral("mask"), after.maskText()},
                                 {QStringLiteral("gateway"), after.gatewayText()}};
        }
        QJsonArray skipped;
        for (const AddressBatch::Skipped &skip : outcome.skipped) {
            QJsonObject entry{{QStringLiteral("address"), CardRecord::ipv4ToText(skip.address)},
                              {QStringLiteral("reason"), reasonName(skip.reason)}};
            // Only a skip caused by a card carries that card's MAC.
            if (skip.card.record)
                entry.insert(QStringLiteral("card"), skip.card.record->macText());
            skipped << entry;
        }
        // The sheet field holds PlanSheet's text of the same plan, so a --json run still carries
        // the sheet text.
        console.out() << Console::json(
            QJsonDocument(QJsonObject{{QStringLiteral("cards"), cards},
                                      {QStringLiteral("skipped"), skipped},
                                      {QStringLiteral("sheet"), PlanSheet::text(planned)}}),
            QJsonDocument::Indented);
        console.out().flush();
        return;
    }
    // Without --json the plan goes to standard output through ListCommand, and each skipped
    // address becomes a problem line of its own; with --json they appear only in the document.
    ListCommand::writePlan(planned, console);
    for (const AddressBatch::Skipped &skip : outcome.skipped)
        console.problem(
            tr("skipped %1: %2").arg(CardRecord::ipv4ToText(skip.address), reasonText(skip)));
}
