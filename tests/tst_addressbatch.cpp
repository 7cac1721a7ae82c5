// A batch of cards given addresses from a range: which address each card gets, which
// addresses are skipped and why, a range that runs out, the order the cards take them
// in, and the cards as the plan names them. No network: what is in use is given.

#include "addressbatch.h"
#include "cardrecord.h"

#include <QtTest>

namespace {

// Text that does not parse becomes 0, the same number as 0.0.0.0.
quint32 ip(const QString &text) {
    return CardRecord::parseIpv4(text).value_or(0);
}

// A card "SERIAL@last-octet-of-MAC:address" ("N1@21:0.0.0.0").
FoundCard card(const QString &line) {
    auto record = std::make_shared<CardRecord>();
    const QString serial = line.section(QLatin1Char('@'), 0, 0);
    const int macByte = line.section(QLatin1Char('@'), 1).section(QLatin1Char(':'), 0, 0).toInt();
    record->setSerialNumber(serial.toUtf8());
    record->setMac(MacAddress{0x02, 0x5A, 0xC3, 0x40, 0x00, std::uint8_t(macByte)});
    record->setIp(ip(line.section(QLatin1Char(':'), 1)));
    record->setMask(0xFFFFFF00u);
    record->setGateway(ip(QStringLiteral("10.0.0.1")));
    return FoundCard{record, QStringLiteral("veth0")};
}

QVector<FoundCard> cards(const QStringList &lines) {
    QVector<FoundCard> found;
    for (const QString &line : lines)
        found << card(line);
    return found;
}

// These short names are the ones the expected skipped strings use; the final return covers a value
// outside the listed enumerators.
QString reasonName(AddressBatch::Skip reason) {
    using Skip = AddressBatch::Skip;
    switch (reason) {
    case Skip::NetworkAddress:
        return QStringLiteral("network");
    case Skip::Broadcast:
        return QStringLiteral("broadcast");
    case Skip::Gateway:
        return QStringLiteral("gateway");
    case Skip::ThisComputer:
        return QStringLiteral("computer");
    case Skip::Card:
        return QStringLiteral("card");
    case Skip::Plan:
        return QStringLiteral("plan");
    case Skip::Seen:
        return QStringLiteral("seen");
    case Skip::LeftOut:
        return QStringLiteral("left-out");
    case Skip::Answered:
        return QStringLiteral("answered");
    }
    return QString();
}

// "N1=10.0.0.10 N2=10.0.0.11"
QString given(const AddressBatch::Outcome &outcome) {
    QStringList parts;
    for (const AddressBatch::Assignment &assignment : outcome.assignments)
        parts << assignment.card.record->serialNumber() + QLatin1Char('=') +
                     CardRecord::ipv4ToText(assignment.address);
    return parts.join(QLatin1Char(' '));
}

// "10.0.0.12:card(A) 10.0.0.13:computer"
QString skipped(const AddressBatch::Outcome &outcome) {
    QStringList parts;
    for (const AddressBatch::Skipped &skip : outcome.skipped) {
        QString part =
            CardRecord::ipv4ToText(skip.address) + QLatin1Char(':') + reasonName(skip.reason);
        // Only skips caused by a card carry its record, so only those get the serial in
        // parentheses.
        if (skip.card.record)
            part += QLatin1Char('(') + skip.card.record->serialNumber() + QLatin1Char(')');
        parts << part;
    }
    return parts.join(QLatin1Char(' '));
}

// Duplicate texts collapse into one entry.
QSet<quint32> addresses(const QStringList &texts) {
    QSet<quint32> set;
    for (const QString &text : texts)
        set.insert(ip(text));
    return set;
}

} // namespace

class tst_addressbatch : public QObject {
    Q_OBJECT

private slots:
    void assign_data();
    void assign();
    void order_data();
    void order();
    void candidates();
    void planned();
    void parseRanges_data();
    void parseRanges();
};

