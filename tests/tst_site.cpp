// The site checks of the core, on cards and networks made up here: what each card's row
// warns about, the settings refused because of the site around the card, the note that
// a card will leave this computer's network, a plan compared card by card, and the text
// a user and password may hold (as text, and as the bytes read for them).

#include "plansheet.h"
#include "settingsrules.h"
#include "sitecheck.h"
#include "siteplan.h"
#include "sitewarnings.h"

#include <QtTest>

// Registers the vector type with Qt's meta-type system. QTest::addColumn and QFETCH keep each cell
// in a QVariant, and the card columns of warnings_data and planSheetReadsBackAsPlanned_data need
// this to compile.
Q_DECLARE_METATYPE(QVector<FoundCard>)

namespace {

// Precondition: text must be a well-formed dotted IPv4 address, because the optional that
// parseIpv4 returns is dereferenced without a test. Every caller in this file passes such a
// literal.
quint32 address(const char *text) {
    return *CardRecord::parseIpv4(QLatin1String(text));
}

FoundCard card(const QString &serial, quint8 last, const char *ip,
               const QString &interfaceName = QStringLiteral("eth0")) {
    // The record is held by shared_ptr, so copies of a FoundCard share one record. That is why
    // site.cards[2].record->setDhcpDisabled(false) changes the card in the site, and why `twice`
    // in planSheetBytes is the same card as `open`.
    auto record = std::make_shared<CardRecord>();
    record->setSerialNumber(serial.toUtf8());
    record->setMac({0x02, 0x5A, 0xC3, 0xE0, 0x00, last});
    record->setIp(address(ip));
    record->setMask(0xFFFFFF00u);
    record->setGateway(address("10.203.0.254"));
    record->setDhcpDisabled(true);
    return FoundCard{record, interfaceName};
}

// This computer: 10.203.0.1/24 and 172.16.5.9/16 on eth0, 192.168.9.1/24 on eth1,
// nothing on eth2.
HostNetworks computer() {
    HostNetworks networks;
    networks.add(QStringLiteral("eth0"), Ipv4Network{address("10.203.0.1"), 24});
    networks.add(QStringLiteral("eth0"), Ipv4Network{address("172.16.5.9"), 16});
    networks.add(QStringLiteral("eth1"), Ipv4Network{address("192.168.9.1"), 24});
    return networks;
}

// Reduces warnings to their names, in the order SiteWarnings::of gives them, so that a row can
// compare against a plain string list.
QStringList names(const QVector<SiteWarning> &warnings) {
    QStringList list;
    for (const SiteWarning &warning : warnings)
        list << warning.name();
    return list;
}

// A card written "SERIAL:last MAC byte:ip[:interface]".
FoundCard cardFrom(const QString &text) {
    const QStringList parts = text.split(QLatin1Char(':'));
    return card(parts.at(0), quint8(parts.at(1).toUInt()), qPrintable(parts.at(2)),
                parts.value(3, QStringLiteral("eth0")));
}

// Everything the check says about the site, a line per card (in arrival order) and per
// plan row, to compare with what the whole-list calls say.
QStringList judgedLines(const QVector<FoundCard> &cards,
                        const QVector<QVector<SiteWarning>> &warnings,
                        const PlanComparison &comparison) {
    // Output lines, in order: "key: sentences" for each card in the order given, then "name line
    // serial mac fields" for each plan result, then "fault line message" for each sheet error. The
    // two sides must agree in content and in order to compare equal.
    QStringList lines;
    for (int i = 0; i < cards.size(); ++i) {
        QStringList sentences;
        for (const SiteWarning &warning : warnings.at(i))
            sentences << SiteWarnings::sentence(warning, *cards.at(i).record);
        lines << cards.at(i).key() + QStringLiteral(": ") + sentences.join(QLatin1Char(' '));
    }
    // The two one-argument arg calls fill %1 and %2. The three-argument call then fills %3, %4 and
    // %5 with serial, MAC and differing fields.
    for (const PlanResult &result : comparison.results)
        lines << QStringLiteral("%1 %2 %3 %4 %5")
                     .arg(result.name())
                     .arg(result.line)
                     .arg(result.serial, result.mac, result.differingFields());
    for (const SheetError &error : comparison.errors)
        lines << QStringLiteral("fault %1 %2").arg(error.line).arg(error.message);
    return lines;
}

// What one card's line of judgedLines says, by key.
QHash<QString, QString> judgedCards(const SiteCheck &check) {
    // Gathers each card's warning sentences with its verdict kind, line, fields and fault, joined
    // by '|'. Any change in what the check says of a card changes this string, which lets
    // siteCheckFollowsChanges find the cards whose judgement moved.
    QHash<QString, QString> judged;
    for (const FoundCard &found : check.cards()) {
        QStringList parts;
        for (const SiteWarning &warning : check.warningsOf(found.key()))
            parts << SiteWarnings::sentence(warning, *found.record);
        const PlanVerdict verdict = check.verdictOf(found.key());
        parts << QString::number(verdict.kind) << QString::number(verdict.line) << verdict.fields
              << verdict.fault;
        judged.insert(found.key(), parts.join(QLatin1Char('|')));
    }
    return judged;
}

} // namespace

// Each slot with a _data twin is run once per row that the twin adds with QTest::newRow. The
// columns are read back with QFETCH under the same names.
class tst_site : public QObject {
    Q_OBJECT

private slots:
    void warnings_data();
    void warnings();
    void warningSentences();
    void siteRules_data();
    void siteRules();
    void outsideNote_data();
    void outsideNote();
    void planComparison_data();
    void planComparison();
    void planFaults_data();
    void planFaults();
    void everyFaultOfASheet_data();
    void everyFaultOfASheet();
    void planSheetReadsBackAsPlanned_data();
    void planSheetReadsBackAsPlanned();
    void planSheetBytes();
    void credentialText_data();
    void credentialText();
    void credentialBytes_data();
    void credentialBytes();
    void siteCheckFollowsChanges_data();
    void siteCheckFollowsChanges();
    void siteCheckVerdicts_data();
    void siteCheckVerdicts();
};

