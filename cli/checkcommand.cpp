/*
 * Carries out the check command. It reads the plan sheet and refuses it as bad input, with
 * problems listed by line, when it is unreadable, invalid or has no card rows. Otherwise it
 * searches once and compares the found cards with the plan through SiteCheck. A matching error
 * also refuses the run. The outcome is written either as a table with a count line or as one JSON
 * document. Nothing is sent to any card, and the exit status tells whether every planned card
 * matched its row.
 */
#include "checkcommand.h"

#include "cardjson.h"
#include "exitstatus.h"
#include "hostnetworks.h"
#include "linksession.h"
#include "resultreport.h"
#include "settingswords.h"
#include "sheetfile.h"
#include "sitecheck.h"
#include "texttable.h"
#include "warningwords.h"

#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

namespace {

// These two fields carry "true" or "false" as text in a difference; the table shows them as yes or
// no and the JSON as booleans.
bool isFlag(const QString &field) {
    return field == QLatin1String("dhcp") || field == QLatin1String("protected");
}

// The field name whose planned and found values are never written out, in the table or in the
// JSON.
QString password() {
    return QStringLiteral("password");
}

} // namespace

// The last two arguments require exactly one positional argument, the plan's path.
CheckCommand::CheckCommand()
    : Command(QStringLiteral("check"), QStringLiteral("check PLAN [--json] [--interface IF]"),
              tr("the cards compared with a site plan (CSV)"),
              tr("Compares the cards that answer a search with a site plan: the spreadsheet "
                 "apply\nreads (CSV, see idevuva-cli(1)); - reads it from standard input. "
                 "Nothing is sent.\nExit status 0 when every planned card is as planned, 1 "
                 "otherwise."),
              1, 1),
      m_json(jsonOption(tr("The outcome as one JSON document."))), m_interface(interfaceOption()) {
    addOption(m_json);
    addOption(m_interface);
}

int CheckCommand::execute(const CommandOptions &options, Console &console, CardLink &link) const {
    // Command has already checked that there is exactly one positional argument, so first() has an
    // element.
    const QString path = options.positional().first();
    // Only the file name, without its directory, names the sheet in problem lines and in the JSON
    // "file"; for standard input the name is "-".
    const QString source = QFileInfo(path).fileName();
    QString why;
    const std::optional<QByteArray> bytes = SheetFile::read(path, why);
    if (!bytes) {
        console.problem(QStringLiteral("%1: %2").arg(path, why));
        return EXIT_BAD_INPUT;
    }
    // The sheet is read and checked in full before any search, so a bad plan never reaches the
    // link.
    const SitePlan plan = SitePlan::read(*bytes);
    if (!plan.isValid())
        return refuse(console, source, plan.errors(), options.isSet(m_json));
    if (plan.requests().isEmpty())
        return refuse(console, source, {SheetError{0, tr("the plan has no card rows")}},
                      options.isSet(m_json));

    LinkSession session(console, link, options.value(m_interface));
    const std::optional<SearchResult> found = session.search();
    if (!found)
        return EXIT_CARD_FAILED;
    // A default-constructed HostNetworks is passed here, while json passes
    // HostNetworks::fromSystem() for the card warnings it lists.
    const PlanComparison comparison =
        SiteCheck::of(found->cards, HostNetworks(), plan).comparison();
    // Errors found while matching the plan to the search refuse the run just as sheet errors do,
    // after the search has already been made.
    if (!comparison.errors.isEmpty())
        return refuse(console, source, comparison.errors, options.isSet(m_json));

    if (options.isSet(m_json))
        console.out() << Console::json(
            QJsonDocument(CheckCommand::json(source, comparison, found->cards)),
            QJsonDocument::Indented);
    else
        writeTable(comparison, console.out());
    console.out().flush();
    // Every result that is not Unexpected came from a plan row. For example, 5 results with 1
    // unexpected give planned = 4, and the run succeeds only when all 4 are as planned.
    const int planned = comparison.results.size() - comparison.count(PlanResult::Unexpected);
    // A card whose search brought conflicting replies is as planned only as far as one of
    // its senders says: not a card the check can vouch for.
    const bool anyConflicting = std::any_of(
        comparison.results.cbegin(), comparison.results.cend(), [](const PlanResult &result) {
            return result.kind != PlanResult::Unexpected && result.card &&
                   result.card->hasConflictingReplies();
        });
    // Unexpected cards do not affect the status. A search that the session marks incomplete fails
    // the check even when every planned card matched, because a card it missed could differ.
    return comparison.count(PlanResult::AsPlanned) == planned && !anyConflicting &&
                   !session.incomplete()
               ? EXIT_DONE
               : EXIT_CARD_FAILED;
}

int CheckCommand::refuse(Console &console, const QString &source, const QVector<SheetError> &errors,
                         bool json) {
    // The problem lines are always written; with --json the same errors also replace the empty
    // "errors" list of the document.
    const QJsonArray list = ResultReport::reportSheetErrors(console, source, errors);
    if (json) {
        // The document has the same shape as a successful one, with no results and every count at
        // 0.
        QJsonObject document = CheckCommand::json(source, PlanComparison{}, {});
        document.insert(QStringLiteral("errors"), list);
        console.out() << Console::json(QJsonDocument(document), QJsonDocument::Indented);
        console.out().flush();
    }
    return EXIT_BAD_INPUT;
}

QString CheckCommand::resultText(PlanResult::Kind kind) {
    switch (kind) {
    case PlanResult::AsPlanned:
        return tr("as planned");
    case PlanResult::Differs:
        return tr("differs");
    case PlanResult::Missing:
        return tr("missing");
    case PlanResult::Unexpected:
        return tr("unexpected");
    }
    return QString();
}

