#include "cardtexthtml.h"

#include "cardfiltermodel.h"
#include "cardlistmodel.h"
#include "cardtexts.h"
#include "failuretext.h"

QString CardTextHtml::status(const SearchResult &last, const CardListModel &cards,
                             const CardFilterModel &view, const QString &planName) {
    const int listed = cards.cardCount();
    QString html;
    if (listed > 0)
        html = foundCount(listed);
    else if (last.error.kind != LinkError::None) // why no card is listed, in the core's words
        html = FailureText::reason(last.error).toHtmlEscaped();
    else
        html = tr("Nenhum item localizado na rede");
    // The plan's missing rows come last in the view, whatever the sort.
    int shown = view.rowCount();
    while (shown > 0 && cards.isMissing(view.mapToSource(view.index(shown - 1, 0)).row()))
        --shown;
    if (view.isFiltering() && shown < listed)
        html += QStringLiteral("<br>") + tr("Mostrando %1 de %2").arg(shown).arg(listed);
    if (!cards.site().hasPlan())
        return html;
    const PlanComparison comparison = cards.site().comparison();
    html += QStringLiteral("<br>") + planCounts(comparison, planName).toHtmlEscaped();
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

QString CardTextHtml::planCounts(const PlanComparison &comparison, const QString &planName) {
    // Each count agrees with its number: the Portuguese is chosen here, the English by
    // the translation's plural forms.
    const auto counted = [](int n, const char *one, const char *many) {
        return QCoreApplication::translate("MainWindow", n == 1 ? one : many, nullptr, n);
    };
    QStringList counts;
    counts << counted(comparison.count(PlanResult::AsPlanned),
                      QT_TRANSLATE_N_NOOP("MainWindow", "%n conforme"),
                      QT_TRANSLATE_N_NOOP("MainWindow", "%n conformes"));
    counts << counted(comparison.count(PlanResult::Differs),
                      QT_TRANSLATE_N_NOOP("MainWindow", "%n difere"),
                      QT_TRANSLATE_N_NOOP("MainWindow", "%n diferem"));
    QString missing = counted(comparison.count(PlanResult::Missing),
                              QT_TRANSLATE_N_NOOP("MainWindow", "%n ausente"),
                              QT_TRANSLATE_N_NOOP("MainWindow", "%n ausentes"));
    const QStringList names = comparison.missing();
    if (!names.isEmpty())
        missing += QStringLiteral(" (") + names.join(QStringLiteral(", ")) + QLatin1Char(')');
    counts << missing;
    counts << tr("%n fora do planejamento", nullptr, comparison.count(PlanResult::Unexpected));
    return tr("Planejamento %1: %2").arg(planName, counts.join(QStringLiteral(", ")));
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