void tst_site::warnings_data() {
    QTest::addColumn<QVector<FoundCard>>("cards");
    QTest::addColumn<QStringList>("first"); // the warnings of the first card

    const QString eth1 = QStringLiteral("eth1");
    QTest::newRow("inside, alone")
        << QVector<FoundCard>{card("A", 1, "10.203.0.10")} << QStringList{};
    QTest::newRow("inside a second network of the interface")
        << QVector<FoundCard>{card("A", 1, "172.16.200.3")} << QStringList{};
    QTest::newRow("two cards on one address")
        << QVector<FoundCard>{card("A", 1, "10.203.0.10"), card("B", 2, "10.203.0.10")}
        << QStringList{"address-conflict"};
    QTest::newRow("the same address on two interfaces is a conflict too")
        << QVector<FoundCard>{card("A", 1, "192.168.9.10", eth1), card("B", 2, "192.168.9.10")}
        << QStringList{"address-conflict"};
    QTest::newRow("another subnet")
        << QVector<FoundCard>{card("A", 1, "192.168.0.10")} << QStringList{"outside-network"};
    QTest::newRow("a network of another interface")
        << QVector<FoundCard>{card("A", 1, "192.168.9.10")} << QStringList{"outside-network"};
    // eth2 has no network, so every address on it is outside.
    QTest::newRow("an interface with no address")
        << QVector<FoundCard>{card("A", 1, "10.203.0.10", QStringLiteral("eth2"))}
        << QStringList{"outside-network"};
    QTest::newRow("no address yet")
        << QVector<FoundCard>{card("A", 1, "0.0.0.0"), card("B", 2, "0.0.0.0")}
        << QStringList{"no-address"};
    QTest::newRow("this computer's address")
        << QVector<FoundCard>{card("A", 1, "10.203.0.1")} << QStringList{"computer-address"};
    QTest::newRow("several at once")
        << QVector<FoundCard>{card("A", 1, "192.168.9.1"), card("B", 2, "192.168.9.1")}
        << QStringList{"address-conflict", "computer-address", "outside-network"};
}

void tst_site::warnings() {
    QFETCH(QVector<FoundCard>, cards);
    QFETCH(QStringList, first);
    // of() returns one warning list per card, in the order of `cards`, which the size check
    // confirms. Only the first card's list is compared.
    const QVector<QVector<SiteWarning>> all = SiteWarnings::of(cards, computer());
    QCOMPARE(all.size(), cards.size());
    QCOMPARE(names(all.first()), first);
}

void tst_site::warningSentences() {
    // The sentences as the window shows them (written in Portuguese), with every value.
    const QVector<FoundCard> cards{card("UPS-A", 1, "10.203.0.10"), card("UPS-B", 2, "10.203.0.10"),
                                   card("UPS-C", 3, "10.203.0.10"),
                                   card("UPS-D", 4, "192.168.0.7", QStringLiteral("eth2"))};
    // Cards A, B and C share 10.203.0.10. The conflict sentence for A names the other two with
    // their MACs, in list order. D, on eth2, gets the outside sentence with the no-address
    // wording.
    const QVector<QVector<SiteWarning>> all = SiteWarnings::of(cards, computer());
    QCOMPARE(SiteWarnings::sentence(all[0].first(), *cards[0].record),
             QString::fromUtf8("Atenção: o endereço IP 10.203.0.10 também é usado por UPS-B, MAC "
                               "02:5A:C3:E0:00:02; UPS-C, MAC 02:5A:C3:E0:00:03."));
    QCOMPARE(SiteWarnings::sentence(all[3].first(), *cards[3].record),
             QString::fromUtf8("Atenção: o endereço IP 192.168.0.7 está fora da rede deste "
                               "computador em eth2 (sem endereço IPv4); a página da placa pode "
                               "não abrir. Use CONFIGURAR para dar a ela um endereço desta rede."));
    const FoundCard outside = card("UPS-E", 5, "192.168.0.8");
    const QVector<SiteWarning> warnings = SiteWarnings::of({outside}, computer()).first();
    QVERIFY2(SiteWarnings::sentence(warnings.first(), *outside.record)
                 .contains(QStringLiteral("em eth0 (10.203.0.0/24, 172.16.0.0/16)")),
             qPrintable(SiteWarnings::sentence(warnings.first(), *outside.record)));
    // A warning built by hand with only its kind set. The sentence takes the IP from the record
    // that is passed in.
    QCOMPARE(SiteWarnings::sentence(SiteWarning{SiteWarning::ComputerAddress, {}, {}, {}},
                                    *card("F", 6, "10.203.0.1").record),
             QString::fromUtf8("Atenção: o endereço IP 10.203.0.1 é deste computador."));
}

