// The main window's card list as a model, without a network: the rows of one turn of
// the event loop inserted at once, a card that answers again, each sort order, each
// filter term and view, the selection that follows its card, and the new-card marks.

#include "cardfiltermodel.h"
#include "cardlistmodel.h"
#include "cardtexthtml.h"

#include <QtTest>

#include <QTableView>
#include <QTextDocument>

namespace {

// A card "SERIAL/last MAC byte/ip[/interface]" (the MAC's fifth byte from `bank`).
FoundCard card(const QString &text, quint8 bank = 0) {
    const QStringList parts = text.split(QLatin1Char('/'));
    auto record = std::make_shared<CardRecord>();
    record->setSerialNumber(parts.at(0).toUtf8());
    record->setMac({0x02, 0x5A, 0xC3, 0xE0, bank, quint8(parts.at(1).toUInt(nullptr, 16))});
    record->setIp(*CardRecord::parseIpv4(parts.at(2)));
    record->setMask(0xFFFFFF00u);
    record->setDhcpDisabled(true);
    return FoundCard{record, parts.value(3, QStringLiteral("eth0"))};
}

// Every card in one search, then its end.
void search(CardListModel &model, const QStringList &cards) {
    model.beginRound();
    for (const QString &text : cards)
        model.take(card(text));
    model.endRound();
}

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
    void rowsToldOfANewCard_data();
    void rowsToldOfANewCard();
    void networksReadAgain_data();
    void networksReadAgain();
};

void tst_cardlistmodel::repliesOfOneTurnInsertedAtOnce() {
    CardListModel model;
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    model.beginRound();
    for (int n = 1; n <= 5; ++n)
        model.take(card(QStringLiteral("SN-%1/%1/10.0.0.%1").arg(n)));
    QCOMPARE(model.rowCount(), 0); // not before the event loop turns
    QTRY_COMPARE(inserted.count(), 1);
    QCOMPARE(inserted.first().at(1).toInt(), 0);
    QCOMPARE(inserted.first().at(2).toInt(), 4);
    // The newest first.
    QCOMPARE(column(model, 0), (QStringList{"SN-5", "SN-4", "SN-3", "SN-2", "SN-1"}));
    model.take(card(QStringLiteral("SN-6/6/10.0.0.6")));
    model.take(card(QStringLiteral("SN-7/7/10.0.0.7")));
    model.endRound(); // the end of the search inserts what waits
    QCOMPARE(inserted.count(), 2);
    QCOMPARE(column(model, 0).mid(0, 3), (QStringList{"SN-7", "SN-6", "SN-5"}));
}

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
    if (listedFirst)
        model.insertPending();
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    model.take(card(QStringLiteral("A/1/10.0.0.99")));
    model.endRound();
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(column(model, 0), (QStringList{"B", "A"})); // A keeps its row
    QCOMPARE(column(model, 2), (QStringList{"10.0.0.2", "10.0.0.99"}));
    QCOMPARE(inserted.count(), listedFirst ? 0 : 1);
    if (listedFirst) {
        // Its own row changed, and no other.
        QVERIFY(!changed.isEmpty());
        for (const QList<QVariant> &signal : qAsConst(changed)) {
            QCOMPARE(signal.at(0).toModelIndex().row(), 1);
            QCOMPARE(signal.at(1).toModelIndex().row(), 1);
        }
    }
}

void tst_cardlistmodel::sortOrders_data() {
    QTest::addColumn<int>("sortColumn"); // -1: the list's own order
    QTest::addColumn<int>("order");
    QTest::addColumn<QStringList>("serials");

    QTest::newRow("unsorted: the newest first")
        << -1 << int(Qt::AscendingOrder) << QStringList{"nb-3", "NB-10", "NB-2", "NB-02b", "AB"};
    QTest::newRow("serial in natural order")
        << 0 << int(Qt::AscendingOrder) << QStringList{"AB", "NB-2", "NB-02b", "nb-3", "NB-10"};
    QTest::newRow("serial, reversed")
        << 0 << int(Qt::DescendingOrder) << QStringList{"NB-10", "nb-3", "NB-02b", "NB-2", "AB"};
    QTest::newRow("MAC by its bytes")
        << 1 << int(Qt::AscendingOrder) << QStringList{"NB-02b", "NB-2", "NB-10", "AB", "nb-3"};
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

    QTest::newRow("nothing typed") << "" << QStringList{"UPS-C", "ups-b", "UPS-A"};
    QTest::newRow("part of a serial, any case") << "ups-b" << QStringList{"ups-b"};
    QTest::newRow("a MAC with colons, small letters")
        << "02:5a:c3:e0:00:0b" << QStringList{"ups-b"};
    QTest::newRow("a MAC without separators") << "025AC3E0000C" << QStringList{"UPS-C"};
    QTest::newRow("a MAC with dashes, in part") << "e0-00-0a" << QStringList{"UPS-A"};
    QTest::newRow("part of an IP") << "192.168." << QStringList{"UPS-C"};
    QTest::newRow("an interface") << "eth1" << QStringList{"ups-b"};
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
    QCOMPARE(view.isFiltering(), !text.trimmed().isEmpty());
}

void tst_cardlistmodel::views_data() {
    QTest::addColumn<int>("view");
    QTest::addColumn<QStringList>("serials");

    QTest::newRow("all") << int(CardFilterModel::View::All)
                         << QStringList{"NEW", "PAIR-2", "PAIR-1", "ASPLAN"};
    QTest::newRow("with warnings")
        << int(CardFilterModel::View::WithWarnings) << QStringList{"PAIR-2", "PAIR-1"};
    QTest::newRow("differ from the plan")
        << int(CardFilterModel::View::DifferFromPlan) << QStringList{"NEW", "PAIR-2", "PAIR-1"};
    QTest::newRow("new") << int(CardFilterModel::View::New) << QStringList{"NEW"};
}

