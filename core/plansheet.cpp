#include "plansheet.h"

#include "cardtexts.h"

#include <QStringList>

#include <algorithm>

namespace {

const char *const HEADER = "serial;mac;ip;mask;gateway;dhcp;login_user";

QString rowOf(const CardRecord &record) {
    const bool fixed = record.dhcpDisabled();
    const QStringList cells{
        record.serialNumber(),
        record.macText(),
        fixed ? record.ipText() : QString(),
        fixed ? record.maskText() : QString(),
        fixed ? record.gatewayText() : QString(),
        fixed ? QString::fromUtf8("não") : QStringLiteral("sim"),
        record.passwordProtected() ? record.user() : QString(),
    };
    QStringList fields;
    for (const QString &cell : cells)
        fields << PlanSheet::field(cell);
    return fields.join(QLatin1Char(';'));
}

} // namespace

QString PlanSheet::field(const QString &text) {
    // The export's field: a card's text that a spreadsheet would take for a formula
    // gets the leading apostrophe, which the sheet reader takes off again in these
    // columns (ProvisioningSheet::guardedColumns).
    return CardTexts::csvField(text);
}

QByteArray PlanSheet::write(const QVector<FoundCard> &cards) {
    return text(cards).toUtf8();
}

QString PlanSheet::text(const QVector<FoundCard> &cards) {
    QVector<const CardRecord *> records;
    records.reserve(cards.size());
    for (const FoundCard &card : cards)
        records << card.record.get();
    std::stable_sort(records.begin(), records.end(),
                     [](const CardRecord *a, const CardRecord *b) { return a->mac() < b->mac(); });
    QString sheet = QChar(0xFEFF) + QLatin1String(HEADER) + QLatin1Char('\n');
    const CardRecord *previous = nullptr;
    for (const CardRecord *record : qAsConst(records)) {
        // A card that answered on two interfaces is one card: one row names it.
        if (previous == nullptr || previous->mac() != record->mac())
            sheet += rowOf(*record) + QLatin1Char('\n');
        previous = record;
    }
    return sheet;
}
