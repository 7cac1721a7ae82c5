#include "provisioningsheet.h"

#include "settingsrules.h"

#include <QHash>

namespace {

struct ColumnName {
    const char *name;
    ProvisioningSheet::Column column;
};

// The sheet's own names.
const ColumnName SHEET_COLUMNS[] = {
    {"serial", ProvisioningSheet::Column::Serial},
    {"mac", ProvisioningSheet::Column::Mac},
    {"ip", ProvisioningSheet::Column::Ip},
    {"mask", ProvisioningSheet::Column::Mask},
    {"gateway", ProvisioningSheet::Column::Gateway},
    {"dhcp", ProvisioningSheet::Column::Dhcp},
    {"user", ProvisioningSheet::Column::User},
    {"password", ProvisioningSheet::Column::Password},
    {"login_user", ProvisioningSheet::Column::LoginUser},
    {"login_password", ProvisioningSheet::Column::LoginPassword},
};

// The exported list's header: "IP;Número de série;MAC ADDRESS".
const char *const EXPORT_SERIAL = "número de série";
const char *const EXPORT_MAC = "mac address";

// The columns a plan sheet begins with (PlanSheet), as compared.
const char *const PLAN_COLUMNS[] = {"serial", "mac", "ip", "mask", "gateway", "dhcp", "login_user"};

// A header's names as they are compared: trimmed, lower case.
QStringList headerNames(const QStringList &fields) {
    QStringList names;
    for (const QString &field : fields)
        names << field.trimmed().toLower();
    return names;
}

// The exported list's header, as compared.
QStringList exportHeader() {
    return {QStringLiteral("ip"), QString::fromUtf8(EXPORT_SERIAL),
            QString::fromLatin1(EXPORT_MAC)};
}

QString &cell(SheetRow &row, ProvisioningSheet::Column column) {
    switch (column) {
    case ProvisioningSheet::Column::Serial:
        return row.serial;
    case ProvisioningSheet::Column::Mac:
        return row.mac;
    case ProvisioningSheet::Column::Ip:
        return row.ip;
    case ProvisioningSheet::Column::Mask:
        return row.mask;
    case ProvisioningSheet::Column::Gateway:
        return row.gateway;
    case ProvisioningSheet::Column::Dhcp:
        return row.dhcp;
    case ProvisioningSheet::Column::User:
        return row.user;
    case ProvisioningSheet::Column::Password:
        return row.password;
    case ProvisioningSheet::Column::LoginUser:
        return row.loginUser;
    case ProvisioningSheet::Column::LoginPassword:
        return row.loginPassword;
    }
    return row.serial;
}

// The columns that hold a user or a password, by the name their problems give.
const char *credentialField(ProvisioningSheet::Column column) {
    switch (column) {
    case ProvisioningSheet::Column::User:
        return "user";
    case ProvisioningSheet::Column::Password:
        return "password";
    case ProvisioningSheet::Column::LoginUser:
        return "login_user";
    case ProvisioningSheet::Column::LoginPassword:
        return "login_password";
    default:
        return nullptr;
    }
}

} // namespace

QStringList ProvisioningSheet::columnNames() {
    QStringList names;
    for (const ColumnName &known : SHEET_COLUMNS)
        names << QString::fromLatin1(known.name);
    return names;
}

bool ProvisioningSheet::columnFor(const QString &header, Column &column) {
    const QString name = header.trimmed().toLower();
    for (const ColumnName &known : SHEET_COLUMNS) {
        if (name == QLatin1String(known.name)) {
            column = known.column;
            return true;
        }
    }
    if (name == QString::fromUtf8(EXPORT_SERIAL)) {
        column = Column::Serial;
        return true;
    }
    if (name == QLatin1String(EXPORT_MAC)) {
        column = Column::Mac;
        return true;
    }
    return false;
}

