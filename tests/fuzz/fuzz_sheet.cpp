// A spreadsheet from a customer, whole: read as idevuva-cli apply reads it (the CSV
// text, the columns by name, the export's formula guards).

#include "csvtable.h"
#include "provisioningsheet.h"

#include <QLoggingCategory>

#include <cstdlib>

namespace {

const QString &cellOf(const SheetRow &row, ProvisioningSheet::Column column) {
    using Column = ProvisioningSheet::Column;
    switch (column) {
    case Column::Serial:
        return row.serial;
    case Column::Mac:
        return row.mac;
    case Column::Ip:
        return row.ip;
    case Column::Mask:
        return row.mask;
    case Column::Gateway:
        return row.gateway;
    case Column::Dhcp:
        return row.dhcp;
    case Column::User:
        return row.user;
    case Column::Password:
        return row.password;
    case Column::LoginUser:
        return row.loginUser;
    case Column::LoginPassword:
        return row.loginPassword;
    }
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    static const bool quiet = [] {
        QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
        return true;
    }();
    (void)quiet;

    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    const CsvTable::Result table = CsvTable::read(bytes);
    const ProvisioningSheet sheet = ProvisioningSheet::read(bytes);
    if (!table.ok) {
        // Not a table: refused with the one fault, on a line of the text (or none).
        if (sheet.isValid() || sheet.errors().size() != 1 || table.error.isEmpty() ||
            table.errorLine < 0 || table.errorLine > bytes.count('\n') + bytes.count('\r') + 1)
            std::abort();
        return 0;
    }
    if (table.delimiter != QLatin1Char(';') && table.delimiter != QLatin1Char(','))
        std::abort();
    // Rows in the order of the text, each on a later line than the one before.
    int line = 0;
    for (const CsvTable::Row &row : table.rows) {
        if (row.line <= line || row.fields.isEmpty())
            std::abort();
        line = row.line;
    }
    if (!sheet.isValid()) {
        for (const SheetError &error : sheet.errors())
            if (error.message.isEmpty() || error.line < 0 || error.line > line)
                std::abort();
        return 0;
    }

    // A sheet: one row per table row after the header, each cell the table's field, with
    // the formula guard taken off only in the program's export and in the columns the
    // program writes in a plan sheet.
    const QStringList &header = table.rows.first().fields;
    if (sheet.rows().size() != table.rows.size() - 1 || sheet.delimiter() != table.delimiter)
        std::abort();
    if (sheet.isExport() && (header.size() != 3 || sheet.guardedColumns() != 3))
        std::abort();
    if (!sheet.isExport() && sheet.guardedColumns() != 0 && sheet.guardedColumns() != 7)
        std::abort();
    for (int r = 1; r < table.rows.size(); ++r) {
        const CsvTable::Row &source = table.rows.at(r);
        const SheetRow &row = sheet.rows().at(r - 1);
        if (row.line != source.line)
            std::abort();
        for (int position = 0; position < header.size(); ++position) {
            ProvisioningSheet::Column column = ProvisioningSheet::Column::Serial;
            if (!ProvisioningSheet::columnFor(header.at(position), column))
                std::abort(); // a valid sheet knows every column
            const QString field = source.fields.value(position);
            const QString expected =
                position < sheet.guardedColumns() ? CsvTable::withoutFormulaGuard(field) : field;
            if (cellOf(row, column) != expected)
                std::abort();
        }
    }
    return 0;
}
