/*
 * Reads a provisioning sheet into card requests and the faults found in it, and compares those
 * requests with the cards a search listed. compare gives each usable request a Missing, AsPlanned
 * or Differs result, or an error, and each card that no request claims an Unexpected result. judge
 * runs the settings rules on a single card and turns a refusal into a fault on the request's line.
 * Differences are taken between the card's record and the record the rules would write, so only
 * settings the request changes can differ.
 */
#include "siteplan.h"

#include "cardindex.h"
#include "cardselector.h"
#include "settingsrules.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace {

QString yesNo(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// The value of one setting, by its JSON name, in a record; nothing for a password.
QString valueOf(const CardRecord &record, const QString &field) {
    // dhcp is true when the record's dhcpDisabled flag is clear.
    if (field == QLatin1String("dhcp"))
        return yesNo(!record.dhcpDisabled());
    if (field == QLatin1String("ip"))
        return record.ipText();
    if (field == QLatin1String("mask"))
        return record.maskText();
    if (field == QLatin1String("gateway"))
        return record.gatewayText();
    if (field == QLatin1String("protected"))
        return yesNo(record.passwordProtected());
    if (field == QLatin1String("user"))
        return record.user();
    return QString();
}

// `planned` is the record the rules made from the card and the request, so settings the request
// leaves out keep the card's value and never differ. Each difference holds the planned value, then
// the card's.
PlanResult foundResult(const CardRequest &request, const FoundCard &card,
                       const CardRecord &planned) {
    PlanResult result;
    result.line = request.line;
    result.serial = card.record->serialNumber();
    result.mac = card.record->macText();
    result.card = card;
    result.planned = request.change;
    const QStringList fields = SettingsRules::changedSettings(*card.record, planned);
    for (const QString &field : fields)
        result.differences << PlanDifference{field, valueOf(planned, field),
                                             valueOf(*card.record, field)};
    result.kind = fields.isEmpty() ? PlanResult::AsPlanned : PlanResult::Differs;
    return result;
}

} // namespace

QString PlanResult::name() const {
    switch (kind) {
    case AsPlanned:
        return QStringLiteral("as-planned");
    case Differs:
        return QStringLiteral("differs");
    case Missing:
        return QStringLiteral("missing");
    case Unexpected:
        return QStringLiteral("unexpected");
    }
    return QString();
}

QString PlanResult::differingFields() const {
    QStringList fields;
    for (const PlanDifference &difference : differences)
        fields << difference.field;
    return fields.join(QStringLiteral(", "));
}

int PlanComparison::count(PlanResult::Kind kind) const {
    int n = 0;
    for (const PlanResult &result : results)
        n += result.kind == kind ? 1 : 0;
    return n;
}

QStringList PlanComparison::missing() const {
    QStringList names;
    for (const PlanResult &result : results) {
        // A missing row is named by its serial, or by its MAC when it gives no serial.
        if (result.kind == PlanResult::Missing)
            names << (result.serial.isEmpty() ? result.mac : result.serial);
    }
    return names;
}

SitePlan SitePlan::read(const QByteArray &bytes) {
    SitePlan plan;
    const ProvisioningSheet sheet = ProvisioningSheet::read(bytes);
    plan.m_errors = sheet.errors();
    // Every row is judged, whatever faults other rows or other cells of the same row
    // have: the user mends the sheet once, told every fault at once.
    plan.m_requests = CardRequest::fromSheet(sheet.rows(), plan.m_errors);
    for (const SheetRow &row : sheet.rows()) {
        QString error;
        if (!CardSelector::fromFields(row.serial, row.mac.trimmed(), error))
            plan.m_errors << SheetError{row.line, error};
    }
    // A stable sort by line keeps, within one line, the order the faults were found: the sheet's,
    // then the requests', then the selectors'.
    std::stable_sort(plan.m_errors.begin(), plan.m_errors.end(),
                     [](const SheetError &a, const SheetError &b) { return a.line < b.line; });
    return plan;
}

PlanComparison SitePlan::compare(const QVector<FoundCard> &cards) const {
    PlanComparison comparison;
    QHash<QString, int> plannedLines; // card key -> the line that names it
    const CardIndex index(cards);
    for (const CardRequest &request : m_requests) {
        QString error;
        const std::optional<CardSelector> selector =
            CardSelector::fromFields(request.serial, request.mac, error);
        if (!selector)
            continue; // refused when read
        // The index narrows the cards by the request's serial and MAC; the selector then picks the
        // ones it names.
        const QVector<FoundCard> candidates = index.candidates(request.serial, request.mac);
        const QVector<FoundCard> matches = selector->matches(candidates);
        if (matches.isEmpty()) {
            PlanResult missing;
            missing.line = request.line;
            missing.serial = request.serial;
            missing.mac = request.mac;
            missing.planned = request.change;
            comparison.results << missing;
            continue;
        }
        if (matches.size() > 1 || plannedLines.contains(matches.first().key())) {
            const std::optional<FoundCard> one = selector->matchOne(candidates, error);
            if (one)
                error = alreadyPlanned(*one, plannedLines.value(one->key()));
            comparison.errors << SheetError{request.line, error};
            continue;
        }
        const FoundCard &card = matches.first();
        // The card is claimed before judging, so a row the rules refuse still claims it and it is
        // not listed as Unexpected.
        plannedLines.insert(card.key(), request.line);
        std::optional<SheetError> fault;
        const PlanResult result = judge(request, card, fault);
        if (fault)
            comparison.errors << *fault;
        else
            comparison.results << result;
    }
    // Cards claimed by no row, in list order, including cards named only by rows refused for
    // naming several.
    for (const FoundCard &card : cards) {
        if (plannedLines.contains(card.key()))
            continue;
        PlanResult unexpected;
        unexpected.kind = PlanResult::Unexpected;
        unexpected.serial = card.record->serialNumber();
        unexpected.mac = card.record->macText();
        unexpected.card = card;
        comparison.results << unexpected;
    }
    return comparison;
}

PlanResult SitePlan::judge(const CardRequest &request, const FoundCard &card,
                           std::optional<SheetError> &fault) {
    // Cleared first, so the variable tells only this card's outcome.
    fault.reset();
    const SettingsRules::Outcome checked = SettingsRules::check(*card.record, request.change);
    if (checked.problem) {
        fault = SheetError{
            request.line,
            tr("card %1: %2").arg(card.record->macText(), checked.problem->textWithField())};
        return PlanResult();
    }
    return foundResult(request, card, checked.outgoing);
}

QString SitePlan::alreadyPlanned(const FoundCard &card, int line) {
    return tr("card %1 is already planned on line %2").arg(card.record->macText()).arg(line);
}

// The first request whose selector names this card; requests whose selector cannot be built are
// skipped, and none matching gives nullopt.
std::optional<CardRequest> SitePlan::requestFor(const FoundCard &card) const {
    for (const CardRequest &request : m_requests) {
        QString error;
        const std::optional<CardSelector> selector =
            CardSelector::fromFields(request.serial, request.mac, error);
        if (selector && !selector->matches({card}).isEmpty())
            return request;
    }
    return std::nullopt;
}
