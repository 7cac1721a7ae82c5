// What idevuva-cli decides before it sends anything: the settings dialog's rules on a
// card's new settings, the card each row names, and the faults that stop a whole
// spreadsheet (each with its line), against the cards of a search made up here.

#include "cardselector.h"
#include "provisioningplan.h"
#include "settingsrules.h"

#include <QtTest>

Q_DECLARE_METATYPE(SettingsChange)

namespace {

// A card as a search reports it.
FoundCard card(const QString &serial, quint8 last,
               const QString &interfaceName = QStringLiteral("eth0"), bool protectedCard = false) {
    auto record = std::make_shared<CardRecord>();
    record->setSerialNumber(serial.toUtf8());
    record->setMac({0x02, 0x5A, 0xC3, 0xE0, 0x00, last});
    record->setIp(0xC0A80000u + last);
    record->setMask(0xFFFFFF00u);
    record->setGateway(0xC0A800FEu); // 192.168.0.254
    record->setDhcpDisabled(true);
    if (protectedCard) {
        record->setPasswordProtected(true);
        record->setUser("tecnico");
        record->setPassword("s3nha");
    }
    return FoundCard{record, interfaceName};
}

// The segment of these tests: four cards, one protected, two with one serial.
QVector<FoundCard> site() {
    return {card(QStringLiteral("UPS-A"), 1), card(QStringLiteral("UPS-B"), 2),
            card(QStringLiteral("UPS-P"), 3, QStringLiteral("eth0"), true),
            card(QStringLiteral("TWIN"), 4), card(QStringLiteral("TWIN"), 5)};
}

QVector<CardRequest> requestsOf(const QByteArray &sheetText, QVector<SheetError> &errors) {
    const ProvisioningSheet sheet = ProvisioningSheet::read(sheetText);
    errors = sheet.errors();
    return CardRequest::fromSheet(sheet.rows(), errors);
}

} // namespace

class tst_cli_plan : public QObject {
    Q_OBJECT

private slots:
    void dialogRules_data();
    void dialogRules();
    void keepsWhatIsNotGiven();
    void sheetFaults_data();
    void sheetFaults();
    void everyFaultListed();
    void login_data();
    void login();
    void yesNo_data();
    void yesNo();
    void verification_data();
    void verification();
    void changedSettings_data();
    void changedSettings();
    void cardNames_data();
    void cardNames();
};