QString CheckCommand::differencesText(const PlanResult &result) {
    // An empty value is shown as "" so that a blank field can be seen. A flag's text is
    // translated, so planned "true" and found "false" read as planned yes, found no.
    const auto shown = [](const QString &field, const QString &value) {
        if (value.isEmpty())
            return QStringLiteral("\"\"");
        if (!isFlag(field))
            return value;
        return value == QLatin1String("true") ? tr("yes") : tr("no");
    };
    QStringList texts;
    for (const PlanDifference &difference : result.differences) {
        // Only the fact that the password differs is stated; neither value is shown.
        if (difference.field == password())
            texts << tr("password differs");
        else
            texts << tr("%1 planned %2, found %3")
                         .arg(SettingsWords::fieldName(difference.field),
                              shown(difference.field, difference.planned),
                              shown(difference.field, difference.found));
    }
    return texts.join(QStringLiteral("; "));
}

void CheckCommand::writeTable(const PlanComparison &comparison, QTextStream &out) {
    TextTable table({QStringLiteral("LINE"), QStringLiteral("SERIAL"), QStringLiteral("MAC"),
                     QStringLiteral("INTERFACE"), QStringLiteral("RESULT"),
                     QStringLiteral("DETAIL")});
    for (const PlanResult &result : comparison.results) {
        QString detail;
        if (result.kind == PlanResult::Differs)
            detail = differencesText(result);
        else if (result.kind == PlanResult::Missing)
            detail = tr("no card answered the search");
        else if (result.kind == PlanResult::Unexpected)
            detail = tr("not in the plan");
        // Conflicting replies are named first in the detail, even on an as-planned row, whose
        // detail is otherwise empty.
        if (result.card && result.card->hasConflictingReplies()) {
            const QString word = WarningWords::ofName(QStringLiteral("conflicting-replies"));
            detail = detail.isEmpty() ? word : word + QStringLiteral("; ") + detail;
        }
        table.addRow({result.line > 0 ? QString::number(result.line) : QStringLiteral("-"),
                      result.serial, result.mac,
                      result.card ? result.card->interfaceName : QString(), resultText(result.kind),
                      detail});
    }
    table.write(out);
    // Each count agrees with its number: "1 differs", "2 differ".
    const auto counted = [](int count, const QString &one, const QString &many) {
        return (count == 1 ? one : many).arg(count);
    };
    const int asPlanned = comparison.count(PlanResult::AsPlanned);
    const int differs = comparison.count(PlanResult::Differs);
    const int missing = comparison.count(PlanResult::Missing);
    const int unexpected = comparison.count(PlanResult::Unexpected);
    // The context strings "one card" and "several cards" keep otherwise identical source texts
    // apart, so a translation can use a different plural form for each.
    out << QStringList{counted(asPlanned, tr("%1 as planned", "one card"),
                               tr("%1 as planned", "several cards")),
                       counted(differs, tr("%1 differs", "one card"),
                               tr("%1 differ", "several cards")),
                       counted(missing, tr("%1 missing", "one card"),
                               tr("%1 missing", "several cards")),
                       counted(unexpected, tr("%1 unexpected", "one card"),
                               tr("%1 unexpected", "several cards"))}
               .join(QStringLiteral(", "))
        << '\n';
}

QJsonObject CheckCommand::json(const QString &source, const PlanComparison &comparison,
                               const QVector<FoundCard> &cards) {
    // Each card as list --json gives it, its warnings worked out among every card listed.
    const QJsonArray cardObjects =
        CardJson::cards(cards, cards.isEmpty() ? HostNetworks() : HostNetworks::fromSystem());
    // CardJson::cards keeps the order of cards, so a card's position here is also the position of
    // its JSON object in cardObjects.
    QHash<QString, int> index;
    for (int i = 0; i < cards.size(); ++i)
        index.insert(cards.at(i).key(), i);

    QJsonArray results;
    for (const PlanResult &result : comparison.results) {
        QJsonObject differences;
        for (const PlanDifference &difference : result.differences) {
            const auto value = [&difference](const QString &text) {
                // For example, dhcp planned "true" and found "false" become [true, false]; every
                // other field keeps its text.
                return isFlag(difference.field) ? QJsonValue(text == QLatin1String("true"))
                                                : QJsonValue(text);
            };
            // A password is never shown, only that it differs.
            differences.insert(
                difference.field,
                difference.field == password()
                    ? QJsonValue(QStringLiteral("differs"))
                    : QJsonValue(QJsonArray{value(difference.planned), value(difference.found)}));
        }
        // A Missing result has no card and gets null.
        QJsonValue card(QJsonValue::Null);
        if (result.card)
            card = cardObjects.at(index.value(result.card->key()));
        results << QJsonObject{
            {QStringLiteral("result"), result.name()},
            {QStringLiteral("line"),
             result.line > 0 ? QJsonValue(result.line) : QJsonValue(QJsonValue::Null)},
            {QStringLiteral("serial"), result.serial},
            {QStringLiteral("mac"), result.mac},
            {QStringLiteral("card"), card},
            {QStringLiteral("differences"), differences},
        };
    }
    return QJsonObject{
        {QStringLiteral("file"), source},
        {QStringLiteral("errors"), QJsonArray()},
        {QStringLiteral("results"), results},
        {QStringLiteral("as-planned"), comparison.count(PlanResult::AsPlanned)},
        {QStringLiteral("differs"), comparison.count(PlanResult::Differs)},
        {QStringLiteral("missing"), comparison.count(PlanResult::Missing)},
        {QStringLiteral("unexpected"), comparison.count(PlanResult::Unexpected)},
    };
}
