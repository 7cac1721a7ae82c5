/*
 * Implements the show command. It runs one search through a LinkSession for the card named by the
 * single positional argument, then prints its details either as indented JSON or as aligned label
 * lines. Site warnings are computed over every card the search returned, not over the found card
 * alone, and the found card's own list is then picked out by key.
 */
#include "showcommand.h"

#include "cardjson.h"
#include "cardselector.h"
#include "exitstatus.h"
#include "hostnetworks.h"
#include "linksession.h"
#include "sitewarnings.h"
#include "warningwords.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <utility>

ShowCommand::ShowCommand()
    : Command(QStringLiteral("show"), QStringLiteral("show CARD [--json] [--interface IF]"),
              tr("one card's details"),
              tr("Searches for one card and shows its details, as the window's details panel\n"
                 "does. CARD is a MAC address or a serial number."),
              1, 1),
      m_json(jsonOption(tr("The card as list --json gives it."))), m_interface(interfaceOption()) {
    addOption(m_json);
    addOption(m_interface);
}

int ShowCommand::execute(const CommandOptions &options, Console &console, CardLink &link) const {
    LinkSession session(console, link, options.value(m_interface));
    int status = EXIT_DONE;
    const std::optional<LinkSession::NamedCard> found =
        session.searchOne(CardSelector::fromText(options.positional().first()), status);
    if (!found)
        return status;
    // Its warnings are worked out among every card of the search, as list does.
    const QVector<QVector<SiteWarning>> warnings =
        SiteWarnings::of(found->cards, HostNetworks::fromSystem());
    QVector<SiteWarning> own;
    // Cards are matched by key, not by position. If no card matches, own stays empty and no
    // warnings are shown.
    for (int i = 0; i < found->cards.size(); ++i) {
        if (found->cards.at(i).key() == found->card.key())
            own = warnings.at(i);
    }
    if (options.isSet(m_json))
        console.out()
            << QJsonDocument(CardJson::card(found->card, own)).toJson(QJsonDocument::Indented);
    else
        writeDetails(found->card, own, console.out());
    console.out().flush();
    return EXIT_DONE;
}

void ShowCommand::writeDetails(const FoundCard &card, const QVector<SiteWarning> &warnings,
                               QTextStream &out) {
    const CardRecord &record = *card.record;
    std::vector<std::pair<QString, QString>> lines{
        {tr("Serial number:"), record.serialNumber()},
        {tr("MAC address:"), record.macText()},
        {tr("URL for access:"), QStringLiteral("http://") + record.ipText()},
        {tr("Firmware version:"), record.firmwareVersion()},
        {tr("Network mask:"), record.maskText()},
        {tr("Default gateway:"), record.gatewayText()},
        {tr("Password protected:"), record.passwordProtected() ? tr("yes") : tr("no")},
        {tr("Network interface:"), card.interfaceName},
    };
    if (!warnings.isEmpty())
        lines.emplace_back(tr("Warnings:"), WarningWords::detailed(warnings));
    // Aligns on the longest label in characters after translation. In English that is "Password
    // protected:" (19), so every value starts in column 22.
    int width = 0;
    for (const auto &line : lines)
        width = std::max(width, int(line.first.size()));
    // Only the values, which are the card's texts, are made printable; the labels are not.
    for (const auto &[label, value] : lines)
        out << label.leftJustified(width + 2, QLatin1Char(' ')) << Console::printable(value)
            << '\n';
}