void tst_cli_plan::dialogRules_data() {
    QTest::addColumn<QString>("ip");
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QString>("gateway");
    QTest::addColumn<int>("dhcp"); // -1 not given, 0 static, 1 DHCP
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("fault"); // empty: accepted

    QTest::newRow("static") << "10.0.0.5"
                            << "255.0.0.0"
                            << "10.0.0.1" << -1 << ""
                            << ""
                            << "";
    QTest::newRow("leading zeros") << "010.001.000.001"
                                   << "255.0.0.0"
                                   << "10.0.0.1" << 0 << ""
                                   << ""
                                   << "";
    // The rules that keep a card reachable, in their order: mask, address, gateway.
    const struct {
        const char *name, *ip, *mask, *gateway, *fault;
    } reachable[] = {
        {"mask with a hole", "10.0.0.5", "255.0.255.0", "10.0.0.1",
         "mask \"255.0.255.0\": invalid network mask"},
        {"mask /0", "10.0.0.5", "0.0.0.0", "0.0.0.0", "invalid network mask"},
        {"mask /31", "10.0.0.5", "255.255.255.254", "0.0.0.0", "invalid network mask"},
        {"mask /32", "10.0.0.5", "255.255.255.255", "0.0.0.0", "invalid network mask"},
        {"mask /30", "10.0.0.5", "255.255.255.252", "10.0.0.6", ""},
        {"mask before address", "0.0.0.0", "255.0.255.0", "1.2.3.4", "invalid network mask"},
        {"address 0.0.0.0", "0.0.0.0", "255.0.0.0", "0.0.0.0",
         "ip \"0.0.0.0\": invalid IP address for this network mask"},
        {"network address", "192.168.1.0", "255.255.255.0", "0.0.0.0", "ip \"192.168.1.0\""},
        {"broadcast address", "192.168.1.255", "255.255.255.0", "0.0.0.0", "for this network mask"},
        {"broadcast of a /16", "172.16.255.255", "255.255.0.0", "0.0.0.0", "for this network mask"},
        {".255 inside a /16", "172.16.3.255", "255.255.0.0", "172.16.0.1", ""},
        {"loopback", "127.0.0.5", "255.0.0.0", "0.0.0.0", "for this network mask"},
        {"multicast", "224.0.0.5", "255.255.255.0", "0.0.0.0", "for this network mask"},
        {"reserved", "240.1.1.1", "255.255.255.0", "0.0.0.0", "for this network mask"},
        {"gateway outside", "10.0.0.5", "255.255.255.0", "10.0.1.1",
         "gateway \"10.0.1.1\": the gateway must be in the same network as the IP address"},
        {"gateway is the address", "10.0.0.5", "255.255.255.0", "10.0.0.5", "same network"},
        {"no gateway", "10.0.0.5", "255.255.255.0", "0.0.0.0", ""},
        {"address before gateway", "10.0.0.0", "255.255.255.0", "10.9.9.9", "ip \"10.0.0.0\""},
    };
    for (const auto &row : reachable)
        QTest::newRow(row.name) << row.ip << row.mask << row.gateway << 0 << ""
                                << "" << row.fault;
    QTest::newRow("DHCP") << ""
                          << ""
                          << "" << 1 << ""
                          << ""
                          << "";
    QTest::newRow("256") << "10.0.0.256"
                         << "255.0.0.0"
                         << "10.0.0.1" << -1 << ""
                         << ""
                         << "ip \"10.0.0.256\" is not an IPv4 address";
    QTest::newRow("three numbers") << "10.0.0"
                                   << ""
                                   << "" << -1 << ""
                                   << ""
                                   << "ip \"10.0.0\" is not an IPv4 address";
    QTest::newRow("blank inside") << "10.0.0.5"
                                  << "255.0.0. 0"
                                  << "" << -1 << ""
                                  << ""
                                  << "mask \"255.0.0. 0\"";
    QTest::newRow("four digits") << "10.0.0.5"
                                 << ""
                                 << "1000.0.0.1" << -1 << ""
                                 << ""
                                 << "gateway \"1000.0.0.1\"";
    QTest::newRow("DHCP with an address") << "10.0.0.5"
                                          << ""
                                          << "" << 1 << ""
                                          << ""
                                          << "DHCP is asked for";
    QTest::newRow("protection") << ""
                                << ""
                                << "" << -1 << "admin"
                                << "pw"
                                << "";
    QTest::newRow("user without password") << ""
                                           << ""
                                           << "" << -1 << "admin"
                                           << ""
                                           << "must not be empty";
    QTest::newRow("password without user") << ""
                                           << ""
                                           << "" << -1 << ""
                                           << "pw"
                                           << "must not be empty";
    QTest::newRow("12 bytes") << ""
                              << ""
                              << "" << -1 << "abcdefghijkl"
                              << "pw"
                              << "";
    QTest::newRow("13 bytes") << ""
                              << ""
                              << "" << -1 << "abcdefghijklm"
                              << "pw"
                              << "at most 12 bytes";
    QTest::newRow("12 letters, 24 bytes") << ""
                                          << ""
                                          << "" << -1 << QString::fromUtf8("ááááááááááá") << "pw"
                                          << "at most 12 bytes";
    QTest::newRow("addressing before access") << "1.2.3"
                                              << ""
                                              << "" << -1 << "admin"
                                              << ""
                                              << "is not an IPv4 address";
}

void tst_cli_plan::dialogRules() {
    QFETCH(QString, ip);
    QFETCH(QString, mask);
    QFETCH(QString, gateway);
    QFETCH(int, dhcp);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, fault);
    // An empty cell is a value left out: the card's is kept.
    const auto given = [](const QString &text) {
        return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
    };
    SettingsChange change;
    if (dhcp >= 0)
        change.dhcp = dhcp == 1;
    change.ip = given(ip);
    change.mask = given(mask);
    change.gateway = given(gateway);
    change.user = given(user);
    change.password = given(password);
    const SettingsRules::Outcome result =
        SettingsRules::check(*card(QStringLiteral("UPS-A"), 1).record, change);
    if (fault.isEmpty()) {
        QVERIFY2(!result.problem, qPrintable(result.problem ? result.problem->text() : QString()));
        return;
    }
    QVERIFY(result.problem);
    QVERIFY2(result.problem->textWithField().contains(fault),
             qPrintable(result.problem->textWithField()));
}

