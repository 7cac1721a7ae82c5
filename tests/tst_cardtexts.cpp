// The exported list's fields: a card's text goes into the file so that a spreadsheet
// shows it as the same text in the same column, never as a formula.

#include "cardtexts.h"

#include <QtTest>

// Tests for the exported list's text. Fields are quoted where a separator, quote or line break
// would split them, and prefixed with an apostrophe where a spreadsheet would read them as a
// formula.
class tst_cardtexts : public QObject {
    Q_OBJECT

private slots:
    void exportedField_data();
    void exportedField();
    void exportedLine_data();
    void exportedLine();
    void header();
};

void tst_cardtexts::exportedField_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("written");

    QTest::newRow("plain") << "UPS-0001"
                           << "UPS-0001";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("address") << "192.168.0.10"
                             << "192.168.0.10";
    QTest::newRow("semicolon quoted") << "a;b"
                                      << "\"a;b\"";
    QTest::newRow("quote doubled") << "a\"b"
                                   << "\"a\"\"b\"";
    QTest::newRow("line feed quoted") << "a\nb"
                                      << "\"a\nb\"";
    // This row needs both rules. It gets the apostrophe for its leading '=', then it is quoted
    // because of its ';' and quotes, with each quote doubled.
    QTest::newRow("formula") << "=HYPERLINK(\"http://x/\";\"click\")"
                             << "\"'=HYPERLINK(\"\"http://x/\"\";\"\"click\"\")\"";
    QTest::newRow("equals") << "=1+1"
                            << "'=1+1";
    QTest::newRow("plus") << "+55 11"
                          << "'+55 11";
    QTest::newRow("minus") << "-2+3"
                           << "'-2+3";
    QTest::newRow("at") << "@SUM(A1)"
                        << "'@SUM(A1)";
    // A leading tab gets the apostrophe but no quotes. A leading carriage return, in the next row,
    // gets both.
    QTest::newRow("tab first") << "\t=1"
                               << "'\t=1";
    QTest::newRow("carriage return first") << "\r=1"
                                           << "\"'\r=1\"";
    QTest::newRow("equals inside only") << "a=b"
                                        << "a=b";
    QTest::newRow("minus inside only") << "UPS-1"
                                       << "UPS-1";
    QTest::newRow("apostrophe first stays") << "'quoted"
                                            << "'quoted";
    // An apostrophe run ahead of a formula character gets one more apostrophe, since a spreadsheet
    // would drop the first one.
    QTest::newRow("apostrophe before a formula") << "'=1"
                                                 << "''=1";
    QTest::newRow("apostrophes before a minus") << "''-2"
                                                << "'''-2";
    // A leading blank is left alone and gets no apostrophe.
    QTest::newRow("blank before equals") << " =1"
                                         << " =1";
}

void tst_cardtexts::exportedField() {
    QFETCH(QString, text);
    QFETCH(QString, written);
    QCOMPARE(CardTexts::csvField(text), written);
}

void tst_cardtexts::exportedLine_data() {
    QTest::addColumn<QByteArray>("serial");
    QTest::addColumn<QString>("line");

    QTest::newRow("plain card") << QByteArray("SN-1") << "10.0.0.5;SN-1;00:11:22:33:44:55";
    QTest::newRow("forged formula serial")
        << QByteArray("=cmd|' /C calc'!A0") << "10.0.0.5;'=cmd|' /C calc'!A0;00:11:22:33:44:55";
    // The apostrophe goes inside the quotes, because the whole escaped field is what gets quoted.
    QTest::newRow("forged serial with a separator")
        << QByteArray("@x;y") << "10.0.0.5;\"'@x;y\";00:11:22:33:44:55";
}

void tst_cardtexts::exportedLine() {
    QFETCH(QByteArray, serial);
    QFETCH(QString, line);
    CardRecord card;
    card.setIp(0x0A000005);
    card.setMac({0x00, 0x11, 0x22, 0x33, 0x44, 0x55});
    card.setSerialNumber(serial);
    QCOMPARE(CardTexts::csvLine(card), line);
}

void tst_cardtexts::header() {
    // The header names the same three columns, in the same order, as each line csvLine writes.
    QCOMPARE(CardTexts::csvHeader(), QStringLiteral("IP;Número de série;MAC ADDRESS"));
}

QTEST_MAIN(tst_cardtexts)
#include "tst_cardtexts.moc"