void tst_site::siteRules_data() {
    // Site used by every row: index 0 UPS-A .10 (MAC byte 1), 1 UPS-B .11 (byte 2), 2 UPS-C .12
    // put on DHCP below, 3 UPS-D .11 with UPS-B's MAC, and 4 UPS-E .99 on eth1 with UPS-A's MAC.
    QTest::addColumn<int>("which"); // the card changed: an index into the site below
    QTest::addColumn<QString>("ip");
    QTest::addColumn<bool>("dhcp"); // the change asks for DHCP instead
    QTest::addColumn<QString>("fault");

    QTest::newRow("a free address") << 0 << "10.203.0.50" << false << "";
    // The expected fault holds the "ip: " field prefix that textWithField adds. It is matched with
    // contains, so text after it is not checked.
    QTest::newRow("another card's address")
        << 0 << "10.203.0.11" << false
        << "ip: the IP address 10.203.0.11 is already used by another card (UPS-B, "
           "MAC 02:5A:C3:E0:00:02)";
    QTest::newRow("leading zeros name the same address")
        << 0 << "010.203.000.011" << false << "already used by another card";
    QTest::newRow("the card keeps its own address") << 0 << "10.203.0.10" << false << "";
    QTest::newRow("this computer's address")
        << 0 << "10.203.0.1" << false << "ip: the IP address 10.203.0.1 belongs to this computer";
    // UPS-C is on DHCP but still holds .12. Asking for UPS-B's .11 conflicts all the same.
    QTest::newRow("a card on DHCP taking another's address")
        << 2 << "10.203.0.11" << false << "already used by another card";
    // UPS-B moving to DHCP leaves no conflict, although UPS-D also holds .11.
    QTest::newRow("DHCP is never a conflict") << 1 << "" << true << "";
    // UPS-D already shares .11 with UPS-B. A change carrying only a user and password does not
    // report that standing conflict.
    QTest::newRow("its address kept, a password changed: the conflict it has is not new")
        << 3 << "" << false << "";
    // UPS-E has UPS-A's MAC but answers on eth1. Asking for UPS-A's .10 is still a conflict, so a
    // shared MAC does not make it the same card.
    QTest::newRow("a card with the same factory MAC on another interface")
        << 4 << "10.203.0.10" << false << "already used by another card";
}

void tst_site::siteRules() {
    QFETCH(int, which);
    QFETCH(QString, ip);
    QFETCH(bool, dhcp);
    QFETCH(QString, fault);
    SettingsSite site;
    site.cards = {card("UPS-A", 1, "10.203.0.10"), card("UPS-B", 2, "10.203.0.11"),
                  card("UPS-C", 3, "10.203.0.12"), card("UPS-D", 2, "10.203.0.11"),
                  card("UPS-E", 1, "10.203.0.99", QStringLiteral("eth1"))};
    // Writes through the shared record, so UPS-C is on DHCP for every row.
    site.cards[2].record->setDhcpDisabled(false);
    site.networks = computer();
    SettingsChange change;
    if (dhcp)
        change.dhcp = true;
    if (!ip.isEmpty())
        change.ip = ip;
    // With neither an IP nor DHCP asked for, the change carries only new credentials. That is the
    // shape of the "password changed" row.
    if (ip.isEmpty() && !dhcp) {
        change.user = QStringLiteral("admin");
        change.password = QStringLiteral("pw");
    }
    // This overload judges the change against the other cards and the computer's networks.
    // credentialText uses the overload without a site.
    const SettingsRules::Outcome outcome = SettingsRules::check(site.cards[which], change, site);
    // An empty expected fault means no problem may be found. On failure, the problem's text is
    // printed.
    if (fault.isEmpty()) {
        QVERIFY2(!outcome.problem, qPrintable(outcome.problem ? outcome.problem->text() : ""));
        return;
    }
    QVERIFY(outcome.problem);
    QVERIFY2(outcome.problem->textWithField().contains(fault),
             qPrintable(outcome.problem->textWithField()));
}

void tst_site::outsideNote_data() {
    QTest::addColumn<QString>("interfaceName");
    QTest::addColumn<QString>("ip"); // empty: DHCP
    QTest::addColumn<QString>("note");

    QTest::newRow("inside") << "eth0"
                            << "10.203.0.77"
                            << "";
    // No IP given: `written` stays as constructed, the DHCP case, and no note is expected.
    QTest::newRow("DHCP") << "eth0"
                          << ""
                          << "";
    QTest::newRow("outside")
        << "eth0"
        << "192.168.0.5"
        << "The card will be outside this computer's network (10.203.0.0/24, 172.16.0.0/16); its "
           "page will only open from that network.";
    QTest::newRow("an interface with no address")
        << "eth2"
        << "10.203.0.77"
        << "outside this computer's network (no IPv4 address)";
}

void tst_site::outsideNote() {
    QFETCH(QString, interfaceName);
    QFETCH(QString, ip);
    QFETCH(QString, note);
    CardRecord written;
    // Only a static address is written. The DHCP flag is cleared together with setting the IP.
    if (!ip.isEmpty()) {
        written.setDhcpDisabled(true);
        written.setIp(*CardRecord::parseIpv4(ip));
    }
    // outsideNote returns nullopt when the card stays reachable.
    const std::optional<QString> said =
        SettingsRules::outsideNote(card("A", 1, "10.203.0.10", interfaceName), written, computer());
    if (note.isEmpty()) {
        QVERIFY2(!said, qPrintable(said.value_or(QString())));
        return;
    }
    QVERIFY(said);
    QVERIFY2(said->contains(note), qPrintable(*said));
}

