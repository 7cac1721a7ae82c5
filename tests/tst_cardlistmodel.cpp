// The main window's card list as a model, without a network: the rows of one turn of
// the event loop inserted at once, a card that answers again, each sort order, each
// filter term and view, the selection that follows its card, the marks of each cell,
// the open plan's missing cards as rows of their own, and the plan's counts.

#include "cardfiltermodel.h"
#include "cardlistmodel.h"
#include "cardtexthtml.h"
#include "helpbox.h"

#include <QtTest>

#include <QAbstractItemModelTester>

#include <QTableView>
#include <QTextDocument>

namespace {

// A card "SERIAL/last MAC byte/ip[/interface]" (the MAC's fifth byte from `bank`).
FoundCard card(const QString &text, quint8 bank = 0) {
    const QStringList parts = text.split(QLatin1Char('/'));
    // Each call builds a fresh record, so two FoundCards made from the same text share no record
    // object.
    auto record = std::make_shared<CardRecord>();
    record->setSerialNumber(parts.at(0).toUtf8());
    // The sixth byte is the second part read as hex: "0B" gives 0x0B and "10" gives 0x10 (16). The
    // fifth byte comes from `bank`, so card 300 gets bank 1 and last byte 0x2C.
    record->setMac({0x02, 0x5A, 0xC3, 0xE0, bank, quint8(parts.at(1).toUInt(nullptr, 16))});
    record->setIp(*CardRecord::parseIpv4(parts.at(2)));
    // Mask and DHCP are the same for every test card, so rows differ only in serial, MAC, address
    // and interface.
    record->setMask(0xFFFFFF00u);
    record->setDhcpDisabled(true);
    // parts.value(3, …) gives "eth0" when the text has no fourth part.
    return FoundCard{record, parts.value(3, QStringLiteral("eth0"))};
}

// Every card in one search, then its end.
void search(CardListModel &model, const QStringList &cards) {
    // beginRound opens a search and take queues each reply. endRound lists whatever still waits
    // and, as unansweredCardsGo shows, drops listed cards that did not answer this round.
    model.beginRound();
    for (const QString &text : cards)
        model.take(card(text));
    model.endRound();
}

// Reads the display text of one column, row by row, from any model, so the same helper compares
// the list model with the filter proxy.
QStringList column(const QAbstractItemModel &model, int col) {
    QStringList texts;
    for (int row = 0; row < model.rowCount(); ++row)
        texts << model.index(row, col).data().toString();
    return texts;
}

HostNetworks eth0() {
    HostNetworks networks;
    networks.add(QStringLiteral("eth0"), Ipv4Network{*CardRecord::parseIpv4("10.0.0.1"), 8});
    return networks;
}

} // namespace

// QtTest runs the private slots in order, feeding each `_data` slot's rows to the test of the same
// name. Each test builds its own model, so no state crosses tests.
class tst_cardlistmodel : public QObject {
    Q_OBJECT

private slots:
    void repliesOfOneTurnInsertedAtOnce();
    void answeringAgain_data();
    void answeringAgain();
    void sortOrders_data();
    void sortOrders();
    void filterTerms_data();
    void filterTerms();
    void views_data();
    void views();
    void selectionFollowsItsCard();
    void newMarks();
    void unansweredCardsGo();
    void details_data();
    void details();
    void marks_data();
    void marks();
    void marksAreDistinct();
    void missingRows_data();
    void missingRows();
    void missingRowsFollowTheCards_data();
    void missingRowsFollowTheCards();
    void missingRowComesAndGoes();
    void missingRowsChangeWhereTheyChange_data();
    void missingRowsChangeWhereTheyChange();
    void aBurstIsListedInTurns();
    void planCounts_data();
    void planCounts();
    void helpExplains_data();
    void helpExplains();
    void rowsToldOfANewCard_data();
    void rowsToldOfANewCard();
    void networksReadAgain_data();
    void networksReadAgain();
};

// Five replies taken in one turn must reach views as one rowsInserted for rows 0 to 4, and only
// after the event loop turns.
void tst_cardlistmodel::repliesOfOneTurnInsertedAtOnce() {
    CardListModel model;
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    model.beginRound();
    for (int n = 1; n <= 5; ++n)
        model.take(card(QStringLiteral("SN-%1/%1/10.0.0.%1").arg(n)));
    // take only queues, so nothing is listed while this function keeps the event loop from
    // running.
    QCOMPARE(model.rowCount(), 0); // not before the event loop turns
    // QTRY_COMPARE spins the event loop until the spy sees the signal or the wait times out.
    QTRY_COMPARE(inserted.count(), 1);
    // rowsInserted carries (parent, first, last): first 0 and last 4 mean all five rows arrived in
    // a single block.
    QCOMPARE(inserted.first().at(1).toInt(), 0);
    QCOMPARE(inserted.first().at(2).toInt(), 4);
    // The newest first.
    QCOMPARE(column(model, 0), (QStringList{"SN-5", "SN-4", "SN-3", "SN-2", "SN-1"}));
    // These two arrive after the first turn was listed, so they wait in the queue again.
    model.take(card(QStringLiteral("SN-6/6/10.0.0.6")));
    model.take(card(QStringLiteral("SN-7/7/10.0.0.7")));
    model.endRound(); // the end of the search inserts what waits
    // Exactly one more insertion, for both waiting cards together.
    QCOMPARE(inserted.count(), 2);
    // New rows go on top of those listed before: SN-7 and SN-6 above SN-5.
    QCOMPARE(column(model, 0).mid(0, 3), (QStringList{"SN-7", "SN-6", "SN-5"}));
}

// The same key answers twice, either while its first reply still waits or after its row was
// already inserted.
void tst_cardlistmodel::answeringAgain_data() {
    QTest::addColumn<bool>("listedFirst"); // its row was inserted before it answered again
    QTest::newRow("in the same turn") << false;
    QTest::newRow("after its row was shown") << true;
}