void tst_addressbatch::assign_data() {
    QTest::addColumn<QStringList>("batch");  // the cards to address, in order
    QTest::addColumn<QStringList>("others"); // listed cards outside the batch
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QString>("gateway"); // empty: none given
    QTest::addColumn<QString>("leftOut");
    QTest::addColumn<QStringList>("computer");
    QTest::addColumn<QStringList>("answered");
    QTest::addColumn<QString>("given"); // empty: nothing planned
    QTest::addColumn<QString>("skipped");
    QTest::addColumn<int>("free"); // the range's free addresses counted

    const QStringList three{"N1@21:0.0.0.0", "N2@22:0.0.0.0", "N3@23:0.0.0.0"};
    // With nothing in the way the cards take .10, .11 and .12 in batch order, and three free
    // addresses are counted.
    QTest::newRow("a free range") << three << QStringList{} << "10.0.0.10"
                                  << "255.255.255.0"
                                  << "10.0.0.1"
                                  << "" << QStringList{} << QStringList{}
                                  << "N1=10.0.0.10 N2=10.0.0.11 N3=10.0.0.12"
                                  << "" << 3;
    // Trace: N1 takes .10; .11 belongs to card A, .12 to this computer, .13 and .14 are left out,
    // and .15 answered. N2 and N3 therefore get .16 and .17.
    QTest::newRow("crossing a card, this computer, a range left out and a host")
        << three << QStringList{"A@1:10.0.0.11"} << "10.0.0.10"
        << "255.255.255.0"
        << "10.0.0.1"
        << "10.0.0.13-10.0.0.14" << QStringList{"10.0.0.12"} << QStringList{"10.0.0.15"}
        << "N1=10.0.0.10 N2=10.0.0.16 N3=10.0.0.17"
        << "10.0.0.11:card(A) 10.0.0.12:computer 10.0.0.13:left-out 10.0.0.14:left-out "
           "10.0.0.15:answered"
        << 3;
    // The network address .0 and the gateway .1 are skipped, so the cards start at .2.
    QTest::newRow("from the network's address, over the gateway")
        << three << QStringList{} << "10.0.0.0"
        << "255.255.255.0"
        << "10.0.0.1"
        << "" << QStringList{} << QStringList{} << "N1=10.0.0.2 N2=10.0.0.3 N3=10.0.0.4"
        << "10.0.0.0:network 10.0.0.1:gateway" << 3;
    // From .252 the hosts are .252, .253 and .254, and .253 is card A's. That leaves two free
    // addresses for three cards, so nothing is assigned, ranOut() holds, and the two are still
    // counted.
    QTest::newRow("a range that runs out: nothing planned")
        << three << QStringList{"A@1:10.0.0.253"} << "10.0.0.252"
        << "255.255.255.0"
        << "10.0.0.1"
        << "" << QStringList{} << QStringList{} << ""
        << "10.0.0.253:card(A)" << 2;
    // An empty gateway means none is set; .253 and .254 suffice for two cards, so the search never
    // reaches the broadcast .255.
    QTest::newRow("up to the last host, not the broadcast")
        << QStringList{"N1@21:0.0.0.0", "N2@22:0.0.0.0"} << QStringList{} << "10.0.0.253"
        << "255.255.255.0"
        << ""
        << "" << QStringList{} << QStringList{} << "N1=10.0.0.253 N2=10.0.0.254"
        << "" << 2;
    // A /30 at .4 has .4 as its network address and .5 and .6 as hosts. Two free hosts for three
    // cards means nothing is planned, and only the network address appears among the skips.
    QTest::newRow("a /30 has two hosts") << three << QStringList{} << "10.0.0.4"
                                         << "255.255.255.252"
                                         << ""
                                         << "" << QStringList{} << QStringList{} << ""
                                         << "10.0.0.4:network" << 2;
    // Two cards of the batch on each other's planned address: neither takes the other's
    // present one; a card whose turn comes at its own address keeps it.
    QTest::newRow("no swap: each keeps or leaves its own")
        << QStringList{"B@2:10.0.0.11", "A@1:10.0.0.10"} << QStringList{} << "10.0.0.10"
        << "255.255.255.0"
        << "10.0.0.1"
        << "" << QStringList{} << QStringList{} << "B=10.0.0.11 A=10.0.0.12"
        << "10.0.0.10:card(A)" << 2;
    // Card A's own address is the first candidate, and it keeps it even though that address
    // answered, which for any other card would skip it as answered.
    QTest::newRow("a card that answers for its own address keeps it")
        << QStringList{"A@1:10.0.0.10"} << QStringList{} << "10.0.0.10"
        << "255.255.255.0"
        << "10.0.0.1"
        << "" << QStringList{} << QStringList{"10.0.0.10"} << "A=10.0.0.10"
        << "" << 1;
}

