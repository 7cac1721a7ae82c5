// The spreadsheet reader of idevuva-cli apply: the CSV text as spreadsheets save it
// (separators, byte-order mark, line ends, quotes, the program's own export), the
// columns by name, the export's formula guard taken off again, and user and password
// cells that are no text (a NUL, a control character) refused with their line; and what
// each row of a sheet becomes against the cards of a search (sent, or held: the card has
// its settings already, did not answer, or lacks its login).

#include "cardtexts.h"
#include "csvtable.h"
#include "provisioningplan.h"
#include "provisioningsheet.h"

#include <QtTest>

namespace {

// Reads a file from the fixtures directory. A file that cannot be opened gives the same empty
// array as an empty file, so savedFiles treats an empty result as a missing fixture and names the
// file.
QByteArray fixture(const QString &name) {
    QFile file(QStringLiteral(CLI_FIXTURES "/") + name);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

using Rows = QList<QStringList>;

// A card as a search reports it: 192.168.0.<last>/24 via 192.168.0.254, protected by
// tecnico/s3nha when asked.
FoundCard foundCard(const QString &serial, quint8 last, bool protectedCard = false) {
    // FoundCard keeps the record through this shared pointer, so the same record backs both the
    // card list and the SettingsSite that planOf builds from it.
    auto record = std::make_shared<CardRecord>();
    record->setSerialNumber(serial.toUtf8());
    // Only the last byte varies: UPS-A (last 1) is 02:5A:C3:E0:00:01 and UPS-P (last 3) is
    // 02:5A:C3:E0:00:03, as the plan lines in rowsHeld_data expect.
    record->setMac({0x02, 0x5A, 0xC3, 0xE0, 0x00, last});
    record->setIp(0xC0A80000u + last);
    record->setMask(0xFFFFFF00u);
    record->setGateway(0xC0A800FEu);
    // The card reports DHCP off, so a sheet cell "não" matches it and "sim" is a change.
    record->setDhcpDisabled(true);
    // Only a protected card carries a user and password; loginServed and the --login rows compare
    // what they are given against these two.
    if (protectedCard) {
        record->setPasswordProtected(true);
        record->setUser("tecnico");
        record->setPassword("s3nha");
    }
    return FoundCard{record, QStringLiteral("eth0")};
}

// "LINE SERIAL MAC HOLD" for each entry of the plan `sheet` makes against UPS-A (open,
// 192.168.0.1) and UPS-P (protected, 192.168.0.3); or its faults, "LINE: message".
QStringList planOf(const QByteArray &sheet, const PlanOptions &options) {
    // UPS-Z and the MAC ending in 09 are never among these cards, which is how the "missing" and
    // "not found" rows arise.
    const QVector<FoundCard> cards{foundCard(QStringLiteral("UPS-A"), 1),
                                   foundCard(QStringLiteral("UPS-P"), 3, true)};
    QVector<SheetError> errors;
    // Sheet faults land in `errors`, but the rows read are passed on anyway, so a faulty sheet
    // still yields a plan for its other rows.
    const QVector<CardRequest> requests =
        CardRequest::fromSheet(ProvisioningSheet::read(sheet).rows(), errors);
    const ProvisioningPlan plan =
        ProvisioningPlan::build(requests, cards, SettingsSite{cards, HostNetworks()}, options);
    QStringList lines;
    // Sheet faults come before the plan's own, and all faults come before the entries. In "a card
    // not found stops the sheet", "3: no card…" therefore precedes "2 UPS-A … send".
    for (const SheetError &error : errors + plan.errors())
        lines << QStringLiteral("%1: %2").arg(error.line).arg(error.message);
    // Indexed by int(entry.hold), so this list must follow the order of PlanEntry::Hold's values.
    // Hold::None shows as "send", as loginServed and the --login rows together show.
    static const QStringList holds{"send", "unchanged", "missing", "no login", "wrong login"};
    // An empty serial or MAC leaves two blanks side by side, as in "3  02:5A:C3:E0:00:09 missing"
    // and "3 UPS-Z  missing".
    for (const PlanEntry &entry : plan.entries())
        lines << QStringLiteral("%1 %2 %3 %4")
                     .arg(entry.line)
                     .arg(entry.serial, entry.mac, holds.at(int(entry.hold)));
    return lines;
}

} // namespace

// rowsHeld turns these into PlanOptions: skipMissing becomes allowMissing, and the login is set
// only when loginUser is not empty.
struct HeldOptions {
    bool skipMissing = false;
    QString loginUser; // none when empty
    QString loginPassword;
};
// Declared so that QTest can carry it in a data column.
Q_DECLARE_METATYPE(HeldOptions)

namespace {

// Drops each row's line number, so the comparison looks at the fields alone; rowLines checks the
// lines separately.
Rows fieldsOf(const CsvTable::Result &result) {
    Rows rows;
    for (const CsvTable::Row &row : result.rows)
        rows << row.fields;
    return rows;
}

} // namespace

// Declared so that a list of rows can be a QTest data column and be compared with QCOMPARE.
Q_DECLARE_METATYPE(Rows)

class tst_cli_sheet : public QObject {
    Q_OBJECT

private slots:
    void csvText_data();
    void csvText();
    void csvFault_data();
    void csvFault();
    void rowLines();
    void savedFiles_data();
    void savedFiles();
    void columns_data();
    void columns();
    void exportReadsBack_data();
    void exportReadsBack();
    void guardRemovedFromTheExportOnly_data();
    void guardRemovedFromTheExportOnly();
    void credentialCells_data();
    void credentialCells();
    void rowsHeld_data();
    void rowsHeld();
    void loginServed_data();
    void loginServed();
};

// The expected delimiter is the one CsvTable reports having chosen, and each row is given as the
// fields expected after quotes are taken off.
void tst_cli_sheet::csvText_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QChar>("delimiter");
    QTest::addColumn<Rows>("rows");