void tst_cardlistmodel::answeringAgain() {
    QFETCH(bool, listedFirst);
    CardListModel model;
    model.beginRound();
    model.take(card(QStringLiteral("A/1/10.0.0.1")));
    model.take(card(QStringLiteral("B/2/10.0.0.2")));
    // insertPending lists the waiting cards at once, without waiting for the event loop.
    if (listedFirst)
        model.insertPending();
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // Same serial and MAC as the first A, so the same key, but a new address.
    model.take(card(QStringLiteral("A/1/10.0.0.99")));
    model.endRound();
    QCOMPARE(model.rowCount(), 2);
    // A stays below B rather than moving to the top when it answers again.
    QCOMPARE(column(model, 0), (QStringList{"B", "A"})); // A keeps its row
    // The later record replaces the earlier one, so A shows 10.0.0.99.
    QCOMPARE(column(model, 2), (QStringList{"10.0.0.2", "10.0.0.99"}));
    // While A was still waiting, endRound makes the only insertion, one for both cards. Once A is
    // listed, its repeat adds no row.
    QCOMPARE(inserted.count(), listedFirst ? 0 : 1);
    if (listedFirst) {
        // Its own row changed, and no other.
        QVERIFY(!changed.isEmpty());
        // A sits at row 1 under B, so every dataChanged must start and end at row 1.
        for (const QList<QVariant> &signal : qAsConst(changed)) {
            QCOMPARE(signal.at(0).toModelIndex().row(), 1);
            QCOMPARE(signal.at(1).toModelIndex().row(), 1);
        }
    }
}

// The int columns are converted back to Qt::SortOrder in the test.
void tst_cardlistmodel::sortOrders_data() {
    QTest::addColumn<int>("sortColumn"); // -1: the list's own order
    QTest::addColumn<int>("order");
    QTest::addColumn<QStringList>("serials");

    // With no sort, the proxy keeps the source order, which is the reverse of arrival order.
    QTest::newRow("unsorted: the newest first")
        << -1 << int(Qt::AscendingOrder) << QStringList{"nb-3", "NB-10", "NB-2", "NB-02b", "AB"};
    // The expected order shows digit runs compared as numbers and case ignored: nb-3 comes before
    // NB-10, and NB-2 before NB-02b.
    QTest::newRow("serial in natural order")
        << 0 << int(Qt::AscendingOrder) << QStringList{"AB", "NB-2", "NB-02b", "nb-3", "NB-10"};
    QTest::newRow("serial, reversed")
        << 0 << int(Qt::DescendingOrder) << QStringList{"NB-10", "nb-3", "NB-02b", "NB-2", "AB"};
    // Last MAC bytes in order: 02 (NB-02b), 09 (NB-2), 0A (NB-10), 0B (AB), 10 (nb-3).
    QTest::newRow("MAC by its bytes")
        << 1 << int(Qt::AscendingOrder) << QStringList{"NB-02b", "NB-2", "NB-10", "AB", "nb-3"};
    // Numeric order by last octet is .9, .10, .30, .100, .200. Comparing as text would have put
    // .100 before .30 and .9 last.
    QTest::newRow("IP as a number")
        << 2 << int(Qt::AscendingOrder) << QStringList{"AB", "NB-02b", "NB-10", "NB-2", "nb-3"};
    QTest::newRow("IP, reversed") << 2 << int(Qt::DescendingOrder)
                                  << QStringList{"nb-3", "NB-2", "NB-10", "NB-02b", "AB"};
}

void tst_cardlistmodel::sortOrders() {
    QFETCH(int, sortColumn);
    QFETCH(int, order);
    QFETCH(QStringList, serials);
    CardListModel model;
    // The proxy sits over the model, and every check below reads rows through it as a view would.
    CardFilterModel view(model);
    // MACs ...0A, ...02, ...09, ...10, ...0B; addresses .9, .200, .10, .30, .100.
    search(model, {"AB/0B/10.0.0.9", "NB-02b/02/10.0.0.10", "NB-2/09/10.0.0.100",
                   "NB-10/0A/10.0.0.30", "nb-3/10/10.0.0.200"});
    view.sort(sortColumn, Qt::SortOrder(order));
    QCOMPARE(column(view, 0), serials);
}

void tst_cardlistmodel::filterTerms_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("serials");

    // Empty text keeps every row, newest first.
    QTest::newRow("nothing typed") << "" << QStringList{"UPS-C", "ups-b", "UPS-A"};
    QTest::newRow("part of a serial, any case") << "ups-b" << QStringList{"ups-b"};
    // Lower-case letters with colons still match ups-b's 02:5A:C3:E0:00:0B, so MAC matching
    // ignores case and separator form.
    QTest::newRow("a MAC with colons, small letters")
        << "02:5a:c3:e0:00:0b" << QStringList{"ups-b"};
    // Twelve hex digits with no separators match UPS-C, whose last byte is 0C.
    QTest::newRow("a MAC without separators") << "025AC3E0000C" << QStringList{"UPS-C"};
    // A partial MAC with dashes matches the trailing bytes E0:00:0A of UPS-A.
    QTest::newRow("a MAC with dashes, in part") << "e0-00-0a" << QStringList{"UPS-A"};
    QTest::newRow("part of an IP") << "192.168." << QStringList{"UPS-C"};
    // The interface is searched too, and only ups-b was found on eth1.
    QTest::newRow("an interface") << "eth1" << QStringList{"ups-b"};
    // Blanks around the term are trimmed before matching.
    QTest::newRow("blanks around it") << "  UPS-A " << QStringList{"UPS-A"};
    QTest::newRow("no card") << "zzz" << QStringList{};
}

void tst_cardlistmodel::filterTerms() {
    QFETCH(QString, text);
    QFETCH(QStringList, serials);
    CardListModel model;
    CardFilterModel view(model);
    search(model, {"UPS-A/0A/10.0.0.1", "ups-b/0B/10.0.0.2/eth1", "UPS-C/0C/192.168.5.3"});
    view.setFilterText(text);
    QCOMPARE(column(view, 0), serials);
    // isFiltering is true only for text that is non-empty once trimmed: "  UPS-A " counts, "" does
    // not.
    QCOMPARE(view.isFiltering(), !text.trimmed().isEmpty());
}