void tst_cli_plan::keepsWhatIsNotGiven() {
    // As the dialog opens filled from the card: a new address alone keeps the mask,
    // the gateway and the card's protection; the command's record carries them all.
    SettingsChange change;
    change.ip = QStringLiteral("192.168.000.050");
    const SettingsRules::Outcome form = SettingsRules::check(
        *card(QStringLiteral("UPS-P"), 3, QStringLiteral("eth0"), true).record, change);
    QVERIFY(!form.problem);
    const CardRecord &out = form.outgoing;
    QCOMPARE(out.ipText(), QStringLiteral("192.168.0.50"));
    QCOMPARE(out.maskText(), QStringLiteral("255.255.255.0"));
    QCOMPARE(out.gatewayText(), QStringLiteral("192.168.0.254"));
    QVERIFY(out.dhcpDisabled());
    QVERIFY(out.passwordProtected());
    QCOMPARE(out.user(), QStringLiteral("tecnico"));
    QCOMPARE(out.password(), QStringLiteral("s3nha"));
    QCOMPARE(out.serialNumber(), QString()); // the record is zero but the settings
    QCOMPARE(out.macText(), QStringLiteral("00:00:00:00:00:00"));

    // DHCP leaves the addresses zero; no protection leaves user and password zero.
    SettingsChange toDhcp;
    toDhcp.dhcp = true;
    toDhcp.protection = false;
    const SettingsRules::Outcome open = SettingsRules::check(
        *card(QStringLiteral("UPS-P"), 3, QStringLiteral("eth0"), true).record, toDhcp);
    QVERIFY(!open.problem);
    QCOMPARE(open.outgoing.ip(), 0u);
    QVERIFY(!open.outgoing.dhcpDisabled());
    QVERIFY(!open.outgoing.passwordProtected());
    QCOMPARE(open.outgoing.user(), QString());
}

void tst_cli_plan::sheetFaults_data() {
    QTest::addColumn<QByteArray>("sheet");
    QTest::addColumn<int>("line"); // the line of the fault; 0 when the sheet is accepted
    QTest::addColumn<QString>("fault");

    QTest::newRow("accepted") << QByteArray("serial;ip\nUPS-A;192.168.0.11\nUPS-B;192.168.0.12\n")
                              << 0 << "";
    QTest::newRow("bad address on line 3")
        << QByteArray("serial;ip\nUPS-A;192.168.0.11\nUPS-B;192.168.0.1300\n") << 3
        << "ip \"192.168.0.1300\" is not an IPv4 address";
    QTest::newRow("duplicate card by serial and MAC")
        << QByteArray("serial;mac;ip\nUPS-A;;192.168.0.11\n;02:5a:c3:e0:00:01;192.168.0.12\n") << 3
        << "already configured on line 2";
    QTest::newRow("duplicate static address")
        << QByteArray("serial,ip\nUPS-A,192.168.0.19\nUPS-B,192.168.0.19\n") << 3
        << "address 192.168.0.19 is already given to a card on line 2";
    QTest::newRow("leading zeros are the same address")
        << QByteArray("serial,ip\nUPS-A,192.168.0.19\nUPS-B,192.168.000.019\n") << 3
        << "already given";
    QTest::newRow("two cards on DHCP are fine")
        << QByteArray("serial;dhcp\nUPS-A;sim\nUPS-B;sim\n") << 0 << "";
    QTest::newRow("card not found")
        << QByteArray("serial;ip\nUPS-Z;192.168.0.11\n") << 2 << "no card with serial \"UPS-Z\"";
    QTest::newRow("serial of two cards")
        << QByteArray("serial;ip\nTWIN;192.168.0.11\n") << 2 << "matches 2 cards";
    QTest::newRow("serial and MAC of different cards")
        << QByteArray("serial;mac;ip\nUPS-B;02:5A:C3:E0:00:01;192.168.0.11\n") << 2
        << "reports serial \"UPS-A\"";
    QTest::newRow("not a MAC") << QByteArray("mac;ip\n02:5A:C3:E0:00;192.168.0.11\n") << 2
                               << "is not a MAC address";
    QTest::newRow("no card named")
        << QByteArray("serial;mac;ip\n;;192.168.0.11\n") << 2 << "neither serial nor mac";
    QTest::newRow("dhcp word") << QByteArray("serial;dhcp\nUPS-A;talvez\n") << 2
                               << "dhcp \"talvez\"";
    QTest::newRow("DHCP and an address")
        << QByteArray("serial;dhcp;ip\nUPS-A;sim;192.168.0.11\n") << 2 << "DHCP is asked for";
    QTest::newRow("password without user")
        << QByteArray("serial;password\nUPS-A;x\n") << 2 << "must not be empty";
    QTest::newRow("export with an edited address")
        << QByteArray("IP;N\xC3\xBAmero de s\xC3\xA9rie;MAC "
                      "ADDRESS\n192.168.0.77;UPS-A;02:5A:C3:E0:00:01\n")
        << 0 << "";
}