    QTest::newRow("semicolon, LF")
        << QByteArray("a;b\n1;2\n") << QChar(';') << Rows{{"a", "b"}, {"1", "2"}};
    QTest::newRow("comma, CRLF") << QByteArray("a,b\r\n1,2\r\n") << QChar(',')
                                 << Rows{{"a", "b"}, {"1", "2"}};
    QTest::newRow("no line end at the end")
        << QByteArray("a;b\n1;2") << QChar(';') << Rows{{"a", "b"}, {"1", "2"}};
    // The literal is split because "a" is a hex digit and would otherwise be read as part of the
    // \xBF escape. The mark itself is dropped, so the first field is "a".
    QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF"
                                                   "a;b\n1;2\n")
                                     << QChar(';') << Rows{{"a", "b"}, {"1", "2"}};
    QTest::newRow("comma in a semicolon file")
        << QByteArray("a;b\n1,5;2\n") << QChar(';') << Rows{{"a", "b"}, {"1,5", "2"}};
    // The header line holds only a comma, so the comma is chosen, and the semicolon in "1;2" stays
    // inside a field.
    QTest::newRow("header decides over the rows")
        << QByteArray("a,b\n1;2,3\n") << QChar(',') << Rows{{"a", "b"}, {"1;2", "3"}};
    QTest::newRow("quoted separator and doubled quote")
        << QByteArray("a,b\n\"x, \"\"y\"\"\",2\n") << QChar(',')
        << Rows{{"a", "b"}, {"x, \"y\"", "2"}};
    QTest::newRow("quoted line break") << QByteArray("a;b\r\n\"one\r\ntwo\";2\r\n") << QChar(';')
                                       << Rows{{"a", "b"}, {"one\r\ntwo", "2"}};
    QTest::newRow("empty fields kept")
        << QByteArray("a;b;c\n;;3\n") << QChar(';') << Rows{{"a", "b", "c"}, {"", "", "3"}};
    // A row whose fields are all empty is left out, even one written as a lone ";".
    QTest::newRow("blank rows left out")
        << QByteArray("a;b\n\n;\r\n1;2\n\n") << QChar(';') << Rows{{"a", "b"}, {"1", "2"}};
    // A quote that does not open a field is kept as an ordinary character.
    QTest::newRow("quote inside an unquoted field")
        << QByteArray("a;b\n5\" disk;2\n") << QChar(';') << Rows{{"a", "b"}, {"5\" disk", "2"}};
    // The byte 0xE3 is not valid UTF-8 here, so the text is decoded as Windows-1252, where it is
    // "ã". This gives the same row as the UTF-8 case below.
    QTest::newRow("Windows-1252 when not UTF-8")
        << QByteArray("a;b\nn\xE3o;2\n") << QChar(';')
        << Rows{{"a", "b"}, {QString::fromUtf8("não"), "2"}};
    QTest::newRow("UTF-8") << QByteArray("a;b\nn\xC3\xA3o;2\n") << QChar(';')
                           << Rows{{"a", "b"}, {QString::fromUtf8("não"), "2"}};
}

