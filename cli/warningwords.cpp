/*
 * Turns the stable names of site warnings into translated words for output a person reads. Every
 * path, the SiteWarning overloads included, goes through ofName, so an unknown name passes through
 * unchanged.
 */
#include "warningwords.h"

QString WarningWords::of(const SiteWarning &warning) {
    return ofName(warning.name());
}

QString WarningWords::ofName(const QString &name) {
    if (name == QLatin1String("conflicting-replies"))
        return tr("conflicting replies");
    if (name == QLatin1String("address-conflict"))
        return tr("conflict");
    if (name == QLatin1String("computer-address"))
        return tr("computer's address");
    if (name == QLatin1String("no-address"))
        return tr("no address");
    if (name == QLatin1String("outside-network"))
        return tr("outside network");
    return name;
}

QString WarningWords::list(const QVector<SiteWarning> &warnings) {
    QStringList names;
    for (const SiteWarning &warning : warnings)
        names << warning.name();
    return list(names);
}

QString WarningWords::list(const QStringList &names) {
    QStringList words;
    for (const QString &name : names)
        words << ofName(name);
    return words.join(QStringLiteral(", "));
}

QString WarningWords::detailed(const QVector<SiteWarning> &warnings) {
    QStringList words;
    for (const SiteWarning &warning : warnings) {
        // Only an address conflict that names other cards gets them in brackets, joined by
        // semicolons so that they stay apart from the commas between warnings. For example, others
        // {"SN-B", "MAC M"} gives "conflict (with SN-B; MAC M)".
        if (warning.kind == SiteWarning::AddressConflict && !warning.others.isEmpty())
            words << tr("%1 (with %2)").arg(of(warning), warning.others.join(QStringLiteral("; ")));
        else
            words << of(warning);
    }
    return words.join(QStringLiteral(", "));
}