void tst_cardlistmodel::views_data() {
    QTest::addColumn<int>("view");
    QTest::addColumn<QStringList>("serials");

    // NEW is on top because it first answered in the second search.
    QTest::newRow("all") << int(CardFilterModel::View::All)
                         << QStringList{"NEW", "PAIR-2", "PAIR-1", "ASPLAN"};
    QTest::newRow("with warnings")
        << int(CardFilterModel::View::WithWarnings) << QStringList{"PAIR-2", "PAIR-1"};
    // PAIR-1 was planned at .99 but found at .7, while NEW and PAIR-2 are not in the plan.
    // Unplanned cards therefore count as differing. ASPLAN matches its plan.
    QTest::newRow("differ from the plan")
        << int(CardFilterModel::View::DifferFromPlan) << QStringList{"NEW", "PAIR-2", "PAIR-1"};
    // Only a card first seen in the latest search is new.
    QTest::newRow("new") << int(CardFilterModel::View::New) << QStringList{"NEW"};
}

void tst_cardlistmodel::views() {
    QFETCH(int, view);
    QFETCH(QStringList, serials);
    CardListModel model;
    CardFilterModel shown(model);
    model.setNetworks(eth0());
    // The plan is semicolon-separated text with a header line naming its columns.
    model.setPlan(SitePlan::read("serial;ip\nASPLAN;10.0.0.5\nPAIR-1;10.0.0.99\n"));
    search(model, {"ASPLAN/01/10.0.0.5", "PAIR-1/02/10.0.0.7", "PAIR-2/03/10.0.0.7"});
    // The second search repeats the first three cards and adds NEW, so NEW alone is new.
    search(model,
           {"ASPLAN/01/10.0.0.5", "PAIR-1/02/10.0.0.7", "PAIR-2/03/10.0.0.7", "NEW/04/10.0.0.8"});
    shown.setView(CardFilterModel::View(view));
    QCOMPARE(column(shown, 0), serials);
}

void tst_cardlistmodel::selectionFollowsItsCard() {
    CardListModel model;
    CardFilterModel shown(model);
    QTableView table;
    // With SelectRows, selectedRows(0) returns one index per selected row, from column 0, the
    // serial.
    table.setModel(&shown);
    table.setSelectionBehavior(QAbstractItemView::SelectRows);
    // Newest first gives C, B, A, so row 1 holds B.
    search(model, {"A/01/10.0.0.3", "B/02/10.0.0.1", "C/03/10.0.0.2"});
    table.selectRow(1); // B
    // Returns the serial of the first selected row, or an empty string when nothing is selected.
    const auto selectedSerial = [&] {
        const QModelIndexList rows = table.selectionModel()->selectedRows(0);
        return rows.isEmpty() ? QString() : rows.first().data().toString();
    };
    QCOMPARE(selectedSerial(), QStringLiteral("B"));
    // A search that adds cards on top.
    model.beginRound();
    // D lands on top and pushes B from row 1 to row 2. The selection must follow B, not stay on
    // row 1.
    for (const char *text : {"A/01/10.0.0.3", "B/02/10.0.0.1", "C/03/10.0.0.2", "D/04/10.0.0.4"})
        model.take(card(QString::fromLatin1(text)));
    model.endRound();
    QCOMPARE(selectedSerial(), QStringLiteral("B"));
    QCOMPARE(table.selectionModel()->selectedRows(0).first().row(), 2);
    // A sort by IP moves it to the top.
    shown.sort(CardListModel::IpColumn, Qt::AscendingOrder);
    QCOMPARE(selectedSerial(), QStringLiteral("B"));
    QCOMPARE(table.selectionModel()->selectedRows(0).first().row(), 0);
    // A filter that keeps it.
    shown.setFilterText(QStringLiteral("10.0.0."));
    QCOMPARE(selectedSerial(), QStringLiteral("B"));
}

void tst_cardlistmodel::newMarks() {
    CardListModel model;
    search(model, {"OLD/01/10.0.0.1"});
    // Read before the second search, so the tooltip's time must fall within a second of this one.
    const QDateTime before = QDateTime::currentDateTime();
    search(model, {"OLD/01/10.0.0.1", "LATE/02/10.0.0.2"});
    QCOMPARE(column(model, 0), (QStringList{"LATE", "OLD"}));
    // isNew takes a source row: LATE at row 0 is new, OLD at row 1 is not.
    QVERIFY(model.isNew(0));
    QVERIFY(!model.isNew(1));
    // The new-card mark and its tooltip sit on the MAC column.
    const QModelIndex late = model.index(0, CardListModel::MacColumn);
    QVERIFY(!qvariant_cast<QIcon>(late.data(Qt::DecorationRole)).isNull());
    const QString tip = late.data(Qt::ToolTipRole).toString();
    QVERIFY2(tip.startsWith(QStringLiteral("Nova desde ")), qPrintable(tip));
    // "Nova desde " is 11 characters long, so mid(11) leaves only the dd/MM/yyyy HH:mm:ss
    // timestamp.
    const QDateTime since =
        QDateTime::fromString(tip.mid(11), QStringLiteral("dd/MM/yyyy HH:mm:ss"));
    // The timestamp has whole-second resolution, so one second of slack either way is allowed.
    QVERIFY2(since.isValid() && qAbs(since.secsTo(before)) <= 1, qPrintable(tip));
    const QModelIndex old = model.index(1, CardListModel::MacColumn);
    QVERIFY(qvariant_cast<QIcon>(old.data(Qt::DecorationRole)).isNull());
    QVERIFY(old.data(Qt::ToolTipRole).toString().isEmpty());
    // Still new in the next search.
    search(model, {"OLD/01/10.0.0.1", "LATE/02/10.0.0.2"});
    QVERIFY(model.isNew(0));
}