void tst_cli_sheet::csvText() {
    QFETCH(QByteArray, bytes);
    QFETCH(QChar, delimiter);
    QFETCH(Rows, rows);
    const CsvTable::Result result = CsvTable::read(bytes);
    QVERIFY2(result.ok, qPrintable(result.error));
    QCOMPARE(result.delimiter, delimiter);
    QCOMPARE(fieldsOf(result), rows);
}

// `line` is the line reported with the fault. An input with no header at all reports 0.
void tst_cli_sheet::csvFault_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("line");

    QTest::newRow("quote never closed") << QByteArray("a;b\n1;2\n\"open;3\n4;5\n") << 3;
    QTest::newRow("text after a closing quote") << QByteArray("a;b\n1;2\n\"x\"y;3\n") << 3;
    QTest::newRow("empty file") << QByteArray() << 0;
    QTest::newRow("only a byte-order mark") << QByteArray("\xEF\xBB\xBF") << 0;
}

// Every failure must carry both a message and a line.
void tst_cli_sheet::csvFault() {
    QFETCH(QByteArray, bytes);
    QFETCH(int, line);
    const CsvTable::Result result = CsvTable::read(bytes);
    QVERIFY(!result.ok);
    QVERIFY(!result.error.isEmpty());
    QCOMPARE(result.errorLine, line);
}

void tst_cli_sheet::rowLines() {
    // A row's line is where it begins, also after a field that spans lines.
    const CsvTable::Result result = CsvTable::read("a;b\r\n\r\n\"x\ny\";1\r\nz;2\r\n");
    QVERIFY(result.ok);
    QCOMPARE(result.rows.size(), 3);
    QCOMPARE(result.rows.at(0).line, 1);
    QCOMPARE(result.rows.at(1).line, 3);
    QCOMPARE(result.rows.at(2).line, 5);
}

// `row` indexes the sheet's rows after the header, and `cells` lists that row's fields in the
// order given in the column comment.
void tst_cli_sheet::savedFiles_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QChar>("delimiter");
    QTest::addColumn<bool>("isExport");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("row");
    QTest::addColumn<QStringList>("cells"); // line, serial, mac, ip, dhcp, user, login user

    QTest::newRow("LibreOffice: comma, LF, quotes")
        << "cli_libreoffice.csv" << QChar(',') << false << 3 << 1
        << QStringList{"3", "BR \"7\", sala 2", "", "10.40.0.12", "no", "", ""};
    QTest::newRow("Brazilian locale: semicolon, CRLF, BOM")
        << "cli_brazil.csv" << QChar(';') << false << 3 << 1
        << QStringList{
               "3",    "",       "02:5a:c3:e0:00:04", "10.40.0.24", QString::fromUtf8("Não"),
               "op;1", "tecnico"};
    // The export's guard is taken off, so a serial the window wrote as '=1+2 reads back as "=1+2".
    QTest::newRow("the program's export, formula guard removed")
        << "cli_export.csv" << QChar(';') << true << 2 << 1
        << QStringList{"3", "=1+2", "02:5A:C3:E0:00:06", "192.168.0.136", "", "", ""};
}