void tst_cli_plan::sheetFaults() {
    QFETCH(QByteArray, sheet);
    QFETCH(int, line);
    QFETCH(QString, fault);
    QVector<SheetError> errors;
    const QVector<CardRequest> requests = requestsOf(sheet, errors);
    const ProvisioningPlan plan =
        ProvisioningPlan::build(requests, site(), SettingsSite{site(), {}});
    errors += plan.errors();
    if (line == 0) {
        QVERIFY2(errors.isEmpty(), qPrintable(errors.value(0).message));
        QCOMPARE(plan.entries().size(), requests.size());
        return;
    }
    QCOMPARE(errors.size(), 1);
    QCOMPARE(errors.first().line, line);
    QVERIFY2(errors.first().message.contains(fault), qPrintable(errors.first().message));
}

void tst_cli_plan::everyFaultListed() {
    // Three bad rows among good ones: all three are reported, each with its line.
    const QByteArray sheet("serial;ip;dhcp\n"
                           "UPS-A;192.168.0.11;\n" // 2
                           "UPS-B;192.168.0.11;\n" // 3: address of line 2
                           "UPS-P;1.2.3;\n"        // 4: bad address
                           "UPS-Z;192.168.0.14;\n" // 5: no such card
                           "UPS-A;;sim\n");        // 6: card of line 2
    QVector<SheetError> errors;
    const QVector<CardRequest> requests = requestsOf(sheet, errors);
    errors += ProvisioningPlan::build(requests, site(), SettingsSite{site(), {}}).errors();
    QList<int> lines;
    for (const SheetError &error : errors)
        lines << error.line;
    QCOMPARE(lines, (QList<int>{3, 4, 5, 6}));
}

void tst_cli_plan::login_data() {
    QTest::addColumn<QByteArray>("sheet");
    QTest::addColumn<QString>("skip"); // empty: sent

    QTest::newRow("open card needs no login")
        << QByteArray("serial;ip\nUPS-A;192.168.0.11\n") << "";
    QTest::newRow("protected card without login")
        << QByteArray("serial;ip\nUPS-P;192.168.0.11\n") << "the card is protected";
    QTest::newRow("protected card with its login")
        << QByteArray("serial;ip;login_user;login_password\nUPS-P;192.168.0.11;tecnico;s3nha\n")
        << "";
    QTest::newRow("wrong case")
        << QByteArray("serial;ip;login_user;login_password\nUPS-P;192.168.0.11;Tecnico;s3nha\n")
        << "does not match";
    QTest::newRow("trailing blank counts")
        << QByteArray("serial;ip;login_user;login_password\nUPS-P;192.168.0.11;tecnico;s3nha \n")
        << "does not match";
    QTest::newRow("empty login cells")
        << QByteArray("serial;ip;login_user;login_password\nUPS-P;192.168.0.11;;\n")
        << "does not match";
}