void tst_cardlistmodel::unansweredCardsGo() {
    CardListModel model;
    model.setNetworks(eth0());
    search(model, {"A/01/10.0.0.7", "B/02/10.0.0.7", "C/03/10.0.0.9"});
    // Warnings are looked up by key. A card rebuilt from the same text yields A's key, independent
    // of A's row.
    QCOMPARE(model.warningSentences(card("A/01/10.0.0.7").key()).size(), 1);
    search(model, {"A/01/10.0.0.7", "C/03/10.0.0.9"});
    // B's row is gone, and C stays above A as before.
    QCOMPARE(column(model, 0), (QStringList{"C", "A"}));
    // B went: A shares its address with no card any more.
    QVERIFY(model.warningSentences(card("A/01/10.0.0.7").key()).isEmpty());
    // cards() returns A first although row 0 shows C, so its order is not the rows' newest-first
    // order.
    QCOMPARE(model.cards().size(), 2);
    QCOMPARE(model.cards().first().record->serialNumber(), QStringLiteral("A"));
}

void tst_cardlistmodel::details_data() {
    QTest::addColumn<QString>("card");
    QTest::addColumn<QString>("start"); // the details' first three lines
    // Each label is followed by three spaces, and the expected text covers only the first three
    // lines.
    QTest::newRow("an address") << "NB-7/07/10.0.0.7"
                                << QString::fromUtf8("Número de série:   NB-7\nMAC Address:   "
                                                     "02:5A:C3:E0:00:07\nURL para acesso:   "
                                                     "http://10.0.0.7\n");
    QTest::newRow("no address yet: no link")
        << "NB-8/08/0.0.0.0"
        << QString::fromUtf8("Número de série:   NB-8\nMAC Address:   02:5A:C3:E0:00:08\nURL "
                             "para acesso:   (sem endereço IP)\n");
}

void tst_cardlistmodel::details() {
    QFETCH(QString, card);
    QFETCH(QString, start);
    CardListModel model;
    search(model, {card});
    QTextDocument shown;
    // The details HTML is built from the card and the model, then rendered to plain text through a
    // QTextDocument.
    shown.setHtml(CardTextHtml::details(model.cardAt(0), model));
    // Non-breaking spaces in the HTML survive toPlainText as U+00A0. Turning them into plain
    // spaces lets the expected strings use ordinary blanks.
    const QString text = shown.toPlainText().replace(QChar::Nbsp, QLatin1Char(' '));
    QVERIFY2(text.startsWith(start), qPrintable(text));
}

namespace {

// The cards of `cards` listed, against `plan` (none when empty), on eth0 = 10.0.0.1/8.
void listWithPlan(CardListModel &model, const QStringList &cards, const QByteArray &plan) {
    // Networks and plan are set before the search, so the first listing is already judged against
    // both.
    model.setNetworks(eth0());
    // Empty bytes mean no plan at all, not a plan with no rows.
    if (!plan.isEmpty())
        model.setPlan(SitePlan::read(plan));
    search(model, cards);
}

// Scans the serial column for the first row with that serial and returns -1 when none matches.
int rowOfSerial(const QAbstractItemModel &model, const QString &serial) {
    for (int row = 0; row < model.rowCount(); ++row) {
        if (model.index(row, CardListModel::SerialColumn).data().toString() == serial)
            return row;
    }
    return -1;
}

} // namespace

void tst_cardlistmodel::marks_data() {
    QTest::addColumn<QStringList>("cards");
    QTest::addColumn<QByteArray>("plan");
    QTest::addColumn<QString>("serial"); // the card looked at
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("mark");
    QTest::addColumn<QString>("tip"); // the tooltip's start

    const QByteArray plan = "serial;ip\nA;10.0.0.5\nB;10.0.0.99\n";
    QTest::newRow("inside the network, alone: no mark")
        << QStringList{"A/01/10.0.0.5"} << QByteArray() << "A" << 2 << ""
        << "";
    // The conflict tooltip begins with a sentence naming the shared address.
    QTest::newRow("two cards on one address: the conflict mark")
        << QStringList{"A/01/10.0.0.7", "B/02/10.0.0.7"} << QByteArray() << "A" << 2
        << "address-conflict" << QString::fromUtf8("Atenção: o endereço IP 10.0.0.7");
    QTest::newRow("this computer's address: the conflict mark")
        << QStringList{"A/01/10.0.0.1"} << QByteArray() << "A" << 2 << "address-conflict"
        << "";
    QTest::newRow("no address yet: the mild mark")
        << QStringList{"A/01/0.0.0.0"} << QByteArray() << "A" << 2 << "warning-icon"
        << "";
    QTest::newRow("outside this computer's network: the mild mark")
        << QStringList{"A/01/192.168.1.5"} << QByteArray() << "A" << 2 << "warning-icon"
        << "";
    // B is both outside the network and sharing its address, and the conflict mark wins over the
    // mild one.
    QTest::newRow("a conflict outside the network: the conflict outweighs")
        << QStringList{"A/01/192.168.1.5", "B/02/192.168.1.5"} << QByteArray() << "B" << 2
        << "address-conflict"
        << "";
    // Plan marks sit on column 0, the serial.
    QTest::newRow("as planned") << QStringList{"A/01/10.0.0.5"} << plan << "A" << 0
                                << "plan-asplanned"
                                << "Planejamento: conforme";
    // B is found at .6 but planned at .99. The tooltip names the differing field.
    QTest::newRow("differs") << QStringList{"B/02/10.0.0.6"} << plan << "B" << 0 << "plan-differs"
                             << "Planejamento: difere (IP)";
    // C has no row in the plan, so it gets a mark of its own.
    QTest::newRow("not in the plan: a mark of its own")
        << QStringList{"C/03/10.0.0.6"} << plan << "C" << 0 << "plan-unexpected"
        << "Planejamento: placa fora do planejamento";
    // With no plan, C gets no plan mark at all.
    QTest::newRow("no plan: no plan mark")
        << QStringList{"C/03/10.0.0.6"} << QByteArray() << "C" << 0 << ""
        << "";
}