// Beyond what the CSV layer reports, the sheet also says whether it recognised the program's own
// export. One row is compared field by field, its line number included.
void tst_cli_sheet::savedFiles() {
    QFETCH(QString, file);
    QFETCH(QChar, delimiter);
    QFETCH(bool, isExport);
    QFETCH(int, rows);
    QFETCH(int, row);
    QFETCH(QStringList, cells);
    const QByteArray bytes = fixture(file);
    QVERIFY2(!bytes.isEmpty(), qPrintable(file));
    const ProvisioningSheet sheet = ProvisioningSheet::read(bytes);
    QVERIFY2(sheet.isValid(), qPrintable(sheet.errors().value(0).message));
    QCOMPARE(sheet.delimiter(), delimiter);
    QCOMPARE(sheet.isExport(), isExport);
    QCOMPARE(sheet.rows().size(), rows);
    const SheetRow &r = sheet.rows().at(row);
    QCOMPARE(
        (QStringList{QString::number(r.line), r.serial, r.mac, r.ip, r.dhcp, r.user, r.loginUser}),
        cells);
}

// `error` is compared as a substring of the first error's message, not as the whole message.
void tst_cli_sheet::columns_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("error"); // empty: the sheet is accepted

    // Header names match in any case and any order. A MAC column alone is enough to name the card,
    // while "ip;mask" below, with neither serial nor MAC, is refused.
    QTest::newRow("any order, any case")
        << QByteArray("Gateway;IP;MAC;mask\n1.1.1.1;2.2.2.2;02:00:00:00:00:01;3.3.3.3\n") << "";
    QTest::newRow("blanks around names") << QByteArray(" serial , ip \nA,1.2.3.4\n") << "";
    QTest::newRow("unknown columns named") << QByteArray("serial;ip;hostname;vlan\nA;1.2.3.4;x;7\n")
                                           << "unknown columns \"hostname\", \"vlan\"";
    QTest::newRow("empty header cell")
        << QByteArray("serial;;ip\nA;;1.2.3.4\n") << "(empty, column 2)";
    QTest::newRow("column given twice")
        << QByteArray("serial;ip;IP\nA;1.2.3.4;1.2.3.5\n") << "given twice";
    QTest::newRow("nothing names the card")
        << QByteArray("ip;mask\n1.2.3.4;255.0.0.0\n") << "no column";
    // Extra fields past the header are refused only when they hold text. Trailing empty cells, as
    // in the last row, are accepted.
    QTest::newRow("row longer than the header")
        << QByteArray("serial;ip\nA;1.2.3.4;x\n") << "3 fields";
    QTest::newRow("empty cells past the header") << QByteArray("serial;ip\nA;1.2.3.4;;\n") << "";
}

void tst_cli_sheet::columns() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, error);
    const ProvisioningSheet sheet = ProvisioningSheet::read(bytes);
    if (error.isEmpty()) {
        QVERIFY2(sheet.isValid(), qPrintable(sheet.errors().value(0).message));
        return;
    }
    QVERIFY(!sheet.isValid());
    QVERIFY2(sheet.errors().first().message.contains(error),
             qPrintable(sheet.errors().first().message));
}

// Serials that begin with characters a spreadsheet could take as a formula or control (=, +, -, @,
// tab, CR), or that already begin with apostrophes. Each must read back exactly as the card had
// it.
void tst_cli_sheet::exportReadsBack_data() {
    QTest::addColumn<QByteArray>("serial");

    QTest::newRow("plain") << QByteArray("UPS-0001");
    QTest::newRow("formula") << QByteArray("=HYPERLINK(\"http://x\";\"y\")");
    QTest::newRow("plus") << QByteArray("+1");
    QTest::newRow("minus") << QByteArray("-1");
    QTest::newRow("at") << QByteArray("@x");
    QTest::newRow("tab") << QByteArray("\tx");
    QTest::newRow("carriage return") << QByteArray("\rx");
    QTest::newRow("separator and quote") << QByteArray("a;\"b\"");
    // The serial carries its own apostrophe, so only the one the export adds may be taken off, and
    // "'-0001" must come back with its apostrophe.
    QTest::newRow("apostrophe and minus") << QByteArray("'-0001");
    QTest::newRow("apostrophes and equals") << QByteArray("''=1+2");
    QTest::newRow("apostrophe before a letter") << QByteArray("'quoted");
}