void tst_site::planComparison_data() {
    QTest::addColumn<QByteArray>("plan");
    // Per result: its name, its line and the fields that differ ("field=planned/found").
    QTest::addColumn<QStringList>("results");

    const QByteArray header("serial;ip;mask;gateway;dhcp;user;password\n");
    // Empty dhcp, user and password cells keep the card's values. The mask and gateway match
    // card()'s, so nothing differs.
    QTest::newRow("as planned") << header + "UPS-A;10.203.0.10;255.255.255.0;10.203.0.254;;;\n"
                                << QStringList{"as-planned 2", "unexpected 0"};
    QTest::newRow("empty cells keep the card's") << QByteArray("serial;ip\nUPS-A;10.203.0.10\n")
                                                 << QStringList{"as-planned 2", "unexpected 0"};
    QTest::newRow("the address differs")
        << QByteArray("serial;ip\nUPS-A;10.203.0.20\n")
        << QStringList{"differs 2 ip=10.203.0.20/10.203.0.10", "unexpected 0"};
    QTest::newRow("mask and gateway differ")
        << QByteArray("serial;mask;gateway\nUPS-A;255.255.0.0;10.203.0.1\n")
        << QStringList{"differs 2 mask=255.255.0.0/255.255.255.0 gateway=10.203.0.1/10.203.0.254",
                       "unexpected 0"};
    // "sim" reads as DHCP on. card() has DHCP off, so planned true and found false.
    QTest::newRow("DHCP planned") << QByteArray("serial;dhcp\nUPS-A;sim\n")
                                  << QStringList{"differs 2 dhcp=true/false", "unexpected 0"};
    // Planning credentials shows protected=true/false and the planned user. Both sides of password
    // stay empty, so the value never appears.
    QTest::newRow("a password, never its value")
        << QByteArray("serial;user;password\nUPS-A;admin;pw\n")
        << QStringList{"differs 2 protected=true/false user=admin/ password=/", "unexpected 0"};
    QTest::newRow("missing, by MAC")
        << QByteArray("mac;ip\n02:5A:C3:E0:00:09;10.203.0.30\n02:5a:c3:e0:00:01;\n")
        << QStringList{"missing 2", "as-planned 3", "unexpected 0"};
    // Results follow row order, with UPS-B first. No unexpected entry appears because both cards
    // are named.
    QTest::newRow("both cards planned")
        << QByteArray("serial;ip\nUPS-B;10.203.0.11\nUPS-A;10.203.0.10\n")
        << QStringList{"as-planned 2", "as-planned 3"};
}

void tst_site::planComparison() {
    QFETCH(QByteArray, plan);
    QFETCH(QStringList, results);
    // Two cards: UPS-A at .10 (MAC byte 1) and UPS-B at .11 (MAC byte 2).
    const QVector<FoundCard> cards{card("UPS-A", 1, "10.203.0.10"),
                                   card("UPS-B", 2, "10.203.0.11")};
    const SitePlan sitePlan = SitePlan::read(plan);
    QVERIFY2(sitePlan.isValid(), qPrintable(sitePlan.errors().value(0).message));
    const PlanComparison comparison = sitePlan.compare(cards);
    QVERIFY2(comparison.errors.isEmpty(), qPrintable(comparison.errors.value(0).message));
    QStringList got;
    for (const PlanResult &result : comparison.results) {
        QStringList parts{result.name(), QString::number(result.line)};
        for (const PlanDifference &difference : result.differences)
            parts << QStringLiteral("%1=%2/%3")
                         .arg(difference.field, difference.planned, difference.found);
        got << parts.join(QLatin1Char(' '));
    }
    QCOMPARE(got, results);
}

void tst_site::planFaults_data() {
    QTest::addColumn<QByteArray>("plan");
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("fault");

    QTest::newRow("unknown column")
        << QByteArray("serial;colour\nUPS-A;red\n") << 1 << "unknown column";
    QTest::newRow("not a MAC") << QByteArray("mac;ip\n02:5A;10.203.0.9\n") << 2
                               << "is not a MAC address";
    // The fault message repeats the unreadable dhcp word.
    QTest::newRow("dhcp word") << QByteArray("serial;dhcp\nUPS-A;talvez\n") << 2 << "talvez";
    // The sheet has no mask column, so UPS-B keeps its 255.255.255.0. With that mask .255 is
    // refused, and the fault is reported by compare, not by read.
    QTest::newRow("a row the rules refuse")
        << QByteArray("serial;ip\nUPS-A;10.203.0.10\nUPS-B;10.203.0.255\n") << 3
        << "invalid IP address for this network mask";
    // Row 2 names UPS-A by serial and row 3 by its MAC. The fault goes on the later row and names
    // the earlier one.
    QTest::newRow("one card planned twice")
        << QByteArray("serial;mac;ip\nUPS-A;;\n;02:5A:C3:E0:00:01;\n") << 3
        << "already planned on line 2";
}

void tst_site::planFaults() {
    QFETCH(QByteArray, plan);
    QFETCH(int, line);
    QFETCH(QString, fault);
    const QVector<FoundCard> cards{card("UPS-A", 1, "10.203.0.10"),
                                   card("UPS-B", 2, "10.203.0.11")};
    const SitePlan sitePlan = SitePlan::read(plan);
    QVector<SheetError> errors = sitePlan.errors();
    // compare runs only on a sheet that read cleanly. Each row's single fault therefore comes from
    // whichever stage finds it, read or compare.
    if (sitePlan.isValid())
        errors += sitePlan.compare(cards).errors;
    QCOMPARE(errors.size(), 1);
    QCOMPARE(errors.first().line, line);
    QVERIFY2(errors.first().message.contains(fault), qPrintable(errors.first().message));
}

void tst_site::everyFaultOfASheet_data() {
    QTest::addColumn<QByteArray>("plan");
    QTest::addColumn<QStringList>("faults"); // "LINE: a part of the message", in line order

    // read collects every fault instead of stopping at the first, in line order.
    QTest::newRow("two rows, each with a bad dhcp")
        << QByteArray("serial;dhcp\nUPS-A;talvez\nUPS-B;xyz\n")
        << QStringList{"2: talvez", "3: xyz"};
    // Both faults of one row are reported on that line, in the order listed.
    QTest::newRow("a bad dhcp and a bad MAC on one row")
        << QByteArray("mac;dhcp\n02:5A;talvez\n")
        << QStringList{"2: talvez", "2: is not a MAC address"};
    // The literal is split after \x01 because a C++ hex escape takes every hex digit that follows
    // it: "\x01b" would be one character, 0x1B.
    QTest::newRow("a control character in a user, a bad dhcp further down")
        << QByteArray("serial;user;password;dhcp\nUPS-A;a\x01"
                      "b;s3nha;\nUPS-B;;;xyz\n")
        << QStringList{"2: control characters", "3: xyz"};
    // A row with three fields under a two-column header is a fault. A row with empty serial and no
    // mac column names no card.
    QTest::newRow("a row longer than the header, a row naming no card")
        << QByteArray("serial;ip\nUPS-A;10.203.0.10;extra\n;10.203.0.11\n")
        << QStringList{"2: 3 fields", "3: neither serial nor mac"};
}