void tst_addressbatch::assign() {
    QFETCH(QStringList, batch);
    QFETCH(QStringList, others);
    QFETCH(QString, first);
    QFETCH(QString, mask);
    QFETCH(QString, gateway);
    QFETCH(QString, leftOut);
    QFETCH(QStringList, computer);
    QFETCH(QStringList, answered);
    QFETCH(QString, given);
    QFETCH(QString, skipped);
    QFETCH(int, free);

    const QVector<FoundCard> batchCards = cards(batch);
    AddressBatch::Request request;
    request.first = ip(first);
    request.mask = ip(mask);
    // An empty gateway column leaves request.gateway unset.
    if (!gateway.isEmpty())
        request.gateway = ip(gateway);
    // value() needs text that parses; every row's left-out column is text parseRanges accepts.
    request.leftOut = AddressBatch::parseRanges(leftOut).value();
    AddressBatch::InUse inUse;
    // The batch's own cards are listed as a search would list them, so their present addresses
    // count as in use except to the card that has one.
    inUse.listed = batchCards + cards(others);
    inUse.computer = addresses(computer);
    inUse.answered = addresses(answered);
    const AddressBatch::Outcome outcome = AddressBatch::assign(batchCards, request, inUse);
    QCOMPARE(::given(outcome), given);
    QCOMPARE(::skipped(outcome), skipped);
    QCOMPARE(outcome.addressesFree, free);
    QCOMPARE(outcome.cardsNeeding, batchCards.size());
    // Each row expects either a full plan or none, so an empty given string is exactly the case
    // where the range ran out.
    QCOMPARE(outcome.ranOut(), given.isEmpty());

    // No address is ever given twice, nor one another listed card has now.
    QSet<quint32> taken;
    // Starts from every listed card's present address. An assignment may reuse one only when it is
    // the assigned card's own, and each assigned address is added so a second use would fail.
    for (const FoundCard &listed : inUse.listed)
        taken.insert(listed.record->ip());
    for (const AddressBatch::Assignment &assignment : outcome.assignments) {
        const bool own = assignment.card.record->ip() == assignment.address;
        QVERIFY2(own || !taken.contains(assignment.address),
                 qPrintable(CardRecord::ipv4ToText(assignment.address)));
        taken.insert(assignment.address);
    }
}

void tst_addressbatch::order_data() {
    QTest::addColumn<int>("order");
    QTest::addColumn<QString>("serials");
    QTest::newRow("by serial") << int(AddressBatch::Order::Serial) << "A B C";
    // The last MAC bytes are 5 for C, 9 for A and 3 for B, hence B C A; as listed keeps the order
    // of first sighting.
    QTest::newRow("by MAC") << int(AddressBatch::Order::Mac) << "B C A";
    QTest::newRow("as listed") << int(AddressBatch::Order::Listed) << "C A B";
}

void tst_addressbatch::order() {
    QFETCH(int, order);
    QFETCH(QString, serials);
    // C answered on two interfaces: one card.
    QVector<FoundCard> listed = cards({"C@5:0.0.0.0", "A@9:0.0.0.0", "B@3:0.0.0.0"});
    // A copy of C's entry on another interface; every order must still list C only once.
    FoundCard again = listed.first();
    again.interfaceName = QStringLiteral("veth1");
    listed << again;
    QStringList got;
    for (const FoundCard &found : AddressBatch::ordered(listed, AddressBatch::Order(order)))
        got << found.record->serialNumber();
    QCOMPARE(got.join(QLatin1Char(' ')), serials);
}

void tst_addressbatch::candidates() {
    AddressBatch::Request request;
    // Trace from .1: .1 is the gateway, .2 this computer, .3 card A's, and .4 and .5 are left out.
    // An answered address is not held against a candidate here, so the first three are .6, .7 and
    // .8.
    request.first = ip(QStringLiteral("10.0.0.1"));
    request.mask = ip(QStringLiteral("255.255.255.0"));
    request.gateway = ip(QStringLiteral("10.0.0.1"));
    request.leftOut = {{ip(QStringLiteral("10.0.0.4")), ip(QStringLiteral("10.0.0.5"))}};
    AddressBatch::InUse inUse;
    inUse.listed = cards({"A@1:10.0.0.3"});
    inUse.computer = addresses({QStringLiteral("10.0.0.2")});
    inUse.answered = addresses({QStringLiteral("10.0.0.6")}); // asked again: not known yet
    QStringList got;
    for (quint32 address : AddressBatch::candidates(request, inUse, 3))
        got << CardRecord::ipv4ToText(address);
    QCOMPARE(got, (QStringList{"10.0.0.6", "10.0.0.7", "10.0.0.8"}));
    request.first = ip(QStringLiteral("10.0.0.250"));
    // The count is only a limit: the last host before the broadcast ends the list first.
    QCOMPARE(AddressBatch::candidates(request, inUse, 1024).size(), 5); // .250 to .254
}