// The file is built from CardTexts' own header and line, so this test follows any change to the
// export format.
void tst_cli_sheet::exportReadsBack() {
    // What the window exports, apply reads as the same card texts.
    QFETCH(QByteArray, serial);
    CardRecord card;
    card.setSerialNumber(serial);
    card.setMac({0x02, 0x00, 0x00, 0x00, 0x00, 0x01});
    card.setIp(0x0A000001);
    const QByteArray file =
        (CardTexts::csvHeader() + QLatin1Char('\n') + CardTexts::csvLine(card) + QLatin1Char('\n'))
            .toUtf8();
    const ProvisioningSheet sheet = ProvisioningSheet::read(file);
    QVERIFY2(sheet.isValid(), qPrintable(sheet.errors().value(0).message));
    QVERIFY(sheet.isExport());
    QCOMPARE(sheet.rows().size(), 1);
    QCOMPARE(sheet.rows().first().serial, QString::fromUtf8(serial));
    QCOMPARE(sheet.rows().first().mac, QStringLiteral("02:00:00:00:00:01"));
    QCOMPARE(sheet.rows().first().ip, QStringLiteral("10.0.0.1"));
}

// A leading apostrophe is taken off only in the export's exact columns, in that order, or in a
// plan sheet's seven columns, in that order; case and separator do not matter. Any other sheet,
// including the export with one more column, is read as written.
void tst_cli_sheet::guardRemovedFromTheExportOnly_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("isExport");
    QTest::addColumn<QStringList>("cells"); // serial, mac, ip, password of the first row

    // The cells list serial, MAC, IP and password, while the header gives IP first. The '-1 under
    // IP is therefore the "-1" that closes the expected list.
    QTest::newRow("the export: guards removed in every column")
        << QByteArray("IP;N\xC3\xBAmero de s\xC3\xA9rie;MAC ADDRESS\n'-1;'-0001;'@02\n") << true
        << QStringList{"-0001", "@02", "-1", ""};
    QTest::newRow("the export saved with commas, headers in other case")
        << QByteArray(
               "ip,N\xC3\xBAMERO DE S\xC3\x89RIE, mac address\n10.0.0.1,'=1+2,02:00:00:00:00:01\n")
        << true << QStringList{"=1+2", "02:00:00:00:00:01", "10.0.0.1", ""};
    QTest::newRow("a sheet of one's own: a password that begins with '- keeps it")
        << QByteArray("serial;password\nUPS-A;'-s3nha\n") << false
        << QStringList{"UPS-A", "", "", "'-s3nha"};
    QTest::newRow("a sheet of one's own: every column as written")
        << QByteArray("serial;mac;ip\n'=1+2;'-x;'+1\n") << false
        << QStringList{"'=1+2", "'-x", "'+1", ""};
    QTest::newRow("the export's columns and one more: not the export")
        << QByteArray("IP;N\xC3\xBAmero de s\xC3\xA9rie;MAC ADDRESS;password\n10.0.0.1;'-0001;"
                      "02:00:00:00:00:01;'-s3nha\n")
        << false << QStringList{"'-0001", "02:00:00:00:00:01", "10.0.0.1", "'-s3nha"};
    // A plan sheet the program wrote guards the card fields in its own seven columns; a
    // column the installer added (the passwords) is read as typed.
    QTest::newRow("a plan sheet: guards removed in its seven columns, not in the password")
        << QByteArray("\xEF\xBB\xBFserial;mac;ip;mask;gateway;dhcp;login_user;password\n"
                      "'=1+2;02:00:00:00:00:01;;;;sim;'-tec;'-s3nha\n")
        << false << QStringList{"=1+2", "02:00:00:00:00:01", "", "'-s3nha"};
    QTest::newRow("a plan sheet saved with commas, headers in other case")
        << QByteArray("Serial,MAC,IP,Mask,Gateway,DHCP,Login_User\n'@x,02:00:00:00:00:01,10.0.0.1,"
                      "255.0.0.0,,n\xC3\xA3o,\n")
        << false << QStringList{"@x", "02:00:00:00:00:01", "10.0.0.1", ""};
    // Only the column order differs from a plan sheet, and that alone keeps every apostrophe.
    QTest::newRow("the plan's columns in another order: not a plan sheet")
        << QByteArray("mac;serial;ip;mask;gateway;dhcp;login_user\n02:00;'=1+2;;;;sim;\n") << false
        << QStringList{"'=1+2", "02:00", "", ""};
    QTest::newRow("the export's columns in another order: not the export")
        << QByteArray("N\xC3\xBAmero de s\xC3\xA9rie;IP;MAC ADDRESS\n'-0001;10.0.0.1;02:00\n")
        << false << QStringList{"'-0001", "02:00", "10.0.0.1", ""};
}