void tst_site::everyFaultOfASheet() {
    QFETCH(QByteArray, plan);
    QFETCH(QStringList, faults);
    const SitePlan sitePlan = SitePlan::read(plan);
    QVERIFY(!sitePlan.isValid());
    QStringList found;
    for (const SheetError &error : sitePlan.errors())
        found << QString::number(error.line) + QStringLiteral(": ") + error.message;
    QCOMPARE(found.size(), faults.size());
    for (int i = 0; i < faults.size(); ++i) {
        // "2: talvez" gives "2" before the first colon.
        const QString line = faults.at(i).section(QLatin1Char(':'), 0, 0);
        // Takes everything after the first ": ", so an expected part may itself contain ": ".
        const QString part = faults.at(i).section(QStringLiteral(": "), 1);
        QVERIFY2(found.at(i).startsWith(line + QStringLiteral(": ")) && found.at(i).contains(part),
                 qPrintable(found.join(QLatin1Char('\n'))));
    }
}

namespace {

// A card with DHCP, protection and odd texts as a plan sheet may have to write them.
FoundCard plannedCard(const QString &serial, quint8 last, bool dhcp, const QString &user) {
    // The IP is 10.203.0.<last>, so plannedCard("UPS-A", 1, ...) sits at 10.203.0.1.
    FoundCard found = card(serial, last, qPrintable(QStringLiteral("10.203.0.%1").arg(last)));
    found.record->setDhcpDisabled(!dhcp);
    // Only protected cards get a user and the password s3nha, which planSheetReadsBackAsPlanned
    // checks never reaches the sheet.
    if (!user.isEmpty()) {
        found.record->setPasswordProtected(true);
        found.record->setUser(user.toUtf8());
        found.record->setPassword("s3nha");
    }
    return found;
}

} // namespace

void tst_site::planSheetReadsBackAsPlanned_data() {
    QTest::addColumn<QVector<FoundCard>>("cards");

    QTest::newRow("static, open") << QVector<FoundCard>{plannedCard("UPS-A", 1, false, "")};
    QTest::newRow("on DHCP: no address written beside it")
        << QVector<FoundCard>{plannedCard("UPS-D", 2, true, "")};
    QTest::newRow("protected: its user as the login, no password")
        << QVector<FoundCard>{plannedCard("UPS-P", 3, false, QStringLiteral("tecnico"))};
    // The serial holds the ';' separator and quotes, so the writer must quote it for the reader to
    // return the same serial.
    QTest::newRow("a serial with the separator and quotes")
        << QVector<FoundCard>{plannedCard(QStringLiteral("NB;\"7\""), 4, false, "")};
    QTest::newRow("accents in the serial and the user") << QVector<FoundCard>{
        plannedCard(QString::fromUtf8("AÇÃO-1"), 5, false, QString::fromUtf8("joão"))};
    // The serial must be written and read back unchanged, with no formula-guarding prefix.
    QTest::newRow("a serial that looks like a formula stays as it is")
        << QVector<FoundCard>{plannedCard(QStringLiteral("=1+2"), 6, false, "")};
    QTest::newRow("several, in any order")
        << QVector<FoundCard>{plannedCard("UPS-C", 9, false, ""), plannedCard("UPS-B", 7, true, ""),
                              plannedCard("UPS-Q", 8, false, QStringLiteral("admin"))};
}

void tst_site::planSheetReadsBackAsPlanned() {
    QFETCH(QVector<FoundCard>, cards);
    const QByteArray bytes = PlanSheet::write(cards);
    // The sheet reader as apply runs it: no fault, and every card as planned.
    const ProvisioningSheet sheet = ProvisioningSheet::read(bytes);
    QVERIFY2(sheet.isValid(), qPrintable(QString::fromUtf8(bytes)));
    const SitePlan plan = SitePlan::read(bytes);
    QVERIFY(plan.isValid());
    const PlanComparison comparison = plan.compare(cards);
    QVERIFY2(comparison.errors.isEmpty(), qPrintable(comparison.errors.value(0).message));
    // Every card as planned, and no more results than cards, so nothing differs, goes missing or
    // arrives unexpected.
    QCOMPARE(comparison.count(PlanResult::AsPlanned), cards.size());
    QCOMPARE(comparison.results.size(), cards.size());
    // Each row's login is the card's user when it is protected (apply asks for it then).
    for (const CardRequest &request : plan.requests()) {
        QVERIFY(!request.change.user && !request.change.password);
        QVERIFY(request.loginUser.has_value());
        QVERIFY(request.loginPassword.value_or(QString()).isEmpty());
    }
    // The written bytes never hold the cards' password.
    QVERIFY(!bytes.contains("s3nha"));
}

void tst_site::planSheetBytes() {
    // A BOM, the header, the rows by MAC whatever the arrival order, one row for a card
    // that answered on two interfaces.
    const FoundCard dhcp = plannedCard("UPS-D", 2, true, "");
    // `twice` shares `open`'s record and differs only in interface. The sheet still writes one row
    // for it.
    const FoundCard open = plannedCard("UPS-A", 1, false, "");
    FoundCard twice = open;
    twice.interfaceName = QStringLiteral("eth1");
    // The expected bytes: a UTF-8 byte order mark, the header, then rows sorted by MAC (byte 01
    // before 02). The DHCP card leaves ip, mask and gateway empty and says sim. Open cards leave
    // login_user empty.
    const QByteArray expected = "\xEF\xBB\xBF"
                                "serial;mac;ip;mask;gateway;dhcp;login_user\n"
                                "UPS-A;02:5A:C3:E0:00:01;10.203.0.1;255.255.255.0;10.203.0.254;"
                                "n\xC3\xA3o;\n"
                                "UPS-D;02:5A:C3:E0:00:02;;;;sim;\n";
    // Both the three-card list and the reversed two-card list give the same bytes, so neither
    // arrival order nor the repeated card changes the output.
    QCOMPARE(PlanSheet::write({dhcp, open, twice}), expected);
    QCOMPARE(PlanSheet::write({open, dhcp}), expected);
}