void tst_cli_plan::login() {
    QFETCH(QByteArray, sheet);
    QFETCH(QString, skip);
    QVector<SheetError> errors;
    const ProvisioningPlan plan =
        ProvisioningPlan::build(requestsOf(sheet, errors), site(), SettingsSite{site(), {}});
    QVERIFY(errors.isEmpty() && plan.isValid());
    QCOMPARE(plan.entries().size(), 1);
    const std::optional<QString> skipped = plan.entries().first().skip;
    if (skip.isEmpty()) {
        QVERIFY2(!skipped, qPrintable(skipped.value_or(QString())));
        return;
    }
    QVERIFY(skipped);
    QVERIFY2(skipped->contains(skip), qPrintable(*skipped));
}

void tst_cli_plan::yesNo_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("value"); // -1 none

    QTest::newRow("sim") << "sim" << true << 1;
    QTest::newRow("Sim") << "Sim" << true << 1;
    QTest::newRow("não") << QString::fromUtf8("não") << true << 0;
    QTest::newRow("NÃO") << QString::fromUtf8("NÃO") << true << 0;
    QTest::newRow("nao") << "nao" << true << 0;
    QTest::newRow("yes") << "yes" << true << 1;
    QTest::newRow("no") << "NO" << true << 0;
    QTest::newRow("1") << "1" << true << 1;
    QTest::newRow("0") << " 0 " << true << 0;
    QTest::newRow("empty") << "" << true << -1;
    QTest::newRow("s") << "s" << false << -1;
    QTest::newRow("true") << "true" << false << -1;
}

void tst_cli_plan::yesNo() {
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(int, value);
    bool parsed = false;
    const std::optional<bool> result = CardRequest::parseYesNo(text, parsed);
    QCOMPARE(parsed, ok);
    QCOMPARE(result.has_value() ? int(*result) : -1, value);
}

void tst_cli_plan::verification_data() {
    QTest::addColumn<QString>("reportedIp");
    QTest::addColumn<bool>("reportedProtected");
    QTest::addColumn<QString>("reportedPassword");
    QTest::addColumn<QString>("difference"); // empty: verified

    QTest::newRow("as written") << "10.0.0.5" << true << "pw"
                                << "";
    QTest::newRow("old address kept") << "192.168.0.1" << true << "pw"
                                      << "ip 192.168.0.1 (written 10.0.0.5)";
    QTest::newRow("protection lost") << "10.0.0.5" << false << ""
                                     << "access open (written protected)";
    QTest::newRow("other password, not shown") << "10.0.0.5" << true << "secret"
                                               << "password differs";
}

void tst_cli_plan::verification() {
    QFETCH(QString, reportedIp);
    QFETCH(bool, reportedProtected);
    QFETCH(QString, reportedPassword);
    QFETCH(QString, difference);
    CardRecord written;
    written.setDhcpDisabled(true);
    written.setIp(*CardRecord::parseIpv4(QStringLiteral("10.0.0.5")));
    written.setMask(0xFFFFFF00u);
    written.setGateway(0x0A000001u);
    written.setPasswordProtected(true);
    written.setUser("admin");
    written.setPassword("pw");
    CardRecord reported(written.record());
    reported.setSerialNumber("UPS-A"); // what the card adds of its own does not count
    reported.setIp(*CardRecord::parseIpv4(reportedIp));
    reported.setPasswordProtected(reportedProtected);
    reported.setPassword(reportedPassword.toUtf8());
    const QStringList differences = SettingsRules::differences(written, reported);
    if (difference.isEmpty()) {
        QVERIFY2(differences.isEmpty(), qPrintable(differences.join(QLatin1Char(';'))));
        return;
    }
    QVERIFY2(differences.join(QLatin1Char(';')).contains(difference),
             qPrintable(differences.join(QLatin1Char(';'))));
    // Neither password is ever shown.
    const QString said = differences.join(QLatin1Char(';'));
    QVERIFY2(!said.contains(QStringLiteral("pw")), qPrintable(said));
    if (!reportedPassword.isEmpty())
        QVERIFY2(!said.contains(reportedPassword), qPrintable(said));
}

