/*
 * Renders one watch event object as a single line. The stored UTC time is shown as local clock
 * time, and a search failure ends the line right after the reason. Any other event gets padded
 * columns for its name and address, then the card's other fields, its warnings and its changes,
 * all joined by two blanks.
 */
#include "watchtext.h"

#include "settingswords.h"
#include "warningwords.h"

#include <QDateTime>
#include <QJsonArray>
#include <QStringList>

#include <algorithm>

QString WatchText::line(const QJsonObject &event) {
    // The time of this computer's clock, to the second, as a person reads a clock.
    const QString time =
        QDateTime::fromString(event.value(QStringLiteral("time")).toString(), Qt::ISODateWithMs)
            .toLocalTime()
            .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    const QString kind = event.value(QStringLiteral("event")).toString();
    if (kind == QLatin1String("search-failed"))
        return tr("%1  search failed: %2")
            .arg(time, event.value(QStringLiteral("reason")).toString());

    const QJsonObject card = event.value(QStringLiteral("card")).toObject();
    const auto text = [&card](const char *key) {
        return card.value(QLatin1String(key)).toString();
    };
    // An event name with no words here is shown as it came.
    const QString name = kind == QLatin1String("appeared")  ? tr("appeared")
                         : kind == QLatin1String("changed") ? tr("changed")
                         : kind == QLatin1String("gone")    ? tr("gone")
                                                            : kind;
    // The event names in one column's width, then the fields of one width (the MAC, the
    // address padded to the longest), so that the cards line up; the serial, whose length
    // varies, after them.
    const int width = std::max({tr("appeared").size(), tr("changed").size(), tr("gone").size()});
    const int longestAddress = QStringLiteral("255.255.255.255").size();
    QStringList cells{time,           name.leftJustified(width),
                      text("mac"),    text("ip").leftJustified(longestAddress),
                      text("serial"), text("interface")};
    QStringList warnings;
    for (const QJsonValue &warning : card.value(QStringLiteral("warnings")).toArray())
        warnings << warning.toString();
    // The warnings, when there are any, become one bracketed cell such as "(conflict, outside
    // network)".
    if (!warnings.isEmpty())
        cells << QStringLiteral("(%1)").arg(WarningWords::list(warnings));

    // What changed: "mask 255.255.0.0 -> 255.255.255.0".
    const auto shown = [](const QJsonValue &value) {
        // A boolean becomes yes or no, and an array (a warning list) becomes warning words, or
        // "none" when it is empty.
        if (value.isBool())
            return value.toBool() ? tr("yes") : tr("no");
        if (value.isArray()) {
            QStringList names;
            for (const QJsonValue &item : value.toArray())
                names << item.toString();
            return names.isEmpty() ? tr("none") : WarningWords::list(names);
        }
        return value.toString();
    };
    const QJsonObject changes = event.value(QStringLiteral("changes")).toObject();
    QStringList changed;
    for (auto it = changes.begin(); it != changes.end(); ++it) {
        // Each change holds its old value at index 0 and its new one at index 1.
        const QJsonArray values = it.value().toArray();
        changed << tr("%1 %2 -> %3")
                       .arg(SettingsWords::fieldName(it.key()), shown(values.at(0)),
                            shown(values.at(1)));
    }
    if (!changed.isEmpty())
        cells << changed.join(QStringLiteral("; "));
    return cells.join(QStringLiteral("  "));
}