void tst_site::credentialText_data() {
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("fault"); // empty: taken

    // The expected fault is the field name ("user" or "password") followed by this text.
    const QString notText = QStringLiteral(
        ": the user and the password take neither control characters (NUL, line breaks, "
        "escapes) nor bytes that are not UTF-8");
    // Builds a string with one UTF-16 code unit placed between two Latin-1 pieces.
    const auto with = [](const char *before, ushort code, const char *after) {
        return QLatin1String(before) + QChar(code) + QLatin1String(after);
    };
    QTest::newRow("plain") << "admin"
                           << "s3nha"
                           << "";
    QTest::newRow("letters beyond ASCII")
        << QString::fromUtf8("jo\xc3\xa3o") << QString::fromUtf8("\xc3\xa7\xc3\xa9u") << "";
    QTest::newRow("a blank is text") << "a b"
                                     << " s3 "
                                     << "";
    // A valid surrogate pair is text. Only a lone surrogate is refused below.
    QTest::newRow("a character beyond the first plane (a surrogate pair)")
        << "admin" << QString::fromUtf8("ab\xf0\x9f\x94\x92") << "";
    QTest::newRow("NUL in the password")
        << "admin" << with("ab", 0x00, "cdefgh") << "password" + notText;
    QTest::newRow("NUL ending the user") << with("admin", 0x00, "") << "s3nha"
                                         << "user" + notText;
    QTest::newRow("a tab") << with("ad", 0x09, "min") << "s3nha"
                           << "user" + notText;
    QTest::newRow("a line break") << "admin" << with("s3", 0x0A, "nha") << "password" + notText;
    QTest::newRow("an escape") << "admin" << with("", 0x1B, "[2J") << "password" + notText;
    // DEL, 0x7F, is refused like the C0 controls.
    QTest::newRow("DEL") << "admin" << with("s3nha", 0x7F, "") << "password" + notText;
    // Code units 0x80 to 0x9F are refused. 0x9B and 0x9F show the range reaches its end, and 0xA0
    // just past it is taken.
    QTest::newRow("a C1 control (CSI)") << with("a", 0x9B, "2J") << "s3nha"
                                        << "user" + notText;
    QTest::newRow("the last C1 control") << "admin" << with("a", 0x9F, "") << "password" + notText;
    QTest::newRow("no-break space is text") << "admin" << with("a", 0xA0, "b") << "";
    // U+FFFD is refused, because it stands for bytes that did not decode.
    QTest::newRow("the replacement character (bytes that were not UTF-8)")
        << "admin" << with("senh", 0xFFFD, "") << "password" + notText;
    QTest::newRow("a lone high surrogate")
        << "admin" << with("ab", 0xD83D, "") << "password" + notText;
    QTest::newRow("a lone low surrogate") << with("ab", 0xDD12, "c") << "s3nha"
                                          << "user" + notText;
    // Twelve characters, eleven of them NUL. The control-character fault must win over any length
    // check.
    QTest::newRow("checked before the length: eleven NULs and a letter")
        << "admin" << QString(11, QChar(0)) + QLatin1Char('x') << "password" + notText;
}

void tst_site::credentialText() {
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, fault);
    CardRecord record;
    SettingsChange change;
    change.user = user;
    change.password = password;
    const SettingsRules::Outcome outcome = SettingsRules::check(record, change);
    // isCredentialText must agree with check: both texts pass exactly when no fault is expected.
    QCOMPARE(SettingsRules::isCredentialText(user) && SettingsRules::isCredentialText(password),
             fault.isEmpty());
    if (fault.isEmpty()) {
        QVERIFY2(!outcome.problem,
                 qPrintable(outcome.problem ? outcome.problem->textWithField() : QString()));
        // An accepted password passes through the outgoing record and back through UTF-8
        // unchanged.
        QCOMPARE(QString::fromUtf8(outcome.outgoing.password().toUtf8()), password);
        return;
    }
    // The rest runs only for refused rows, so the check of a protected card below is repeated on
    // each of them.
    QVERIFY(outcome.problem);
    QCOMPARE(outcome.problem->kind, SettingsProblem::CredentialNotText);
    QCOMPARE(outcome.problem->textWithField(), fault);
    // Never repeated: the text refused may be a password.
    QVERIFY(outcome.problem->value.isEmpty());

    // The card's own user and password, kept when only its address changes, are not
    // judged again.
    CardRecord protectedCard;
    // The stored user holds a control character. The change only asks for DHCP, so check must not
    // judge the kept credentials.
    protectedCard.setPasswordProtected(true);
    protectedCard.setUser(QByteArray("tec\x01"));
    protectedCard.setPassword(QByteArray("s3nha"));
    SettingsChange address;
    address.dhcp = true;
    QVERIFY(!SettingsRules::check(protectedCard, address).problem);
}