void tst_cardlistmodel::marks() {
    QFETCH(QStringList, cards);
    QFETCH(QByteArray, plan);
    QFETCH(QString, serial);
    QFETCH(int, column);
    QFETCH(QString, mark);
    QFETCH(QString, tip);
    CardListModel model;
    listWithPlan(model, cards, plan);
    const int row = rowOfSerial(model, serial);
    QVERIFY(row >= 0);
    const QModelIndex cell = model.index(row, column);
    // MarkRole yields the resource name. The decoration must render the same 16×16 image as the
    // resource of that name.
    QCOMPARE(cell.data(CardListModel::MarkRole).toString(), mark);
    const QIcon icon = qvariant_cast<QIcon>(cell.data(Qt::DecorationRole));
    if (mark.isEmpty()) {
        QVERIFY(icon.isNull());
    } else {
        QCOMPARE(icon.pixmap(16, 16).toImage(),
                 QIcon(QStringLiteral(":/resources/%1.png").arg(mark)).pixmap(16, 16).toImage());
    }
    // A tooltip must exist exactly when a mark does, and it must start with `tip` when one is
    // given.
    const QString shown = cell.data(CardListModel::PlainToolTipRole).toString();
    QVERIFY2((tip.isEmpty() || shown.startsWith(tip)) && shown.isEmpty() == mark.isEmpty(),
             qPrintable(shown));
}

void tst_cardlistmodel::marksAreDistinct() {
    // Each mark a cell may show is an image of its own: none reads as another.
    const QStringList names{"warning-icon", "address-conflict", "new-card",    "plan-asplanned",
                            "plan-differs", "plan-unexpected",  "plan-missing"};
    // Each image is compared with every earlier one: seven names give 21 comparisons.
    QVector<QImage> images;
    for (const QString &name : names) {
        const QImage image =
            QIcon(QStringLiteral(":/resources/%1.png").arg(name)).pixmap(16, 16).toImage();
        // A null image means the resource of that name could not be loaded.
        QVERIFY2(!image.isNull(), qPrintable(name));
        for (int other = 0; other < images.size(); ++other)
            QVERIFY2(images.at(other) != image, qPrintable(name + " = " + names.at(other)));
        images << image;
    }
}

void tst_cardlistmodel::missingRows_data() {
    QTest::addColumn<QByteArray>("plan");
    QTest::addColumn<QStringList>("cards");
    QTest::addColumn<QStringList>("missing"); // "serial|MAC|address|tooltip", in plan order

    const QString tip = QString::fromUtf8("Planejamento: linha %1: placa ausente, não respondeu");
    QTest::newRow("no plan: none") << QByteArray() << QStringList{"A/01/10.0.0.5"} << QStringList{};
    QTest::newRow("every planned card listed: none")
        << QByteArray("serial;ip\nA;10.0.0.5\n") << QStringList{"A/01/10.0.0.5"} << QStringList{};
    QTest::newRow("by serial, with its planned address")
        << QByteArray("serial;ip\nA;10.0.0.5\nM;10.0.0.30\n") << QStringList{"A/01/10.0.0.5"}
        << QStringList{"M||10.0.0.30|" + tip.arg(3)};
    // The plan's MAC is in lower case with no serial. The row shows it in capitals with colons and
    // leaves the serial empty.
    QTest::newRow("by MAC in small letters: shown as the table shows MACs")
        << QByteArray("mac;ip\n02:5a:c3:e0:00:09;10.0.0.31\n") << QStringList{"A/01/10.0.0.5"}
        << QStringList{"|02:5A:C3:E0:00:09|10.0.0.31|" + tip.arg(2)};
    // A card planned on DHCP shows "DHCP" in the address column.
    QTest::newRow("planned on DHCP") << QByteArray("serial;dhcp\nM;sim\n") << QStringList{}
                                     << QStringList{"M||DHCP|" + tip.arg(2)};
    // The plan has no address column, so the address column stays empty.
    QTest::newRow("no address planned: the card's own kept")
        << QByteArray("serial;user;password\nM;tecnico;s3nha\n") << QStringList{}
        << QStringList{"M|||" + tip.arg(2)};
    QTest::newRow("several, in the plan's order")
        << QByteArray("serial;ip\nZ;10.0.0.40\nA;10.0.0.5\nB;10.0.0.41\n")
        << QStringList{"A/01/10.0.0.5"}
        << QStringList{"Z||10.0.0.40|" + tip.arg(2), "B||10.0.0.41|" + tip.arg(4)};
}

void tst_cardlistmodel::missingRows() {
    QFETCH(QByteArray, plan);
    QFETCH(QStringList, cards);
    QFETCH(QStringList, missing);
    CardListModel model;
    listWithPlan(model, cards, plan);
    // cardCount counts only card rows. Missing rows come after them, so rowCount is the card count
    // plus the missing count.
    QCOMPARE(model.cardCount(), cards.size());
    QCOMPARE(model.cards().size(), cards.size());
    QCOMPARE(model.rowCount(), cards.size() + missing.size());
    QStringList shown;
    // Missing rows run from cardCount to rowCount - 1.
    for (int row = model.cardCount(); row < model.rowCount(); ++row) {
        QVERIFY(model.isMissing(row));
        const auto text = [&](int column, int role = Qt::DisplayRole) {
            return model.index(row, column).data(role).toString();
        };
        shown << QStringList{text(0), text(1), text(2), text(0, CardListModel::PlainToolTipRole)}
                     .join(QLatin1Char('|'));
        // No card: no key, nothing to select, greyed; the plan's own mark.
        QVERIFY(text(0, CardListModel::KeyRole).isEmpty());
        // A missing row has no card to act on, so it is not selectable.
        QVERIFY(!model.flags(model.index(row, 0)).testFlag(Qt::ItemIsSelectable));
        // Its text uses the palette's disabled text brush, which gives the grey look.
        QCOMPARE(qvariant_cast<QBrush>(model.index(row, 1).data(Qt::ForegroundRole)),
                 QGuiApplication::palette().brush(QPalette::Disabled, QPalette::Text));
        QCOMPARE(text(0, CardListModel::MarkRole), QStringLiteral("plan-missing"));
    }
    QCOMPARE(shown, missing);
    // No card row is ever reported as missing.
    for (int row = 0; row < model.cardCount(); ++row)
        QVERIFY(!model.isMissing(row));
}

