// A captured frame from anyone on the segment: read as a card's record, and every text
// the program makes of it (table cells, details panel, exported line).

#include "cardframe.h"
#include "cardrecord.h"
#include "cardtexts.h"
#include "csvreader.h"
#include "csvtable.h"
#include "provisioningsheet.h"

#include <QLoggingCategory>
#include <QStringList>

#include <cstdlib>

namespace {

// What a text field of the frame holds: its own 32 bytes up to the first zero, read as
// UTF-8. Nothing after those 32 bytes counts, even when no zero ends the text.
QString fieldText(const std::uint8_t *frame, int offset) {
    const char *field = reinterpret_cast<const char *>(frame) + CARD_HEADER_SIZE + offset;
    int length = 0;
    while (length < 32 && field[length] != '\0')
        ++length;
    return QString::fromUtf8(field, length);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    static const bool quiet = [] {
        QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
        return true;
    }();
    (void)quiet;

    const std::optional<RecordBytes> bytes = cardframe::read(data, size);
    if (bytes.has_value() != (size == std::size_t(CARD_FRAME_SIZE)))
        std::abort();
    if (!bytes)
        return 0;
    const CardRecord record(*bytes);

    // Table cells and the fields of the record.
    const QString serial = record.serialNumber();
    const QString firmware = record.firmwareVersion();
    // Each byte of a field gives at most one UTF-16 unit, so no text is longer than 32.
    if (serial.size() > 32 || firmware.size() > 32)
        std::abort();
    if (serial != fieldText(data, 0) || firmware != fieldText(data, 32))
        std::abort();
    if (record.user() != fieldText(data, 96) || record.password() != fieldText(data, 128))
        std::abort();
    if (record.macText().size() != 17 || record.ipText().size() > 15 || record.ipText().size() < 7)
        std::abort();
    if (CardRecord::parseIpv4(record.ipText()) != record.ip())
        std::abort();

    // The details panel: the only markup is the program's own line breaks.
    QString html = CardTexts::detailsHtml(record);
    html.remove(QStringLiteral("<br>"));
    if (html.contains(QLatin1Char('<')) || html.contains(QLatin1Char('>')))
        std::abort();

    // The exported line: a spreadsheet reads three fields, none of which it could take
    // for a formula, each the card's text once its guard is off.
    const QStringList texts{record.ipText(), serial, record.macText()};
    bool ok = false;
    const QList<QStringList> rows =
        CsvReader::parse(CardTexts::csvLine(record) + QLatin1Char('\n'), ok);
    if (!ok || rows.size() != 1 || rows.first().size() != 3)
        std::abort();
    for (int i = 0; i < 3; ++i) {
        const QString &field = rows.first().at(i);
        if (!field.isEmpty() && QStringLiteral("=+-@\t\r").contains(field.front()))
            std::abort();
        if (CsvTable::withoutFormulaGuard(field) != texts.at(i))
            std::abort();
    }
    // idevuva-cli apply reads the exported list back as the card's texts.
    const ProvisioningSheet sheet =
        ProvisioningSheet::read((CardTexts::csvHeader() + QLatin1Char('\n') +
                                 CardTexts::csvLine(record) + QLatin1Char('\n'))
                                    .toUtf8());
    if (!sheet.isValid() || !sheet.isExport() || sheet.rows().size() != 1)
        std::abort();
    const SheetRow &row = sheet.rows().first();
    if (QStringList{row.ip, row.serial, row.mac} != texts)
        std::abort();
    return 0;
}