void tst_site::credentialBytes_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text"); // what is taken; null: refused

    // A null QString marks a refused row. Accepted rows always hold non-empty text.
    QTest::newRow("ASCII") << QByteArray("s3nha") << "s3nha";
    QTest::newRow("UTF-8 letters")
        << QByteArray("s\xc3\xa9nha") << QString::fromUtf8("s\xc3\xa9nha");
    QTest::newRow("four bytes") << QByteArray("a\xf0\x9f\x94\x92")
                                << QString::fromUtf8("a\xf0\x9f\x94\x92");
    // A leading byte order mark is kept as U+FEFF, not stripped.
    QTest::newRow("a byte order mark stays what it is")
        << QByteArray("\xef\xbb\xbf") + "ab" << QChar(0xFEFF) + QStringLiteral("ab");
    // The length is given explicitly so the NUL stays inside the array. The const char*
    // constructor would stop at it.
    QTest::newRow("a NUL inside") << QByteArray("ab\0cdefgh", 9) << QString();
    QTest::newRow("a NUL at the end") << QByteArray("abc\0", 4) << QString();
    QTest::newRow("only a NUL") << QByteArray("\0", 1) << QString();
    QTest::newRow("an escape") << QByteArray("\x1b]0;x\x07") << QString();
    // 0xE1 followed by nothing is not valid UTF-8, so Latin-1 text is refused.
    QTest::newRow("Latin-1") << QByteArray("senh\xe1") << QString();
    // Split literal so that the escape does not take the following 'b' as a hex digit.
    QTest::newRow("a lone continuation byte") << QByteArray("a\x80"
                                                            "b")
                                              << QString();
    QTest::newRow("cut in a character") << QByteArray("a\xe2\x82") << QString();
    // Overlong forms, encoded surrogates, code points past U+10FFFF, an encoded U+FFFD and a C1
    // control written in UTF-8 are all refused.
    QTest::newRow("overlong slash") << QByteArray("\xc0\xaf") << QString();
    QTest::newRow("overlong NUL") << QByteArray("a\xc0\x80"
                                                "b")
                                  << QString();
    QTest::newRow("an encoded surrogate") << QByteArray("\xed\xa0\x80") << QString();
    QTest::newRow("beyond U+10FFFF") << QByteArray("\xf4\x90\x80\x80") << QString();
    QTest::newRow("the replacement character itself") << QByteArray("\xef\xbf\xbd") << QString();
    QTest::newRow("a C1 control") << QByteArray("\xc2\x85") << QString();
}

void tst_site::credentialBytes() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    // The byte test must agree with credentialFromBytes on every row.
    QCOMPARE(SettingsRules::isCredentialBytes(bytes), !text.isNull());
    const SettingsRules::Credential credential =
        SettingsRules::credentialFromBytes(QStringLiteral("password"), bytes);
    // On refusal, the problem names the field passed in and the text stays empty.
    if (text.isNull()) {
        QVERIFY(credential.problem);
        QCOMPARE(credential.problem->kind, SettingsProblem::CredentialNotText);
        QCOMPARE(credential.problem->field, QStringLiteral("password"));
        QVERIFY(credential.text.isEmpty());
        return;
    }
    QVERIFY(!credential.problem);
    QCOMPARE(credential.text, text);
    // Accepted text must encode back to exactly the bytes it came from.
    QCOMPARE(credential.text.toUtf8(), bytes);
}

void tst_site::siteCheckFollowsChanges_data() {
    // Steps: "put CARD CARD ..." (one batch), "drop LAST LAST ..." (by the MAC's last
    // byte), "plan" (the row's plan opens), "noplan" (it closes).
    QTest::addColumn<QByteArray>("plan");
    QTest::addColumn<QStringList>("steps");

    QStringList batches;
    for (int first = 1; first <= 17; first += 6) {
        QStringList batch;
        for (int n = first; n < std::min(first + 6, 18); ++n)
            batch << QStringLiteral("S%1:%1:10.203.0.77").arg(n);
        batches << QStringLiteral("put ") + batch.join(QLatin1Char(' '));
    }
    QTest::newRow("17 cards on one address, in three batches") << QByteArray() << batches;
    // Putting B again under its MAC byte replaces it: it leaves the shared address, then returns
    // to it.
    QTest::newRow("a card leaves a shared address, then comes back")
        << QByteArray()
        << QStringList{"put A:1:10.203.0.10 B:2:10.203.0.10 C:3:10.203.0.10", "put B:2:10.203.0.11",
                       "put B:2:10.203.0.10"};
    QTest::newRow("a card sharing an address goes")
        << QByteArray() << QStringList{"put A:1:10.203.0.10 B:2:10.203.0.10", "drop 1"};
    QTest::newRow("a card loses its address, another interface, this computer")
        << QByteArray()
        << QStringList{"put A:1:10.203.0.10 B:2:10.203.0.10:eth1", "put A:1:0.0.0.0",
                       "put C:3:10.203.0.1"};
    QTest::newRow("a card gets the serial a row names")
        << QByteArray("serial;ip\nUPS-C;10.203.0.30\n")
        << QStringList{"plan", "put X:3:10.203.0.30", "put UPS-C:3:10.203.0.30",
                       "put UPS-C:3:10.203.0.31"};
    QTest::newRow("a row the rules refuse")
        << QByteArray("serial;ip\nUPS-A;10.203.0.10\nUPS-B;10.203.0.255\n")
        << QStringList{"plan", "put UPS-A:1:10.203.0.10 UPS-B:2:10.203.0.11", "drop 2"};
    QTest::newRow("one card planned twice, the first row's card goes and comes back")
        << QByteArray("serial;mac;ip\nUPS-A;;\n;02:5A:C3:E0:00:01;\n")
        << QStringList{"put UPS-A:1:10.203.0.10 UPS-B:2:10.203.0.11", "plan", "drop 1",
                       "put UPS-A:1:10.203.0.10", "put UPS-Z:1:10.203.0.10"};
    // UPS-A is reported by MAC bytes 1 and 3, so one serial names two cards. The plan is then
    // dropped and one of them is put again without a plan.
    QTest::newRow("a serial two cards report")
        << QByteArray("serial;ip\nUPS-A;10.203.0.10\nUPS-B;\n")
        << QStringList{"plan",
                       "put UPS-A:1:10.203.0.10",
                       "put UPS-A:3:10.203.0.12",
                       "put UPS-B:2:10.203.0.11",
                       "drop 3",
                       "noplan",
                       "put UPS-A:3:10.203.0.12"};
}