void tst_cardlistmodel::missingRowsFollowTheCards_data() {
    QTest::addColumn<int>("sortColumn"); // -1: the list's own order
    QTest::addColumn<int>("order");
    QTest::addColumn<int>("view");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("serials");

    const int all = int(CardFilterModel::View::All);
    QTest::newRow("the list's order")
        << -1 << int(Qt::AscendingOrder) << all << "" << QStringList{"B", "A", "N-2", "N-1"};
    QTest::newRow("by serial") << 0 << int(Qt::AscendingOrder) << all << ""
                               << QStringList{"A", "B", "N-2", "N-1"};
    // A descending serial sort reverses the cards, while the missing rows stay below them in plan
    // order.
    QTest::newRow("by serial, reversed: still under the cards")
        << 0 << int(Qt::DescendingOrder) << all << "" << QStringList{"B", "A", "N-2", "N-1"};
    // A (.9) goes above B (.3), and the missing rows stay under both.
    QTest::newRow("by IP, reversed")
        << 2 << int(Qt::DescendingOrder) << all << "" << QStringList{"A", "B", "N-2", "N-1"};
    // B was planned at .4 and found at .3, so it differs, and A, as planned, drops out. The
    // missing rows count as differing.
    QTest::newRow("differ from the plan: the missing ones too")
        << -1 << int(Qt::AscendingOrder) << int(CardFilterModel::View::DifferFromPlan) << ""
        << QStringList{"B", "N-2", "N-1"};
    QTest::newRow("with warnings: none of them")
        << -1 << int(Qt::AscendingOrder) << int(CardFilterModel::View::WithWarnings) << ""
        << QStringList{};
    QTest::newRow("new: none of them")
        << -1 << int(Qt::AscendingOrder) << int(CardFilterModel::View::New) << "" << QStringList{};
    // The filter also matches a missing row's planned address.
    QTest::newRow("a text that one missing card has")
        << -1 << int(Qt::AscendingOrder) << all << "10.0.0.31" << QStringList{"N-1"};
    // N-2's planned MAC matches when written lower case, in part and without separators.
    QTest::newRow("a MAC without separators")
        << -1 << int(Qt::AscendingOrder) << all << "5ac3e00009" << QStringList{"N-2"};
}

void tst_cardlistmodel::missingRowsFollowTheCards() {
    QFETCH(int, sortColumn);
    QFETCH(int, order);
    QFETCH(int, view);
    QFETCH(QString, filter);
    QFETCH(QStringList, serials);
    CardListModel model;
    CardFilterModel shown(model);
    // The mac column is empty for A, B and N-1, so those rows match by serial alone.
    listWithPlan(model, {"A/01/10.0.0.9", "B/02/10.0.0.3"},
                 "serial;mac;ip\nA;;10.0.0.9\nB;;10.0.0.4\nN-2;02:5A:C3:E0:00:09;10.0.0.30\n"
                 "N-1;;10.0.0.31\n");
    // Sort, view and filter are applied after listing, so the proxy must handle the missing rows
    // it already holds.
    shown.sort(sortColumn, Qt::SortOrder(order));
    shown.setView(CardFilterModel::View(view));
    shown.setFilterText(filter);
    QCOMPARE(column(shown, 0), serials);
}

void tst_cardlistmodel::missingRowComesAndGoes() {
    CardListModel model;
    const QByteArray plan = "serial;ip\nA;10.0.0.5\nM;10.0.0.30\n";
    // A answered and M did not, so M shows as a missing row under A.
    listWithPlan(model, {"A/01/10.0.0.5"}, plan);
    QCOMPARE(column(model, 0), (QStringList{"A", "M"}));
    // The missing card answers: a card's row in place of the missing one.
    search(model, {"A/01/10.0.0.5", "M/02/10.0.0.30"});
    QCOMPARE(column(model, 0), (QStringList{"M", "A"}));
    QCOMPARE(model.rowCount(), 2);
    // It goes again.
    search(model, {"A/01/10.0.0.5"});
    QCOMPARE(column(model, 0), (QStringList{"A", "M"}));
    QVERIFY(model.isMissing(1));
    // A search that reached nothing: every planned card missing.
    model.clear();
    QCOMPARE(column(model, 0), (QStringList{"A", "M"}));
    QCOMPARE(model.cardCount(), 0);
    // The plan closed: no row of it stays.
    model.setPlan(std::nullopt);
    QCOMPARE(model.rowCount(), 0);
}

// Searches one after the other, each answered by some of a plan's six cards: after each,
// the rows under the cards are the plan's rows whose card did not answer, in the plan's
// order, and the model told its views each row that went and came (a tester checks every
// signal; the proxy, which follows the signals alone, shows the same rows).
void tst_cardlistmodel::missingRowsChangeWhereTheyChange_data() {
    QTest::addColumn<QStringList>("searches"); // the serials that answer each search
    QTest::addColumn<QStringList>("missing");  // the missing rows after each

    // Each string lists the serials that answer one search, separated by spaces. An empty string
    // means no card answered.
    QTest::newRow("scattered cards answer")
        << QStringList{"P2 P4", "P2 P4 P5"} << QStringList{"P1 P3 P5 P6", "P1 P3 P6"};
    // The second search drops P1 to P3 and brings P4 to P6, so missing rows must be removed and
    // inserted in the same search.
    QTest::newRow("cards go and others come") << QStringList{"P1 P2 P3", "P4 P5 P6", "P2 P5"}
                                              << QStringList{"P4 P5 P6", "P1 P2 P3", "P1 P3 P4 P6"};
    QTest::newRow("every card, then none")
        << QStringList{"P1 P2 P3 P4 P5 P6", ""} << QStringList{"", "P1 P2 P3 P4 P5 P6"};
    QTest::newRow("the first and the last")
        << QStringList{"P1 P6", "P3", "P1 P3 P6"}
        << QStringList{"P2 P3 P4 P5", "P1 P2 P4 P5 P6", "P2 P4 P5"};
}