void tst_cardlistmodel::views() {
    QFETCH(int, view);
    QFETCH(QStringList, serials);
    CardListModel model;
    CardFilterModel shown(model);
    model.setNetworks(eth0());
    model.setPlan(SitePlan::read("serial;ip\nASPLAN;10.0.0.5\nPAIR-1;10.0.0.99\n"));
    search(model, {"ASPLAN/01/10.0.0.5", "PAIR-1/02/10.0.0.7", "PAIR-2/03/10.0.0.7"});
    search(model,
           {"ASPLAN/01/10.0.0.5", "PAIR-1/02/10.0.0.7", "PAIR-2/03/10.0.0.7", "NEW/04/10.0.0.8"});
    shown.setView(CardFilterModel::View(view));
    QCOMPARE(column(shown, 0), serials);
}

void tst_cardlistmodel::selectionFollowsItsCard() {
    CardListModel model;
    CardFilterModel shown(model);
    QTableView table;
    table.setModel(&shown);
    table.setSelectionBehavior(QAbstractItemView::SelectRows);
    search(model, {"A/01/10.0.0.3", "B/02/10.0.0.1", "C/03/10.0.0.2"});
    table.selectRow(1); // B
    const auto selectedSerial = [&] {
        const QModelIndexList rows = table.selectionModel()->selectedRows(0);
        return rows.isEmpty() ? QString() : rows.first().data().toString();
    };
    QCOMPARE(selectedSerial(), QStringLiteral("B"));
    // A search that adds cards on top.
    model.beginRound();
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
    const QDateTime before = QDateTime::currentDateTime();
    search(model, {"OLD/01/10.0.0.1", "LATE/02/10.0.0.2"});
    QCOMPARE(column(model, 0), (QStringList{"LATE", "OLD"}));
    QVERIFY(model.isNew(0));
    QVERIFY(!model.isNew(1));
    const QModelIndex late = model.index(0, CardListModel::MacColumn);
    QVERIFY(!qvariant_cast<QIcon>(late.data(Qt::DecorationRole)).isNull());
    const QString tip = late.data(Qt::ToolTipRole).toString();
    QVERIFY2(tip.startsWith(QStringLiteral("Nova desde ")), qPrintable(tip));
    const QDateTime since =
        QDateTime::fromString(tip.mid(11), QStringLiteral("dd/MM/yyyy HH:mm:ss"));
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
    QCOMPARE(model.warningSentences(card("A/01/10.0.0.7").key()).size(), 1);
    search(model, {"A/01/10.0.0.7", "C/03/10.0.0.9"});
    QCOMPARE(column(model, 0), (QStringList{"C", "A"}));
    // B went: A shares its address with no card any more.
    QVERIFY(model.warningSentences(card("A/01/10.0.0.7").key()).isEmpty());
    QCOMPARE(model.cards().size(), 2);
    QCOMPARE(model.cards().first().record->serialNumber(), QStringLiteral("A"));
}

void tst_cardlistmodel::details_data() {
    QTest::addColumn<QString>("card");
    QTest::addColumn<QString>("start"); // the details' first three lines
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
    shown.setHtml(CardTextHtml::details(model.cardAt(0), model));
    const QString text = shown.toPlainText().replace(QChar::Nbsp, QLatin1Char(' '));
    QVERIFY2(text.startsWith(start), qPrintable(text));
}

void tst_cardlistmodel::rowsToldOfANewCard_data() {
    QTest::addColumn<QString>("newCard");
    QTest::addColumn<QStringList>("changed"); // the serials of the rows told they changed
    QTest::addColumn<int>("warnings");        // the new card's own
    QTest::newRow("another address") << "C/03/10.0.0.9" << QStringList{} << 0;
    QTest::newRow("the address of a listed card") << "C/03/10.0.0.7" << QStringList{"A"} << 1;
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
    model.insertPending();
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy told(&model, &QAbstractItemModel::dataChanged);
    model.take(card(newCard));
    model.insertPending();
    QCOMPARE(inserted.count(), 1);
    QStringList serials;
    for (const QList<QVariant> &signal : qAsConst(told)) {
        for (int row = signal.at(0).toModelIndex().row(); row <= signal.at(1).toModelIndex().row();
             ++row)
            serials << model.index(row, CardListModel::SerialColumn).data().toString();
    }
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
    first.add(QStringLiteral("eth0"), Ipv4Network{*CardRecord::parseIpv4("10.0.0.1"), 24});
    model.setNetworks(first);
    search(model, {"A/01/10.0.0.7", "B/02/10.0.0.8"});
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    HostNetworks again;
    again.add(QStringLiteral("eth0"), Ipv4Network{*CardRecord::parseIpv4(address), 24});
    model.setNetworks(again);
    QCOMPARE(changed.count(), told ? 1 : 0);
    if (told) {
        QCOMPARE(changed.first().at(0).toModelIndex().row(), 0);
        QCOMPARE(changed.first().at(1).toModelIndex().row(), 1);
    }
    QCOMPARE(model.warningSentences(card(QStringLiteral("A/01/10.0.0.7")).key()).size(), warnings);
}

QTEST_MAIN(tst_cardlistmodel)
#include "tst_cardlistmodel.moc"
