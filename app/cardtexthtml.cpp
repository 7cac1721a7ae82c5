#include "cardtexthtml.h"

#include "cardfiltermodel.h"
#include "cardlistmodel.h"
#include "cardtexts.h"
#include "failuretext.h"

QString CardTextHtml::status(const SearchResult &last, const CardListModel &cards,
                             const CardFilterModel &view, bool withPlan) {
    const int listed = cards.rowCount();
    QString html;
    if (listed > 0)
        html = foundCount(listed);
    else if (last.error.kind != LinkError::None) // why no card is listed, in the core's words
        html = FailureText::reason(last.error).toHtmlEscaped();
    else
        html = tr("Nenhum item localizado na rede");
    if (view.isFiltering() && view.rowCount() < listed)
        html += QStringLiteral("<br>") + tr("Mostrando %1 de %2").arg(view.rowCount()).arg(listed);
    if (!withPlan)
        return html;
    const PlanComparison comparison = cards.site().comparison();
    QString text =
        planCounts(comparison.count(PlanResult::AsPlanned), comparison.count(PlanResult::Differs),
                   comparison.count(PlanResult::Missing));
    const QStringList missing = comparison.missing();
    if (!missing.isEmpty())
        text += QStringLiteral(": ") + missing.join(QStringLiteral(", "));
    html += QStringLiteral("<br>") + text.toHtmlEscaped();
    // Rows that cannot be compared with this search (one card named by two rows, settings
    // the rules refuse for the card found), by their lines, as when a sheet is refused.
    for (const SheetError &error : comparison.errors)
        html += QStringLiteral("<br>") +
                tr("linha %1: %2").arg(error.line).arg(error.message).toHtmlEscaped();
    return html;
}

QString CardTextHtml::foundCount(int listed) {
    // The window's own words stay as they are, whatever the count; a translation may
    // agree with it.
    return QString::number(listed) + tr(" nobreak(s) localizado(s) na rede", nullptr, listed);
}

QString CardTextHtml::planCounts(int asPlanned, int differing, int missing) {
    // Each count with its word in the singular for one card, in the plural otherwise.
    const QString planned = asPlanned == 1 ? tr("1 conforme") : tr("%1 conformes").arg(asPlanned);
    const QString differ = differing == 1 ? tr("1 difere") : tr("%1 diferem").arg(differing);
    const QString absent = missing == 1 ? tr("1 ausente") : tr("%1 ausentes").arg(missing);
    return tr("Planejamento: %1, %2, %3").arg(planned, differ, absent);
}

QString CardTextHtml::details(const FoundCard &card, const CardListModel &cards) {
    const CardRecord &record = *card.record;
    const QString spaces = QStringLiteral("&nbsp;&nbsp;&nbsp;");
    QString html = tr("Número de série:") + spaces + record.serialNumber().toHtmlEscaped() +
                   QStringLiteral("<br>") + tr("MAC Address:") + spaces +
                   record.macText().toHtmlEscaped() + QStringLiteral("<br>") +
                   CardTexts::detailsHtml(record, card.interfaceName);
    for (const QString &sentence : cards.warningSentences(card.key()))
        html += QStringLiteral("<br>") + sentence.toHtmlEscaped();
    const QString planned = cards.planLine(card.key());
    if (!planned.isEmpty())
        html += QStringLiteral("<br>") + planned.toHtmlEscaped();
    return html;
}