void tst_cardlistmodel::missingRowsChangeWhereTheyChange() {
    QFETCH(QStringList, searches);
    QFETCH(QStringList, missing);
    CardListModel model;
    // In QtTest mode the tester fails the test on any signal that does not match the model's rows.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    CardFilterModel shown(model);
    model.setNetworks(eth0());
    // Plan card Pn is planned at 10.0.0.n, for n from 1 to 6.
    QByteArray plan = "serial;ip\n";
    for (int n = 1; n <= 6; ++n)
        plan += QStringLiteral("P%1;10.0.0.%1\n").arg(n).toLatin1();
    model.setPlan(SitePlan::read(plan));
    // Before any search, all six plan rows are missing, in plan order.
    QCOMPARE(column(model, 0), QStringList({"P1", "P2", "P3", "P4", "P5", "P6"}));
    for (int i = 0; i < searches.size(); ++i) {
        QStringList cards;
        for (const QString &serial : searches.at(i).split(' ', Qt::SkipEmptyParts))
            cards << QStringLiteral("%1/%2/10.0.0.%2").arg(serial, serial.mid(1));
        search(model, cards);
        // Only the rows after the cards are compared: the missing ones, in plan order.
        QCOMPARE(column(model, 0).mid(model.cardCount()),
                 missing.at(i).split(' ', Qt::SkipEmptyParts));
        // The unsorted, unfiltered proxy must show the same rows, which holds only if the model's
        // signals matched its changes.
        QCOMPARE(column(shown, 0), column(model, 0));
    }
}

// More cards than one turn lists: the first turn lists some, later turns the rest, each
// once, the newest on top; a card still waiting that answers again shows its latest
// record.
void tst_cardlistmodel::aBurstIsListedInTurns() {
    // Card n gets last MAC byte n % 256 and fifth byte n / 256. For example, 3199 gives 0x0C and
    // 0x7F, so every card has its own MAC.
    const auto numbered = [](int n, const QString &ip) {
        FoundCard found =
            card(QStringLiteral("S-%1/%2/%3").arg(n).arg(n % 256, 0, 16).arg(ip), quint8(n / 256));
        return found;
    };
    // There are 250 addresses per third octet, with the last octet from 1 to 250. For example,
    // 3199 gives 10.1.12.200.
    const auto address = [](int n) {
        return QStringLiteral("10.1.%1.%2").arg(n / 250).arg(n % 250 + 1);
    };
    CardListModel model;
    CardFilterModel shown(model);
    // The round stays open until endRound, so no card is dropped while the turns list the burst.
    model.beginRound();
    // A first turn of a few cards: what a card costs is known from then on.
    constexpr int FIRST = 200;
    for (int n = 0; n < FIRST; ++n)
        model.take(numbered(n, address(n)));
    // QTRY_COMPARE lets turns run until all 200 first cards are listed.
    QTRY_COMPARE(model.cardCount(), FIRST);
    constexpr int BURST = 3000;
    for (int n = FIRST; n < FIRST + BURST; ++n)
        model.take(numbered(n, address(n)));
    // A single event-loop turn must list only part of the 3000 waiting cards, as the next check
    // requires.
    QCoreApplication::processEvents(); // one turn
    const int listed = model.cardCount();
    // Some of the burst is listed, but not all of it.
    QVERIFY2(listed > FIRST && listed < FIRST + BURST, qPrintable(QString::number(listed)));
    // The last card of the burst, still waiting, answers again from another address; so
    // does one more card that comes now, after the turn.
    const int last = FIRST + BURST - 1;
    const int late = FIRST + BURST;
    // S-3199 is taken again with a new address. Its one row must show the later record.
    model.take(numbered(last, QStringLiteral("10.9.9.8")));
    // S-3200 comes twice after the turn, the second time with 10.9.9.9.
    model.take(numbered(late, address(late)));
    model.take(numbered(late, QStringLiteral("10.9.9.9")));
    // Later turns must list the rest within 20 seconds, giving 3201 rows with no second row for
    // either repeat.
    QTRY_COMPARE_WITH_TIMEOUT(model.cardCount(), FIRST + BURST + 1, 20000);
    model.endRound();
    QCOMPARE(model.cardCount(), FIRST + BURST + 1);
    const QStringList serials = column(model, CardListModel::SerialColumn);
    // Row r holds S-(3200 - r): S-3200 on top down to S-0, each exactly once.
    for (int row = 0; row < serials.size(); ++row)
        QCOMPARE(serials.at(row), QStringLiteral("S-%1").arg(late - row));
    // S-3200 and S-3199 show the addresses from their latest replies.
    QCOMPARE(model.index(0, CardListModel::IpColumn).data().toString(), QStringLiteral("10.9.9.9"));
    QCOMPARE(model.index(1, CardListModel::IpColumn).data().toString(), QStringLiteral("10.9.9.8"));
    // S-3198 answered once and keeps its numbered address.
    QCOMPARE(model.index(2, CardListModel::IpColumn).data().toString(), address(last - 1));
    // The proxy saw every insertion, so it holds as many rows as the model.
    QCOMPARE(shown.rowCount(), model.rowCount());
}

void tst_cardlistmodel::planCounts_data() {
    QTest::addColumn<QByteArray>("plan");
    QTest::addColumn<QStringList>("cards");
    QTest::addColumn<QString>("line"); // the status line's plan line

    // A is as planned, B differs (.6 against .99), M never answered, and C is not in the plan.
    QTest::newRow("one of each")
        << QByteArray("serial;ip\nA;10.0.0.5\nB;10.0.0.99\nM;10.0.0.30\n")
        << QStringList{"A/01/10.0.0.5", "B/02/10.0.0.6", "C/03/10.0.0.7"}
        << "Planejamento site.csv: 1 conforme, 1 difere, 1 ausente (M), 1 fora do planejamento";
    // With counts of two, the plural words are used and the missing serials are listed in plan
    // order.
    QTest::newRow("two of each")
        << QByteArray("serial;ip\nA;10.0.0.5\nA2;10.0.0.15\nB;10.0.0.99\nB2;10.0.0.98\n"
                      "M;10.0.0.30\nN;10.0.0.31\n")
        << QStringList{"A/01/10.0.0.5",   "A2/04/10.0.0.15", "B/02/10.0.0.6",
                       "B2/05/10.0.0.16", "C/03/10.0.0.7",   "D/06/10.0.0.17"}
        << "Planejamento site.csv: 2 conformes, 2 diferem, 2 ausentes (M, N), "
           "2 fora do planejamento";
    // Zero counts also take the plural, and no missing list follows.
    QTest::newRow("none of some")
        << QByteArray("serial;ip\nA;10.0.0.5\n") << QStringList{"A/01/10.0.0.5"}
        << "Planejamento site.csv: 1 conforme, 0 diferem, 0 ausentes, 0 fora do planejamento";
}

