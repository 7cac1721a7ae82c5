// A captured frame from anyone on the segment: read as a card's record, and every text
// the program makes of it (table cells, details panel, exported line).

#include "cardtexts.h"
#include "upsdevice.h"

#include <QLoggingCategory>
#include <QStringList>

#include <cstdlib>

namespace {

// Splits one exported line as a spreadsheet would: ';' between fields, fields in
// double quotes may hold anything, with "" for a quote.
QStringList readCsvLine(const QString &line, bool &ok)
{
    QStringList fields;
    QString field;
    bool quoted = false;
    ok = true;
    for (int i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (quoted) {
            if (c == QLatin1Char('"')) {
                if (i + 1 < line.size() && line.at(i + 1) == QLatin1Char('"')) {
                    field += c;
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                field += c;
            }
        } else if (c == QLatin1Char('"') && field.isEmpty()) {
            quoted = true;
        } else if (c == QLatin1Char(';')) {
            fields << field;
            field.clear();
        } else if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QLatin1Char('"')) {
            ok = false; // a bare line break or quote would break the file
        } else {
            field += c;
        }
    }
    ok = ok && !quoted;
    fields << field;
    return fields;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const bool quiet = [] {
        QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
        return true;
    }();
    (void)quiet;

    const std::optional<DeviceRecord> record = upsdevice::readFrame(data, size);
    if (record.has_value() != (size == std::size_t(DEVICE_FRAME_SIZE)))
        std::abort();
    if (!record)
        return 0;
    const upsdevice device(*record);

    // Table cells and the fields of the record.
    const QString serial = device.serialNumber();
    const QString firmware = device.firmwareVersion();
    if (serial.toUtf8().size() > 32 * 3 || firmware.toUtf8().size() > 32 * 3)
        std::abort(); // a text never reaches past its 32-byte field
    (void)device.user();
    (void)device.password();
    if (device.macText().size() != 17 || device.ipText().size() > 15 || device.ipText().size() < 7)
        std::abort();
    if (upsdevice::parseIpv4(device.ipText()) != device.ip())
        std::abort();

    // The details panel: the only markup is the program's own line breaks.
    QString html = CardTexts::detailsHtml(device);
    html.remove(QStringLiteral("<br>"));
    if (html.contains(QLatin1Char('<')) || html.contains(QLatin1Char('>')))
        std::abort();

    // The exported line reads back as exactly the three fields.
    bool ok = false;
    const QStringList fields = readCsvLine(CardTexts::csvLine(device), ok);
    if (!ok || fields != QStringList{device.ipText(), serial, device.macText()})
        std::abort();
    return 0;
}