void tst_site::siteCheckFollowsChanges() {
    QFETCH(QByteArray, plan);
    QFETCH(QStringList, steps);
    // The incremental check under test is fed each step in turn and compared with the whole list
    // judged from scratch.
    SiteCheck check;
    check.setNetworks(computer());
    std::optional<SitePlan> open;
    // Mirror of what the check should hold, by MAC byte. `arrival` keeps the first-seen order of
    // those bytes.
    QMap<int, FoundCard> listed; // by the MAC's last byte
    QVector<int> arrival;
    for (const QString &step : steps) {
        // Snapshot of every card's judgement before the step, used to find what changed.
        const QHash<QString, QString> before = judgedCards(check);
        QStringList words = step.split(QLatin1Char(' '));
        const QString verb = words.takeFirst();
        QVector<QString> changed;
        if (verb == QLatin1String("put")) {
            QVector<FoundCard> batch;
            for (const QString &word : words) {
                const FoundCard found = cardFrom(word);
                const int last = found.record->mac()[5];
                // A byte already listed keeps its place in arrival order. Its card is replaced in
                // `listed`.
                if (!listed.contains(last))
                    arrival << last;
                listed.insert(last, found);
                batch << found;
            }
            // put returns the keys whose judgement it changed.
            changed = check.put(batch);
        } else if (verb == QLatin1String("drop")) {
            QVector<QString> keys;
            for (const QString &word : words) {
                // Removal is by the key of the card that was listed under that MAC byte.
                keys << listed.take(word.toInt()).key();
                arrival.removeOne(word.toInt());
            }
            changed = check.remove(keys);
        } else {
            // "plan" opens the sheet again. "noplan" leaves `open` empty and passes nullopt to
            // setPlan.
            open.reset();
            if (verb == QLatin1String("plan"))
                open = SitePlan::read(plan);
            changed = check.setPlan(open);
        }
        // The same as the whole list judged at once, in arrival order.
        QVector<FoundCard> cards;
        // Rebuilds the card list in arrival order, which must match the order of check.cards() for
        // the lines to compare equal.
        for (int last : qAsConst(arrival))
            cards << listed.value(last);
        // With no plan, the whole-list side has an empty comparison.
        const PlanComparison whole = open ? open->compare(cards) : PlanComparison();
        // The check's cards, each card's warnings, and its comparison must match a fresh
        // SiteWarnings::of and SitePlan::compare over the same cards.
        QCOMPARE(judgedLines(
                     check.cards(),
                     [&] {
                         QVector<QVector<SiteWarning>> each;
                         for (const FoundCard &found : check.cards())
                             each << check.warningsOf(found.key());
                         return each;
                     }(),
                     check.comparison()),
                 judgedLines(cards, SiteWarnings::of(cards, computer()), whole));
        // Every card whose judgement changed is among the keys told.
        const QHash<QString, QString> after = judgedCards(check);
        // A card that is new after the step compares against an empty string from before, so it
        // too must be among the keys told. Cards that were removed are not checked here.
        for (auto it = after.cbegin(); it != after.cend(); ++it) {
            // Any card whose judgedCards string moved must appear in the keys the step returned.
            if (before.value(it.key()) != it.value())
                QVERIFY2(changed.contains(it.key()),
                         qPrintable(step + QStringLiteral(": ") + it.key()));
        }
    }
}

void tst_site::siteCheckVerdicts_data() {
    QTest::addColumn<QByteArray>("plan");
    QTest::addColumn<QStringList>("verdicts"); // of UPS-A and UPS-B: kind line detail

    QTest::newRow("as planned, unexpected")
        << QByteArray("serial;ip\nUPS-A;10.203.0.10\n") << QStringList{"1 2 ", "3 0 "};
    // A differing IP is named "IP" in the verdict's fields.
    QTest::newRow("differs") << QByteArray("serial;ip\nUPS-B;10.203.0.20\n")
                             << QStringList{"3 0 ", "2 2 IP"};
    // The refused row's fault names the card by MAC and quotes the IP cell.
    QTest::newRow("a row the rules refuse shows its fault")
        << QByteArray("serial;ip\nUPS-B;10.203.0.255\n")
        << QStringList{"3 0 ", "4 2 card 02:5A:C3:E0:00:02: ip \"10.203.0.255\": invalid IP "
                               "address for this network mask"};
    QTest::newRow("one card named by two rows")
        << QByteArray("mac;ip\n02:5A:C3:E0:00:01;\n02:5A:C3:E0:00:01;\n")
        << QStringList{"1 2 ", "3 0 "};
}

void tst_site::siteCheckVerdicts() {
    QFETCH(QByteArray, plan);
    QFETCH(QStringList, verdicts);
    SiteCheck check;
    check.setNetworks(computer());
    // The plan is set after the cards are put, so verdicts must be worked out for cards already
    // held.
    check.put({card("UPS-A", 1, "10.203.0.10"), card("UPS-B", 2, "10.203.0.11")});
    check.setPlan(SitePlan::read(plan));
    QStringList got;
    for (const FoundCard &found : check.cards()) {
        const PlanVerdict verdict = check.verdictOf(found.key());
        // Only a refused verdict shows its fault. Every other verdict shows its differing fields.
        got << QStringLiteral("%1 %2 %3")
                   .arg(verdict.kind)
                   .arg(verdict.line)
                   .arg(verdict.kind == PlanVerdict::Refused ? verdict.fault : verdict.fields);
    }
    QCOMPARE(got, verdicts);
}

// Builds main with a QCoreApplication, so no GUI is needed. The moc include that follows supplies
// the meta-object code for the Q_OBJECT class declared in this file.
QTEST_GUILESS_MAIN(tst_site)
#include "tst_site.moc"