void tst_cli_sheet::guardRemovedFromTheExportOnly() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, isExport);
    QFETCH(QStringList, cells);
    const ProvisioningSheet sheet = ProvisioningSheet::read(bytes);
    QVERIFY2(sheet.isValid(), qPrintable(sheet.errors().value(0).message));
    QCOMPARE(sheet.isExport(), isExport);
    QVERIFY(!sheet.rows().isEmpty());
    const SheetRow &row = sheet.rows().first();
    QCOMPARE((QStringList{row.serial, row.mac, row.ip, row.password}), cells);
}

// The refusal names the column, and its line is where the row begins.
void tst_cli_sheet::credentialCells_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("line");      // the line refused; 0: the sheet is accepted
    QTest::addColumn<QString>("field"); // the column the refusal names

    const QByteArray header("serial;user;password;login_user;login_password\r\n");
    QTest::newRow("plain cells") << header + "A;admin;s3nha;tec;old\r\n" << 0 << "";
    QTest::newRow("UTF-8 letters") << header + "A;jo\xc3\xa3o;s\xc3\xa9nha;;\r\n" << 0 << "";
    // The é and ã bytes are not UTF-8, so the whole sheet is decoded as Windows-1252 and these
    // letters are accepted.
    QTest::newRow("Windows-1252 letters (the whole sheet is read so)")
        << header + "A;jo\xe3o;s\xe9nha;;\r\n"
        << 0 << "";
    QTest::newRow("a NUL in a password")
        << header + "A;admin;s3nha;;\r\nB;admin;ab" + QByteArray(1, '\0') + "cdefgh;;\r\n"
        << 3 << "password";
    QTest::newRow("an escape in a user") << header + "A;ad\x1b[2Jmin;s3nha;;\r\n" << 2 << "user";
    QTest::newRow("a quoted line break in a password") << header + "A;admin;\"s3\r\nnha\";;\r\n"
                                                       << 2 << "password";
    QTest::newRow("a tab in a login user") << header + "A;;;te\tc;s3nha\r\n" << 2 << "login_user";
    QTest::newRow("a carriage return in a login password") << header + "A;;;tec;\"s3\rnha\"\r\n"
                                                           << 2 << "login_password";
    // The literal is split so that "2", a hex digit, is not swallowed by the \x9b escape. Those
    // two bytes are the UTF-8 form of a C1 control.
    QTest::newRow("a C1 control in UTF-8") << header + "A;admin;a\xc2\x9b"
                                                       "2J;;\r\n"
                                           << 2 << "password";
    QTest::newRow("DEL") << header + "A;admin;s3nha\x7f;;\r\n" << 2 << "password";
    // Only the user and password columns are checked, so a control byte in the serial passes.
    QTest::newRow("control characters elsewhere are no credential's")
        << header + "A\x01;admin;s3nha;;\r\n"
        << 0 << "";
}