ProvisioningSheet ProvisioningSheet::read(const QByteArray &bytes) {
    ProvisioningSheet sheet;
    CsvTable::Result table = CsvTable::read(bytes);
    if (!table.ok) {
        sheet.m_errors << SheetError{table.errorLine, table.error};
        return sheet;
    }
    // idevuva-cli list --csv writes the exported list with a last column "warnings" (the
    // site warnings of the search): it is no setting, and is read past.
    if (headerNames(table.rows.first().fields) == exportHeader() << QStringLiteral("warnings")) {
        for (CsvTable::Row &row : table.rows) {
            if (row.fields.size() > 3)
                row.fields.removeAt(3);
        }
    }
    sheet.m_delimiter = table.delimiter;
    const QVector<Column> columns = sheet.readHeader(table.rows.first());
    if (!sheet.m_errors.isEmpty())
        return sheet;
    const bool hasLogin =
        columns.contains(Column::LoginUser) || columns.contains(Column::LoginPassword);
    for (int r = 1; r < table.rows.size(); ++r)
        sheet.readRow(table.rows.at(r), columns, hasLogin);
    return sheet;
}

QVector<ProvisioningSheet::Column> ProvisioningSheet::readHeader(const CsvTable::Row &header) {
    QVector<Column> columns;
    QStringList unknown;
    QHash<int, int> seen; // column -> position, to find a column given twice
    for (int position = 0; position < header.fields.size(); ++position) {
        const QString name = header.fields.at(position);
        Column column = Column::Serial;
        if (!columnFor(name, column)) {
            unknown << (name.trimmed().isEmpty()
                            ? tr("(empty, column %1)").arg(position + 1)
                            : QLatin1Char('"') + name.trimmed() + QLatin1Char('"'));
            columns << Column::Serial; // never read: the sheet is refused
            continue;
        }
        if (seen.contains(int(column))) {
            m_errors << SheetError{header.line,
                                   tr("column \"%1\" is given twice (columns %2 and %3)")
                                       .arg(name.trimmed())
                                       .arg(seen.value(int(column)) + 1)
                                       .arg(position + 1)};
        }
        seen.insert(int(column), position);
        columns << column;
    }
    if (!unknown.isEmpty()) {
        m_errors << SheetError{header.line,
                               tr("unknown column%1 %2 (known: %3)")
                                   .arg(unknown.size() > 1 ? QStringLiteral("s") : QString(),
                                        unknown.join(QStringLiteral(", ")),
                                        columnNames().join(QLatin1Char(' ')))};
    }
    if (!seen.contains(int(Column::Serial)) && !seen.contains(int(Column::Mac)))
        m_errors << SheetError{header.line, tr("no column \"serial\" or \"mac\" names the cards")};
    // The program's export, and only it, is written with a formula guard: its header is
    // exactly the export's, IP;Número de série;MAC ADDRESS (CardTexts::csvHeader).
    m_export = headerNames(header.fields) == exportHeader();
    // A plan sheet the program wrote guards the card fields it wrote, its first seven
    // columns; the columns the installer adds (the passwords) are taken as typed.
    QStringList planColumns;
    for (const char *name : PLAN_COLUMNS)
        planColumns << QLatin1String(name);
    const QStringList names = headerNames(header.fields);
    if (m_export)
        m_guardedColumns = names.size();
    else if (names.mid(0, planColumns.size()) == planColumns)
        m_guardedColumns = planColumns.size();
    return columns;
}

void ProvisioningSheet::readRow(const CsvTable::Row &source, const QVector<Column> &columns,
                                bool hasLogin) {
    SheetRow row;
    row.line = source.line;
    row.hasLogin = hasLogin;
    for (int position = 0; position < source.fields.size(); ++position) {
        const QString &field = source.fields.at(position);
        const QString value =
            position < m_guardedColumns ? CsvTable::withoutFormulaGuard(field) : field;
        if (position >= columns.size()) {
            if (!value.trimmed().isEmpty()) {
                m_errors << SheetError{row.line, tr("%1 fields, but the header has %2 columns")
                                                     .arg(source.fields.size())
                                                     .arg(columns.size())};
                break;
            }
            continue; // empty cells past the last column: a spreadsheet's habit
        }
        const Column column = columns.at(position);
        // A user or password is checked as it was written: a NUL or a control character
        // in it never reaches a card. The cell's text is not repeated (it may be secret).
        if (const char *field = credentialField(column);
            field != nullptr && !SettingsRules::isCredentialText(value)) {
            SettingsProblem problem;
            problem.kind = SettingsProblem::CredentialNotText;
            problem.field = QLatin1String(field);
            m_errors << SheetError{row.line, problem.textWithField()};
            continue;
        }
        cell(row, column) = value;
    }
    m_rows << row;
}