void tst_cardlistmodel::planCounts() {
    QFETCH(QByteArray, plan);
    QFETCH(QStringList, cards);
    QFETCH(QString, line);
    CardListModel model;
    CardFilterModel shown(model);
    listWithPlan(model, cards, plan);
    QTextDocument status;
    // The status HTML is built from an empty SearchResult, the model, the proxy and the plan's
    // file name, then read back as plain text lines.
    status.setHtml(CardTextHtml::status(SearchResult(), model, shown, QStringLiteral("site.csv")));
    const QStringList lines = status.toPlainText().split(QLatin1Char('\n'));
    // The cards counted, not the plan's missing rows under them.
    QCOMPARE(lines.value(0), QString::number(cards.size()) + " nobreak(s) localizado(s) na rede");
    QCOMPARE(lines.value(1), line);
}

void tst_cardlistmodel::helpExplains_data() {
    QTest::addColumn<QString>("subject");
    // Each subject becomes the name of its own data row.
    for (const char *subject :
         {"vermelho", "amarelo", "estrela", "conforme", "difere", "fora do planejamento",
          "linha cinzenta", "Ctrl+L", "Ctrl+C", "botão direito", "Exportar planejamento"})
        QTest::newRow(subject) << QString::fromUtf8(subject);
}

void tst_cardlistmodel::helpExplains() {
    QFETCH(QString, subject);
    // The legend must contain each subject verbatim.
    QVERIFY2(HelpBox::legend().contains(subject), qPrintable(HelpBox::legend()));
}

void tst_cardlistmodel::rowsToldOfANewCard_data() {
    QTest::addColumn<QString>("newCard");
    QTest::addColumn<QStringList>("changed"); // the serials of the rows told they changed
    QTest::addColumn<int>("warnings");        // the new card's own
    QTest::newRow("another address") << "C/03/10.0.0.9" << QStringList{} << 0;
    // C takes A's address, so A gains a conflict and is told. C has one warning of its own.
    QTest::newRow("the address of a listed card") << "C/03/10.0.0.7" << QStringList{"A"} << 1;
    // C's missing address warns C alone and touches no other row.
    QTest::newRow("no address yet") << "C/03/0.0.0.0" << QStringList{} << 1;
}

void tst_cardlistmodel::rowsToldOfANewCard() {
    // The new card's row is inserted (every view reads it afresh); of the rows listed
    // before, only those whose warnings it touches are told they changed.
    QFETCH(QString, newCard);
    QFETCH(QStringList, changed);
    QFETCH(int, warnings);
    CardListModel model;
    model.setNetworks(eth0());
    model.beginRound();
    model.take(card(QStringLiteral("A/01/10.0.0.7")));
    model.take(card(QStringLiteral("B/02/10.0.0.8")));
    // A and B are listed before the spies attach, so their insertion is not counted.
    model.insertPending();
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy told(&model, &QAbstractItemModel::dataChanged);
    model.take(card(newCard));
    // C's row arrives in one insertion.
    model.insertPending();
    QCOMPARE(inserted.count(), 1);
    QStringList serials;
    // Gathers the serial of every row in each dataChanged range.
    for (const QList<QVariant> &signal : qAsConst(told)) {
        for (int row = signal.at(0).toModelIndex().row(); row <= signal.at(1).toModelIndex().row();
             ++row)
            serials << model.index(row, CardListModel::SerialColumn).data().toString();
    }
    // removeDuplicates leaves each row once, even when it was told more than once.
    serials.removeDuplicates();
    QCOMPARE(serials, changed);
    // The new card's own row shows its warnings all the same.
    QCOMPARE(model.warningSentences(card(newCard).key()).size(), warnings);
}

void tst_cardlistmodel::networksReadAgain_data() {
    QTest::addColumn<QString>("address"); // eth0's address read again, with a /24
    QTest::addColumn<bool>("told");       // every row told it changed
    QTest::addColumn<int>("warnings");    // the warnings of the card at 10.0.0.7 then
    QTest::newRow("the same networks") << "10.0.0.1" << false << 0;
    QTest::newRow("another network") << "192.168.0.1" << true << 1;
}

void tst_cardlistmodel::networksReadAgain() {
    QFETCH(QString, address);
    QFETCH(bool, told);
    QFETCH(int, warnings);
    CardListModel model;
    HostNetworks first;
    // A /24 here, unlike eth0()'s /8, so a new eth0 address can move the network.
    first.add(QStringLiteral("eth0"), Ipv4Network{*CardRecord::parseIpv4("10.0.0.1"), 24});
    model.setNetworks(first);
    search(model, {"A/01/10.0.0.7", "B/02/10.0.0.8"});
    // The spy attaches after the listing, so only the change of networks is counted.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    HostNetworks again;
    again.add(QStringLiteral("eth0"), Ipv4Network{*CardRecord::parseIpv4(address), 24});
    model.setNetworks(again);
    // The same networks tell nothing. A different network tells every row in one signal covering
    // rows 0 to 1.
    QCOMPARE(changed.count(), told ? 1 : 0);
    if (told) {
        QCOMPARE(changed.first().at(0).toModelIndex().row(), 0);
        QCOMPARE(changed.first().at(1).toModelIndex().row(), 1);
    }
    QCOMPARE(model.warningSentences(card(QStringLiteral("A/01/10.0.0.7")).key()).size(), warnings);
}

// QTEST_MAIN supplies main, creating the application object before the slots run.
QTEST_MAIN(tst_cardlistmodel)
#include "tst_cardlistmodel.moc"