void tst_cli_plan::changedSettings_data() {
    // A static card 10.0.0.5/24 via 10.0.0.1, protected by admin / pw, and a change.
    QTest::addColumn<SettingsChange>("change");
    QTest::addColumn<QStringList>("changed");

    SettingsChange same;
    same.ip = QStringLiteral("10.0.0.5");
    QTest::newRow("its own address") << same << QStringList{};
    SettingsChange address;
    address.ip = QStringLiteral("10.0.0.6");
    address.gateway = QStringLiteral("10.0.0.254");
    QTest::newRow("address and gateway") << address << QStringList{"ip", "gateway"};
    SettingsChange dhcp;
    dhcp.dhcp = true;
    QTest::newRow("DHCP: the addresses no longer count") << dhcp << QStringList{"dhcp"};
    SettingsChange samePassword;
    samePassword.user = QStringLiteral("admin");
    samePassword.password = QStringLiteral("pw");
    QTest::newRow("same user and password") << samePassword << QStringList{};
    SettingsChange password = samePassword;
    password.password = QStringLiteral("pw2");
    QTest::newRow("another password") << password << QStringList{"password"};
    SettingsChange user = samePassword;
    user.user = QStringLiteral("Admin");
    QTest::newRow("user, case counts") << user << QStringList{"user"};
    SettingsChange open;
    open.protection = false;
    QTest::newRow("open: user and password no longer count") << open << QStringList{"protected"};
}

void tst_cli_plan::changedSettings() {
    QFETCH(SettingsChange, change);
    QFETCH(QStringList, changed);
    CardRecord card;
    card.setDhcpDisabled(true);
    card.setIp(*CardRecord::parseIpv4(QStringLiteral("10.0.0.5")));
    card.setMask(0xFFFFFF00u);
    card.setGateway(0x0A000001u);
    card.setPasswordProtected(true);
    card.setUser("admin");
    card.setPassword("pw");
    const SettingsRules::Outcome form = SettingsRules::check(card, change);
    QVERIFY(!form.problem);
    QCOMPARE(SettingsRules::changedSettings(card, form.outgoing), changed);
}

void tst_cli_plan::cardNames_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("matched"); // MACs, comma-separated

    QTest::newRow("MAC with colons") << "02:5A:C3:E0:00:02"
                                     << "02:5A:C3:E0:00:02";
    QTest::newRow("MAC lower case with dashes") << "02-5a-c3-e0-00-02"
                                                << "02:5A:C3:E0:00:02";
    QTest::newRow("mixed separators are a serial") << "02:5a-c3:e0:00:02"
                                                   << "";
    QTest::newRow("MAC without separators") << "025ac3e00002"
                                            << "02:5A:C3:E0:00:02";
    QTest::newRow("MAC with dots") << "02.5A.C3.E0.00.02"
                                   << "02:5A:C3:E0:00:02";
    QTest::newRow("MAC in groups of four") << "025a.c3e0.0002"
                                           << "02:5A:C3:E0:00:02";
    QTest::newRow("MAC in groups of four with colons") << "025A:C3E0:0002"
                                                       << "02:5A:C3:E0:00:02";
    QTest::newRow("groups of three are a serial") << "025.AC3.E00.002"
                                                  << "";
    QTest::newRow("eleven digits are a serial") << "025AC3E0000"
                                                << "";
    QTest::newRow("twelve digits no card has as MAC: a serial") << "A1B2C3D4E5F6"
                                                                << "02:5A:C3:E0:00:06";
    QTest::newRow("serial") << "UPS-B"
                            << "02:5A:C3:E0:00:02";
    QTest::newRow("serial is case-sensitive") << "ups-b"
                                              << "";
    QTest::newRow("serial of two cards") << "TWIN"
                                         << "02:5A:C3:E0:00:04,02:5A:C3:E0:00:05";
}

void tst_cli_plan::cardNames() {
    QFETCH(QString, text);
    QFETCH(QString, matched);
    QStringList macs;
    // And a card whose serial reads as a MAC.
    const QVector<FoundCard> cards = site() << card(QStringLiteral("A1B2C3D4E5F6"), 6);
    for (const FoundCard &found : CardSelector::fromText(text).matches(cards))
        macs << found.record->macText();
    QCOMPARE(macs.join(QLatin1Char(',')), matched);
}

QTEST_MAIN(tst_cli_plan)
#include "tst_cli_plan.moc"