// A refused sheet must report exactly one error, with this exact wording.
void tst_cli_sheet::credentialCells() {
    QFETCH(QByteArray, bytes);
    QFETCH(int, line);
    QFETCH(QString, field);
    const ProvisioningSheet sheet = ProvisioningSheet::read(bytes);
    if (line == 0) {
        QVERIFY2(sheet.isValid(), qPrintable(sheet.errors().value(0).message));
        QCOMPARE(sheet.rows().size(), 1);
        return;
    }
    QCOMPARE(sheet.errors().size(), 1);
    const SheetError &error = sheet.errors().first();
    QCOMPARE(error.line, line);
    QCOMPARE(error.message,
             field + QStringLiteral(": the user and the password take neither control characters "
                                    "(NUL, line breaks, escapes) nor bytes that are not UTF-8"));
}

void tst_cli_sheet::rowsHeld_data() {
    QTest::addColumn<QByteArray>("sheet");
    QTest::addColumn<HeldOptions>("options");
    QTest::addColumn<QStringList>("plan");

    QTest::newRow("a new address goes")
        << QByteArray("serial;ip\nUPS-A;192.168.0.101\n") << HeldOptions{}
        << QStringList{"2 UPS-A 02:5A:C3:E0:00:01 send"};
    // Every cell equals what foundCard gives UPS-A: /24 mask, gateway .254, DHCP off.
    QTest::newRow("the card's own settings: unchanged")
        << QByteArray("serial;ip;mask;gateway;dhcp\nUPS-A;192.168.0.1;255.255.255.0;"
                      "192.168.0.254;não\n")
        << HeldOptions{} << QStringList{"2 UPS-A 02:5A:C3:E0:00:01 unchanged"};
    QTest::newRow("empty cells keep the card's values: unchanged")
        << QByteArray("serial;ip\nUPS-A;\n") << HeldOptions{}
        << QStringList{"2 UPS-A 02:5A:C3:E0:00:01 unchanged"};
    // Unchanged comes first: a card that has its settings needs no login.
    QTest::newRow("a protected card as planned, no login")
        << QByteArray("serial;ip\nUPS-P;192.168.0.3\n") << HeldOptions{}
        << QStringList{"2 UPS-P 02:5A:C3:E0:00:03 unchanged"};
    // Giving the card the user and password it already has is no change, so no login is needed.
    QTest::newRow("the same password again: unchanged")
        << QByteArray("serial;user;password\nUPS-P;tecnico;s3nha\n") << HeldOptions{}
        << QStringList{"2 UPS-P 02:5A:C3:E0:00:03 unchanged"};
    // The new password is a change to a protected card, and the row is held until a login is
    // given.
    QTest::newRow("another password: sent, and the login is asked for")
        << QByteArray("serial;user;password\nUPS-P;tecnico;nova\n") << HeldOptions{}
        << QStringList{"2 UPS-P 02:5A:C3:E0:00:03 no login"};
    // The row asks to turn DHCP on, a change, and the --login user and password match UPS-P's, so
    // it is sent.
    QTest::newRow("--login serves a row without one")
        << QByteArray("serial;dhcp\nUPS-P;sim\n") << HeldOptions{false, "tecnico", "s3nha"}
        << QStringList{"2 UPS-P 02:5A:C3:E0:00:03 send"};
    QTest::newRow("--login with a wrong password")
        << QByteArray("serial;dhcp\nUPS-P;sim\n") << HeldOptions{false, "tecnico", "senha"}
        << QStringList{"2 UPS-P 02:5A:C3:E0:00:03 wrong login"};
    // The row's own login_password "senha" is checked, not the correct one given with --login.
    QTest::newRow("the row's own login wins")
        << QByteArray("serial;dhcp;login_user;login_password\nUPS-P;sim;tecnico;senha\n")
        << HeldOptions{false, "tecnico", "s3nha"}
        << QStringList{"2 UPS-P 02:5A:C3:E0:00:03 wrong login"};
    QTest::newRow("a card not found stops the sheet")
        << QByteArray("serial;ip\nUPS-A;192.168.0.101\nUPS-Z;192.168.0.102\n") << HeldOptions{}
        << QStringList{"3: no card with serial \"UPS-Z\" answered the search",
                       "2 UPS-A 02:5A:C3:E0:00:01 send"};
    // The dashed, lower-case MAC is matched and reported in the search's form, upper case with
    // colons. No card ends in 09, so the row is missing.
    QTest::newRow("missing, when allowed; by MAC as the search writes it")
        << QByteArray("serial;mac;ip\nUPS-A;;192.168.0.101\n;02-5a-c3-e0-00-09;192.168.0.102\n")
        << HeldOptions{true, {}, {}}
        << QStringList{"2 UPS-A 02:5A:C3:E0:00:01 send", "3  02:5A:C3:E0:00:09 missing"};
    // Nothing goes to a card not installed yet, so its planned address is checked when
    // it answers.
    QTest::newRow("a missing card's address is held against no one")
        << QByteArray("serial;ip\nUPS-A;192.168.0.101\nUPS-Z;192.168.0.101\n")
        << HeldOptions{true, {}, {}}
        << QStringList{"2 UPS-A 02:5A:C3:E0:00:01 send", "3 UPS-Z  missing"};
}