void tst_addressbatch::planned() {
    // A password-protected card with a user and zero mask and gateway shows which fields the plan
    // takes from the request and which it keeps from the card.
    const FoundCard protectedCard = [] {
        FoundCard found = card(QStringLiteral("P@7:0.0.0.0"));
        found.record->setPasswordProtected(true);
        found.record->setUser("tecnico");
        found.record->setMask(0);
        found.record->setGateway(0);
        return found;
    }();
    AddressBatch::Request request;
    request.first = ip(QStringLiteral("192.168.5.20"));
    request.mask = ip(QStringLiteral("255.255.255.0"));
    request.gateway = ip(QStringLiteral("192.168.5.1"));
    AddressBatch::InUse inUse;
    inUse.listed = {protectedCard};
    const AddressBatch::Outcome outcome = AddressBatch::assign({protectedCard}, request, inUse);
    // The plan's records take address, mask and gateway from the request and turn DHCP off.
    // Serial, protection, user and interface name stay the card's.
    const QVector<FoundCard> plan = AddressBatch::planned(outcome, request);
    QCOMPARE(plan.size(), 1);
    const CardRecord &record = *plan.first().record;
    QCOMPARE(record.ipText(), QStringLiteral("192.168.5.20"));
    QCOMPARE(record.maskText(), QStringLiteral("255.255.255.0"));
    QCOMPARE(record.gatewayText(), QStringLiteral("192.168.5.1"));
    QVERIFY(record.dhcpDisabled());
    QCOMPARE(record.serialNumber(), QStringLiteral("P"));
    QVERIFY(record.passwordProtected());
    QCOMPARE(record.user(), QStringLiteral("tecnico"));
    QCOMPARE(plan.first().interfaceName, QStringLiteral("veth0"));
    // The listed card itself is left as it is.
    QCOMPARE(protectedCard.record->ipText(), QStringLiteral("0.0.0.0"));
}

void tst_addressbatch::parseRanges_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("ranges"); // "a-b a-b"; "-": refused
    QTest::newRow("nothing") << ""
                             << "";
    QTest::newRow("one address") << "10.0.0.5"
                                 << "10.0.0.5-10.0.0.5";
    // Blanks around ends and commas are accepted, and a lone address becomes a range of one.
    QTest::newRow("two ranges with blanks") << " 10.0.0.5 - 10.0.0.9 , 10.0.0.20"
                                            << "10.0.0.5-10.0.0.9 10.0.0.20-10.0.0.20";
    QTest::newRow("backwards") << "10.0.0.9-10.0.0.5"
                               << "-";
    QTest::newRow("not an address") << "10.0.0.5-x"
                                    << "-";
    // More than one dash in a piece is refused, and so is an empty piece between commas.
    QTest::newRow("three ends") << "10.0.0.1-10.0.0.2-10.0.0.3"
                                << "-";
    QTest::newRow("an empty piece") << "10.0.0.1,,10.0.0.2"
                                    << "-";
    // The second end must be a full address; a bare last octet is refused.
    QTest::newRow("a short form") << "10.0.0.5-9"
                                  << "-";
}

void tst_addressbatch::parseRanges() {
    QFETCH(QString, text);
    QFETCH(QString, ranges);
    const std::optional<QVector<AddressBatch::Range>> parsed = AddressBatch::parseRanges(text);
    // A - marks text that parseRanges must refuse by returning no value, while empty text yields
    // an empty list rather than a refusal.
    if (ranges == QLatin1String("-")) {
        QVERIFY(!parsed);
        return;
    }
    QVERIFY(parsed);
    QStringList got;
    for (const AddressBatch::Range &range : *parsed)
        got << CardRecord::ipv4ToText(range.first) + QLatin1Char('-') +
                   CardRecord::ipv4ToText(range.second);
    QCOMPARE(got.join(QLatin1Char(' ')), ranges);
}

// Runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(tst_addressbatch)
#include "tst_addressbatch.moc"
