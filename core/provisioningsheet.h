#pragma once
// The spreadsheet of `apply`: one row per card, columns found by their header names in
// any order. The program's own exported list (IP;Número de série;MAC ADDRESS) is
// recognised as such a sheet.

#include "csvtable.h"

#include <QCoreApplication>
#include <QString>
#include <QVector>

// One problem of a sheet, with the line it is on (0 when it concerns the whole file).
struct SheetError {
    int line = 0;
    QString message;
};

// One row as the sheet gives it: texts as written (without the formula guard when the
// sheet is the program's export), empty when the cell is empty or the column is absent.
struct SheetRow {
    int line = 0;
    QString serial;
    QString mac;
    QString ip;
    QString mask;
    QString gateway;
    QString dhcp;
    QString user;
    QString password;
    QString loginUser;
    QString loginPassword;
    bool hasLogin = false; // the sheet has a login_user or login_password column
};

class ProvisioningSheet {
    Q_DECLARE_TR_FUNCTIONS(ProvisioningSheet)

public:
    enum class Column {
        Serial,
        Mac,
        Ip,
        Mask,
        Gateway,
        Dhcp,
        User,
        Password,
        LoginUser,
        LoginPassword
    };

    // Reads the sheet; every fault of its layout is listed (unknown or repeated
    // columns, no column naming the card, rows longer than the header).
    static ProvisioningSheet read(const QByteArray &bytes);

    bool isValid() const { return m_errors.isEmpty(); }
    const QVector<SheetError> &errors() const { return m_errors; }
    const QVector<SheetRow> &rows() const { return m_rows; }
    QChar delimiter() const { return m_delimiter; }
    // True when the header is the program's exported list: the formula guards of all its
    // fields are removed.
    bool isExport() const { return m_export; }
    // How many leading columns have their formula guard removed: every column of the
    // exported list; the seven columns the program writes in a plan sheet (PlanSheet:
    // serial;mac;ip;mask;gateway;dhcp;login_user, first and in that order), not the
    // columns added to it (a password typed in stays as written); none in any other sheet.
    int guardedColumns() const { return m_guardedColumns; }

    // The column a header name stands for: the names of the sheet (any case, blanks
    // around ignored) and those of the exported list.
    static bool columnFor(const QString &header, Column &column);
    static QStringList columnNames();

private:
    // The columns the header names (faults in m_errors), and whether it is the export's.
    QVector<Column> readHeader(const CsvTable::Row &header);
    void readRow(const CsvTable::Row &source, const QVector<Column> &columns, bool hasLogin);

    QVector<SheetError> m_errors;
    QVector<SheetRow> m_rows;
    QChar m_delimiter;
    bool m_export = false;
    int m_guardedColumns = 0;
};