// Unchanged rows are left alone and wrong logins are refused in every row. Only the missing-card
// allowance and the login come from the data.
void tst_cli_sheet::rowsHeld() {
    QFETCH(QByteArray, sheet);
    QFETCH(HeldOptions, options);
    QFETCH(QStringList, plan);
    PlanOptions planOptions;
    planOptions.leaveUnchanged = true;
    planOptions.allowMissing = options.skipMissing;
    planOptions.refuseWrongLogin = true;
    if (!options.loginUser.isEmpty()) {
        planOptions.loginUser = options.loginUser;
        planOptions.loginPassword = options.loginPassword;
    }
    QCOMPARE(planOf(sheet, planOptions), plan);
}

// The login must equal the card's exactly: case and a trailing blank both count.
void tst_cli_sheet::loginServed_data() {
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("served");

    QTest::newRow("the card's user and password") << "tecnico"
                                                  << "s3nha" << true;
    QTest::newRow("another password") << "tecnico"
                                      << "senha" << false;
    QTest::newRow("another user") << "admin"
                                  << "s3nha" << false;
    QTest::newRow("case counts") << "Tecnico"
                                 << "s3nha" << false;
    QTest::newRow("blanks count") << "tecnico "
                                  << "s3nha" << false;
}

// The row asks UPS-P, which has DHCP off, to turn DHCP on, so the entry begins held for want of a
// login. serveLogin then changes this copy of the entry to None or WrongLogin.
void tst_cli_sheet::loginServed() {
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(bool, served);
    const QVector<FoundCard> cards{foundCard(QStringLiteral("UPS-P"), 3, true)};
    QVector<SheetError> errors;
    PlanOptions options;
    options.leaveUnchanged = true;
    options.refuseWrongLogin = true;
    const ProvisioningPlan plan = ProvisioningPlan::build(
        CardRequest::fromSheet(ProvisioningSheet::read("serial;dhcp\nUPS-P;sim\n").rows(), errors),
        cards, SettingsSite{cards, HostNetworks()}, options);
    QVERIFY(plan.isValid() && errors.isEmpty());
    PlanEntry entry = plan.entries().first();
    QCOMPARE(entry.hold, PlanEntry::Hold::NoLogin);
    ProvisioningPlan::serveLogin(entry, user, password);
    QCOMPARE(entry.hold, served ? PlanEntry::Hold::None : PlanEntry::Hold::WrongLogin);
}

QTEST_MAIN(tst_cli_sheet)
#include "tst_cli_sheet.moc"
