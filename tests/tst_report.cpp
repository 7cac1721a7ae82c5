// The handover report: a known record (written through the record's own interface into
// a temporary SQLite file) made into PDF, HTML, CSV and JSON by idevuva-cli report, and
// read back: the PDF with poppler-utils (pdftotext, pdfinfo, pdffonts). No network.

#include "handoverreport.h"
#include "recordstore.h"
#include "reportbuilder.h"
#include "reportcsv.h"
#include "reporthtml.h"
#include "reportjson.h"
#include "reportpdf.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// SITE is both the site written into every visit and action and the value passed as --site, so the
// report selects all of the known record. badUsage expects the CLI to name it as the one site it
// knows.
const QString SITE = QStringLiteral("Obra Norte");
// PASSWORD is written as the new value of a settings field, so noFormatHoldsThePassword can check
// that no output carries it, either plainly or in base64.
const QString PASSWORD = QStringLiteral("Segredo-77x");
// DATE is always passed as --date. jsonKeys compares it with the start of "made", and
// sameRecordSameBytes relies on it being the only date a report may carry.
const QString DATE = QStringLiteral("2026-12-14T12:00:00");

// Gives local-time milliseconds on a December 2026 day. For example, at(10, 9, 5) is five minutes
// after the second visit at(10, 9, 0), so the actions fall between the last two searches.
qint64 at(int day, int hour, int minute) {
    return QDateTime(QDate(2026, 12, day), QTime(hour, minute)).toMSecsSinceEpoch();
}

CardState card(const QString &serial, const QString &mac, const QString &ip) {
    CardState state;
    state.key = mac + QStringLiteral("%eth0");
    state.mac = mac;
    state.serial = serial;
    state.interfaceName = QStringLiteral("eth0");
    state.ip = ip;
    state.mask = QStringLiteral("255.255.255.0");
    state.gateway = QStringLiteral("10.0.0.1");
    state.firmware = QStringLiteral("2.4.1");
    state.protection = true;
    return state;
}

// Each visit is made on eth0 by the same user and host at SITE, so the visits differ only in time
// and in the cards that answered.
SearchVisit search(qint64 when, const QVector<CardState> &cards) {
    SearchVisit visit;
    visit.atMs = when;
    visit.site = SITE;
    visit.host = QStringLiteral("notebook-campo");
    visit.user = QStringLiteral("tecnico");
    visit.interfaces = QStringList{QStringLiteral("eth0")};
    visit.cards = cards;
    return visit;
}

// Copies the card's MAC, serial and interface into the action, so the report can tie it to that
// card. The caller fills in fields and reason.
RecordedAction action(qint64 when, const CardState &card, RecordedAction::Kind kind,
                      RecordedAction::Outcome outcome) {
    RecordedAction action;
    action.atMs = when;
    action.user = QStringLiteral("tecnico");
    action.host = QStringLiteral("notebook-campo");
    action.site = SITE;
    action.mac = card.mac;
    action.serial = card.serial;
    action.interfaceName = card.interfaceName;
    action.kind = kind;
    action.outcome = outcome;
    return action;
}

// Forces the locale through LC_ALL and LANG and removes LANGUAGE, so only `language` picks the
// report's words. IDEVUVA_RECORD is removed so that the record comes only from --record.
QByteArray run(const QString &program, const QStringList &arguments, int *status = nullptr,
               QByteArray *errors = nullptr, const QString &language = QStringLiteral("C.UTF-8")) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), language);
    environment.insert(QStringLiteral("LANG"), language);
    environment.remove(QStringLiteral("LANGUAGE"));
    environment.remove(QStringLiteral("IDEVUVA_RECORD"));
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    // On a timeout of 120 s or a failed start, empty output is returned and `status` and `errors`
    // are left as the caller set them, for example -1.
    if (!process.waitForFinished(120000))
        return QByteArray();
    // A crash is reported as -1, so it can never be mistaken for exit code 0 or 2.
    if (status)
        *status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    if (errors)
        *errors = process.readAllStandardError();
    return process.readAllStandardOutput();
}

// A file that cannot be opened reads as empty, so callers' isEmpty checks also catch a report that
// was never written.
QByteArray readFile(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The PDF's text in the order it was drawn (a cell's lines together), page by page
// (pdftotext ends each page with a form feed).
QStringList pdfPages(const QString &pdf) {
    // -raw keeps the text in content-stream order, and "-" sends it to standard output.
    QStringList pages = QString::fromUtf8(run(QStringLiteral("pdftotext"),
                                              {QStringLiteral("-raw"), pdf, QStringLiteral("-")}))
                            .split(QLatin1Char('\f'));
    // The form feed after the last page leaves an empty piece: "p1\fp2\f" splits into three parts.
    // Dropping the empty one makes the count equal the number of pages.
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

// Text without the spaces and line breaks a layout puts in it.
QString squeezed(QString text) {
    return text.remove(QRegularExpression(QStringLiteral("\\s")));
}

} // namespace

// The CLI-driven tests share one record file that initTestCase writes once. The other tests build
// a HandoverReport in memory and call the writers directly, with no CLI involved.
class tst_report : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void pdfHasEveryCardActionAndWarning_data();
    void pdfHasEveryCardActionAndWarning();
    void pdfPagesNumberedFontsEmbedded_data();
    void pdfPagesNumberedFontsEmbedded();
    void summaryCounts();
    void jsonKeys();
    void hostileTextsStayText_data();
    void hostileTextsStayText();
    void hostileTextsStayOnThePage();
    void csvGuardsFormulas();
    void noFormatHoldsThePassword_data();
    void noFormatHoldsThePassword();
    void sameRecordSameBytes_data();
    void sameRecordSameBytes();
    void planVerdicts();
    void standardOutput();
    void badUsage_data();
    void badUsage();
    void headerOnEveryPage();

private:
    // Runs the CLI with a fixed site, date and technician, plus any extra arguments. Returns the
    // output path, or an empty string on a nonzero exit.
    QString report(const QString &format, const QStringList &extra = {},
                   const QString &language = QStringLiteral("C.UTF-8"));
    void writeKnownRecord(const QString &path);

    // Holds the record, the plan, the hostile and big PDFs and every numbered output.
    QTemporaryDir m_dir;
    QString m_record;
    // IDEVUVA_CLI_PATH must be defined when this test is built.
    QString m_cli = QStringLiteral(IDEVUVA_CLI_PATH);
    // Shared by report() and hostileTextsStayText. Incrementing it before each use gives every
    // output its own file name.
    int m_outputs = 0;
};

void tst_report::writeKnownRecord(const QString &path) {
    // The record is written through RecordStore itself, so the CLI reads exactly what the store
    // produces.
    RecordStore store(RecordLocation::file(path));
    QVERIFY(store.open().ok());
    CardState a = card(QStringLiteral("SN-ALFA-001"), QStringLiteral("00:1A:2B:00:00:01"),
                       QStringLiteral("10.0.0.10"));
    CardState b = card(QStringLiteral("SN-BETA-002"), QStringLiteral("00:1A:2B:00:00:02"),
                       QStringLiteral("10.0.0.11"));
    CardState c = card(QStringLiteral("SN-GAMA-003"), QStringLiteral("00:1A:2B:00:00:03"),
                       QStringLiteral("10.0.0.12"));
    CardState d = card(QStringLiteral("SN-DELTA-004"), QStringLiteral("00:1A:2B:00:00:04"),
                       QStringLiteral("0.0.0.0"));
    d.dhcp = true;
    d.protection = false;
    const CardState gone = card(QStringLiteral("SN-AUSENTE-009"),
                                QStringLiteral("00:1A:2B:00:00:09"), QStringLiteral("10.0.0.19"));
    // An earlier visit, then the last one: B changed to C's address (a conflict), D has
    // none yet, the absent card answered only in the earlier visit.
    QVERIFY(store.writeSearch(search(at(1, 10, 0), {a, b, gone})).ok());
    // The gone card is missing from this visit and every later one, so it only appears as absent.
    QVERIFY(store.writeSearch(search(at(10, 9, 0), {a, b, c, d})).ok());
    RecordedAction settings =
        action(at(10, 9, 5), b, RecordedAction::Kind::Settings, RecordedAction::Outcome::Verified);
    // Each field holds a name, the value before and the value after. The password has no value
    // before, and the PDF is expected to show "password: - → set" rather than the value.
    settings.fields = {{QStringLiteral("ip"), b.ip, c.ip},
                       {QStringLiteral("password"), QString(), PASSWORD}};
    QVERIFY(store.writeAction(settings).ok());
    // The refused reboot of C carries a reason, which the PDF shows as "refused (wrong login)".
    RecordedAction reboot =
        action(at(10, 9, 10), c, RecordedAction::Kind::Reboot, RecordedAction::Outcome::Refused);
    reboot.reason = QStringLiteral("wrong login");
    QVERIFY(store.writeAction(reboot).ok());
    // B takes C's address only after the actions, so in the final visit B and C share 10.0.0.12.
    b.ip = c.ip;
    QVERIFY(store.writeSearch(search(at(10, 9, 15), {a, b, c, d})).ok());
}

// The poppler tools are checked first because every PDF check reads text through pdftotext.
void tst_report::initTestCase() {
    QVERIFY(m_dir.isValid());
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty(),
             "poppler-utils is needed (setup.sh installs it)");
    m_record = m_dir.filePath(QStringLiteral("record.sqlite"));
    writeKnownRecord(m_record);
}

QString tst_report::report(const QString &format, const QStringList &extra,
                           const QString &language) {
    // For example, the third call with "pdf" writes out3.pdf, so no test reads another test's
    // output.
    const QString output = m_dir.filePath(QStringLiteral("out%1.%2").arg(++m_outputs).arg(format));
    int status = -1;
    QByteArray errors;
    // Extra arguments come after the fixed ones, which lets tests add --plan.
    run(m_cli,
        QStringList{QStringLiteral("report"), QStringLiteral("--record"), m_record,
                    QStringLiteral("--site"), SITE, QStringLiteral("--date"), DATE,
                    QStringLiteral("--technician"), QStringLiteral("Ana Souza"),
                    QStringLiteral("--format"), format, QStringLiteral("-o"), output}
            << extra,
        &status, &errors, language);
    // Logs the exit status and standard error, so a failing check that follows has the CLI's own
    // message beside it.
    if (status != 0)
        qWarning() << "idevuva-cli report:" << status << errors;
    return status == 0 ? output : QString();
}

// Each row names itself by its text. The texts cover cards, actions with before and after values,
// who did them, outcomes, warnings and the absent card.
void tst_report::pdfHasEveryCardActionAndWarning_data() {
    QTest::addColumn<QString>("text");
    for (const char *text :
         {"SN-ALFA-001", "SN-BETA-002", "SN-GAMA-003", "SN-DELTA-004", "00:1A:2B:00:00:01",
          "00:1A:2B:00:00:04", "10.0.0.10", "255.255.255.0", "2.4.1", "Obra Norte", "Ana Souza",
          // the actions: what, before -> after, who, outcome
          "settings", "ip: 10.0.0.11 → 10.0.0.12", "password: - → set", "tecnico@notebook-campo",
          "verified", "reboot", "refused (wrong login)",
          // the warnings in words, and the absent card
          "address also used by SN-BETA-002, MAC 00:1A:2B:00:00:02", "no address yet",
          "SN-AUSENTE-009"})
        QTest::newRow(text) << QString::fromUtf8(text);
}

// Each row makes a fresh PDF and searches every page at once. Both sides are squeezed, so a line
// break inside a cell does not matter.
void tst_report::pdfHasEveryCardActionAndWarning() {
    QFETCH(QString, text);
    const QString pdf = report(QStringLiteral("pdf"));
    QVERIFY(!pdf.isEmpty());
    const QString all = squeezed(pdfPages(pdf).join(QString()));
    QVERIFY2(all.contains(squeezed(text)), qPrintable(text));
}

void tst_report::pdfPagesNumberedFontsEmbedded_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("pageWords"); // %1 of %2
    // The locale alone changes the footer words: "page %1 of %2" in C.UTF-8 and "página %1 de %2"
    // in pt_BR.UTF-8.
    QTest::newRow("English") << QStringLiteral("C.UTF-8") << QStringLiteral("page %1 of %2");
    QTest::newRow("Portuguese") << QStringLiteral("pt_BR.UTF-8")
                                << QStringLiteral("página %1 de %2");
}

void tst_report::pdfPagesNumberedFontsEmbedded() {
    QFETCH(QString, language);
    QFETCH(QString, pageWords);
    // Enough actions for several pages.
    const QString pdf = report(QStringLiteral("pdf"), {}, language);
    QVERIFY(!pdf.isEmpty());
    // A4 is 595 x 842 points. The pattern also accepts 841 and fractional sizes as pdfinfo may
    // round them.
    const QString info = QString::fromUtf8(run(QStringLiteral("pdfinfo"), {pdf}));
    QVERIFY2(info.contains(QRegularExpression(
                 QStringLiteral("Page size:\\s+595(\\.\\d+)? x 84[12](\\.\\d+)? pts \\(A4\\)"))),
             qPrintable(info));
    // The page count comes from pdfinfo; without a match it reads as 0.
    const int count =
        QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info).captured(1).toInt();
    const QStringList pages = pdfPages(pdf);
    // pdftotext must split into exactly as many pages as pdfinfo reports.
    QCOMPARE(pages.size(), count);
    // For example, the second of three pages must contain "page 2 of 3".
    for (int i = 0; i < count; ++i)
        QVERIFY2(pages[i].contains(pageWords.arg(i + 1).arg(count)), qPrintable(pages[i]));
    // Every font embedded (pdffonts: name type encoding emb sub uni ...).
    const QStringList fonts =
        QString::fromUtf8(run(QStringLiteral("pdffonts"), {pdf})).split(QLatin1Char('\n'));
    int listed = 0;
    // mid(2) skips pdffonts' heading line and its line of dashes.
    for (const QString &line : fonts.mid(2)) {
        const QStringList columns = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // Skips blank lines and anything else too short to be a font row.
        if (columns.size() < 6)
            continue;
        ++listed;
        // The column is counted from the end because the type column can hold spaces. After it
        // come emb, sub, uni, and the object number and generation, so emb is the fifth column
        // from the end.
        QVERIFY2(columns.at(columns.size() - 5) == QLatin1String("yes"), qPrintable(line));
    }
    // Demands at least one font row, so output listing no fonts does not pass.
    QVERIFY(listed > 0);
}

// From the record: four cards in the last visit, one card absent, one verified settings action and
// one refused reboot.
void tst_report::summaryCounts() {
    const QString json = report(QStringLiteral("json"));
    const QJsonObject summary = QJsonDocument::fromJson(readFile(json))
                                    .object()
                                    .value(QStringLiteral("summary"))
                                    .toObject();
    QCOMPARE(summary.value(QStringLiteral("found")).toInt(), 4);
    QCOMPARE(summary.value(QStringLiteral("changed")).toInt(), 2);
    QCOMPARE(summary.value(QStringLiteral("verified")).toInt(), 1);
    QCOMPARE(summary.value(QStringLiteral("not_verified")).toInt(), 1);
    QCOMPARE(summary.value(QStringLiteral("absent")).toInt(), 1);
    QCOMPARE(summary.value(QStringLiteral("warnings")).toInt(), 3);
}

// QJsonObject::keys() is sorted, so the expected lists are written in alphabetical order.
void tst_report::jsonKeys() {
    // The keys the manual page lists.
    const QJsonObject object =
        QJsonDocument::fromJson(readFile(report(QStringLiteral("json")))).object();
    QStringList keys = object.keys();
    QCOMPARE(keys, (QStringList{"absent", "actions", "cards", "from", "host", "made", "site",
                                "summary", "technician", "to", "version"}));
    const QJsonObject first = object.value(QStringLiteral("cards")).toArray().first().toObject();
    QCOMPARE(first.keys(),
             (QStringList{"dhcp", "firmware", "first_seen", "gateway", "ip", "last_seen", "mac",
                          "mask", "protected", "serial", "warnings"}));
    QCOMPARE(first.value(QStringLiteral("protected")), QJsonValue(true));
    const QJsonObject action = object.value(QStringLiteral("actions")).toArray().first().toObject();
    QCOMPARE(action.keys(), (QStringList{"action", "fields", "mac", "outcome", "reason", "serial",
                                         "when", "who"}));
    // The first 19 characters hold the date and time to the second; anything after them is not
    // compared.
    QCOMPARE(object.value(QStringLiteral("made")).toString().left(19), DATE);
}

void tst_report::hostileTextsStayText_data() {
    QTest::addColumn<QString>("serial");
    // Control characters and the right-to-left override are expected to show as visible [U+XXXX]
    // text.
    QTest::addColumn<QString>("inHtml"); // what the HTML shows
    QTest::newRow("markup") << QStringLiteral("<b>x</b><script>alert(1)</script>")
                            << QStringLiteral("&lt;b&gt;x&lt;/b&gt;&lt;script&gt;alert(1)&lt;/"
                                              "script&gt;");
    QTest::newRow("entity") << QStringLiteral("a&amp;b") << QStringLiteral("a&amp;amp;b");
    QTest::newRow("control") << QStringLiteral("ab\x01\x07\ncd")
                             << QStringLiteral("ab[U+0001][U+0007][U+000A]cd");
    QTest::newRow("right-to-left")
        << QString::fromUtf8("abc\u202Edef") << QStringLiteral("abc[U+202E]def");
    QTest::newRow("formula") << QStringLiteral("=HYPERLINK(\"x\")")
                             << QStringLiteral("=HYPERLINK(&quot;x&quot;)");
}

// A report holding a single card with only a serial, written to HTML and PDF directly without the
// CLI.
void tst_report::hostileTextsStayText() {
    QFETCH(QString, serial);
    QFETCH(QString, inHtml);
    HandoverReport report;
    ReportCard card;
    card.serial = serial;
    report.cards << card;
    const QString html = QString::fromUtf8(ReportHtml::write(report));
    QVERIFY2(html.contains(inHtml), qPrintable(html));
    // The raw serial must not survive anywhere. For the formula row, its quotes must have become
    // &quot;.
    QVERIFY(!html.contains(serial));
    // The PDF's text holds it as text.
    const QString pdf = m_dir.filePath(QStringLiteral("hostile%1.pdf").arg(++m_outputs));
    QFile file(pdf);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(ReportPdf::write(report));
    file.close();
    const QString text = squeezed(pdfPages(pdf).join(QString()));
    // Turns the HTML form back into visible characters. &amp; goes last: "a&amp;amp;b" becomes
    // "a&amp;b", the serial itself, and not "a&b".
    QString shown = inHtml;
    shown.replace(QStringLiteral("&lt;"), QStringLiteral("<"))
        .replace(QStringLiteral("&gt;"), QStringLiteral(">"))
        .replace(QStringLiteral("&quot;"), QStringLiteral("\""))
        .replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    QVERIFY2(text.contains(squeezed(shown)), qPrintable(text));
}

void tst_report::hostileTextsStayOnThePage() {
    // A 32-byte serial with no spaces, and long words in every cell: every word of the
    // PDF lies within the page.
    HandoverReport report;
    // withPlan adds the plan columns, which makes the table its widest.
    report.withPlan = true;
    for (int i = 0; i < 40; ++i) {
        ReportCard card;
        // Twenty-four X's and an eight-digit index give 32 characters with no break; card 39 ends
        // in "00000039".
        card.serial =
            QStringLiteral("X").repeated(24) + QStringLiteral("%1").arg(i, 8, 10, QLatin1Char('0'));
        card.mac = QStringLiteral("M").repeated(40);
        card.firmware = QStringLiteral("F").repeated(32);
        card.warnings << QStringLiteral("address-conflict");
        card.conflicts << QStringLiteral("W").repeated(60);
        card.plan = QStringLiteral("differs");
        card.planFields = QStringLiteral("ip,mask,gateway,dhcp,protected,user,password");
        report.cards << card;
    }
    const QString pdf = m_dir.filePath(QStringLiteral("wide.pdf"));
    QFile file(pdf);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(ReportPdf::write(report));
    file.close();
    // -bbox lists each word with its box in points.
    const QString boxes = QString::fromUtf8(
        run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")}));
    const QRegularExpression word(QStringLiteral("xMin=\"([0-9.]+)\" yMin=\"[0-9.]+\" "
                                                 "xMax=\"([0-9.]+)\""));
    int words = 0;
    for (auto match = word.globalMatch(boxes); match.hasNext();) {
        const QRegularExpressionMatch found = match.next();
        ++words;
        // 595.3 allows for the A4 width of about 595 points plus rounding.
        QVERIFY2(found.captured(1).toDouble() >= 0 && found.captured(2).toDouble() <= 595.3,
                 qPrintable(found.captured(0)));
    }
    // Demands over 100 words, so a pattern that matched nothing cannot pass.
    QVERIFY(words > 100);
    // The last card's serial must appear whole, even though no space allows it to wrap.
    QVERIFY(squeezed(pdfPages(pdf).join(QString()))
                .contains(QStringLiteral("X").repeated(24) + QStringLiteral("00000039")));
}

void tst_report::csvGuardsFormulas() {
    HandoverReport report;
    // Each serial starts with a character a spreadsheet may take as a formula: =, +, -, @ or a
    // tab.
    for (const char *serial : {"=1+1", "+cmd", "-2", "@SUM(A1)", "\tx"}) {
        ReportCard card;
        card.serial = QString::fromLatin1(serial);
        report.cards << card;
    }
    const QByteArray csv = ReportCsv::write(report);
    // The CSV starts with the UTF-8 byte order mark, which mid(3) strips before splitting.
    QVERIFY(csv.startsWith("\xEF\xBB\xBF"));
    // Rows end in CRLF. The header is the writer's own column list joined by semicolons.
    const QStringList lines = QString::fromUtf8(csv.mid(3)).split(QStringLiteral("\r\n"));
    QCOMPARE(lines.first(), ReportCsv::columns().join(QLatin1Char(';')));
    // Each card row starts with "card", then a semicolon and an apostrophe before the serial.
    for (int i = 1; i <= report.cards.size(); ++i)
        QVERIFY2(lines[i].startsWith(QStringLiteral("card;'")), qPrintable(lines[i]));
}

void tst_report::noFormatHoldsThePassword_data() {
    QTest::addColumn<QString>("format");
    for (const char *format : {"pdf", "html", "csv", "json"})
        QTest::newRow(format) << QString::fromLatin1(format);
}

void tst_report::noFormatHoldsThePassword() {
    QFETCH(QString, format);
    const QString output = report(format);
    QVERIFY(!output.isEmpty());
    const QByteArray bytes = readFile(output);
    QVERIFY(!bytes.isEmpty());
    // Base64 is checked as well as the plain text.
    QVERIFY(!bytes.contains(PASSWORD.toUtf8()));
    QVERIFY(!bytes.contains(PASSWORD.toUtf8().toBase64()));
    // The PDF's extracted text is also searched, since its streams may be compressed and the bytes
    // alone would not show it.
    if (format == QLatin1String("pdf"))
        QVERIFY(!squeezed(pdfPages(output).join(QString())).contains(PASSWORD));
}

void tst_report::sameRecordSameBytes_data() {
    QTest::addColumn<QString>("format");
    for (const char *format : {"html", "csv", "json", "pdf"})
        QTest::newRow(format) << QString::fromLatin1(format);
}

void tst_report::sameRecordSameBytes() {
    QFETCH(QString, format);
    const QByteArray first = readFile(report(format));
    // Waiting 1.1 s crosses a second boundary, so a report that took its date from the clock, even
    // to the second, would differ.
    QTest::qWait(1100); // another second of the clock: only --date may name the date made
    const QByteArray second = readFile(report(format));
    QVERIFY(!first.isEmpty());
    QVERIFY(first == second);
}

void tst_report::planVerdicts() {
    // A: as planned; B: planned on another address; D: a row that changes nothing; C:
    // not in the plan. A, B and C are protected: the record knows no user nor password.
    const QString plan = m_dir.filePath(QStringLiteral("plan.csv"));
    QFile file(plan);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // DELTA's row names the card but plans nothing. GAMA has no row.
    file.write("serial;ip;mask;gateway\n"
               "SN-ALFA-001;10.0.0.10;255.255.255.0;10.0.0.1\n"
               "SN-BETA-002;10.0.0.21;255.255.255.0;10.0.0.1\n"
               "SN-DELTA-004;;;\n");
    file.close();
    const QJsonArray cards =
        QJsonDocument::fromJson(readFile(report(QStringLiteral("json"), {"--plan", plan})))
            .object()
            .value(QStringLiteral("cards"))
            .toArray();
    // Maps each serial to plan and plan_differs joined by a space. An empty plan_differs leaves a
    // trailing space, as in "as-planned ".
    QHash<QString, QString> verdicts;
    for (const QJsonValue &card : cards)
        verdicts.insert(card[QStringLiteral("serial")].toString(),
                        card[QStringLiteral("plan")].toString() + QLatin1Char(' ') +
                            card[QStringLiteral("plan_differs")].toString());
    QCOMPARE(verdicts.value(QStringLiteral("SN-ALFA-001")), QStringLiteral("as-planned "));
    QCOMPARE(verdicts.value(QStringLiteral("SN-BETA-002")), QStringLiteral("differs ip"));
    QCOMPARE(verdicts.value(QStringLiteral("SN-DELTA-004")), QStringLiteral("as-planned "));
    QCOMPARE(verdicts.value(QStringLiteral("SN-GAMA-003")), QStringLiteral("unexpected "));
    const QString pdf = report(QStringLiteral("pdf"), {"--plan", plan});
    const QString text = squeezed(pdfPages(pdf).join(QString()));
    // The PDF states the same verdicts in words.
    for (const char *words : {"as planned", "differs: ip", "not in the plan"})
        QVERIFY2(text.contains(squeezed(QString::fromLatin1(words))), words);
}

// The CSV on standard output must match, byte for byte, the CSV report() writes with -o.
void tst_report::standardOutput() {
    // Without -o the report goes to standard output, the same bytes as in a file.
    const QStringList arguments{QStringLiteral("report"),
                                QStringLiteral("--record"),
                                m_record,
                                QStringLiteral("--site"),
                                SITE,
                                QStringLiteral("--date"),
                                DATE,
                                QStringLiteral("--technician"),
                                QStringLiteral("Ana Souza"),
                                QStringLiteral("--format"),
                                QStringLiteral("csv")};
    int status = -1;
    const QByteArray out = run(m_cli, arguments, &status);
    QCOMPARE(status, 0);
    QCOMPARE(out, readFile(report(QStringLiteral("csv"))));
}

void tst_report::badUsage_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("said");
    // Written here so that it exists before badUsage runs: 4096 bytes of 'x', which are not an
    // SQLite file.
    const QString bad = m_dir.filePath(QStringLiteral("not-a-record.sqlite"));
    QFile file(bad);
    if (file.open(QIODevice::WriteOnly))
        file.write(QByteArray(4096, 'x'));
    // Each row's arguments follow a valid --record and --site. `said` is what standard error must
    // contain.
    QTest::newRow("unknown site") << QStringList{"--site", "Obra Sul"}
                                  << QStringLiteral("it knows: Obra Norte");
    QTest::newRow("bad format") << QStringList{"--format", "docx"} << QStringLiteral("docx");
    QTest::newRow("bad since") << QStringList{"--since", "yesterday"}
                               << QStringLiteral("yesterday");
    QTest::newRow("bad date") << QStringList{"--date", "today"} << QStringLiteral("today");
    QTest::newRow("no plan") << QStringList{"--plan", m_dir.filePath("none.csv")}
                             << QStringLiteral("none.csv");
    QTest::newRow("no record") << QStringList{"--record", m_dir.filePath("none.sqlite")}
                               << QStringLiteral("none.sqlite");
    QTest::newRow("not a record") << QStringList{"--record", bad} << bad;
    // A stray positional argument. `said` is empty, and any message contains the empty string, so
    // only the status and the empty output are tested.
    QTest::newRow("an argument") << QStringList{"extra"} << QString();
}

void tst_report::badUsage() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, said);
    int status = -1;
    QByteArray errors;
    const QByteArray out = run(m_cli,
                               QStringList{QStringLiteral("report"), QStringLiteral("--record"),
                                           m_record, QStringLiteral("--site"), SITE}
                                   << arguments,
                               &status, &errors);
    // Every usage error must give exit status 2 and write nothing to standard output.
    QCOMPARE(status, 2);
    QVERIFY(out.isEmpty());
    QVERIFY2(QString::fromUtf8(errors).contains(said), errors.constData());
    // A missing record must not be created just by being named.
    QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("none.sqlite"))));
}

void tst_report::headerOnEveryPage() {
    // 4096 cards: the cards' table header on every page the table crosses.
    HandoverReport report;
    report.header.site = SITE;
    for (int i = 0; i < 4096; ++i) {
        ReportCard card;
        // For example, i = 300 gives SN-000300, MAC 00:1A:2B:00:01:2c and IP 10.1.1.44.
        card.serial = QStringLiteral("SN-%1").arg(i, 6, 10, QLatin1Char('0'));
        card.mac = QStringLiteral("00:1A:2B:00:%1:%2")
                       .arg(i / 256, 2, 16, QLatin1Char('0'))
                       .arg(i % 256, 2, 16, QLatin1Char('0'));
        card.ip = QStringLiteral("10.1.%1.%2").arg(i / 256).arg(i % 256);
        report.cards << card;
    }
    const QString pdf = m_dir.filePath(QStringLiteral("big.pdf"));
    QFile file(pdf);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(ReportPdf::write(report));
    file.close();
    const QStringList pages = pdfPages(pdf);
    QVERIFY(pages.size() > 20);
    int withCards = 0;
    for (int i = 0; i < pages.size(); ++i) {
        const QString &page = pages[i];
        // Every page, whether or not it holds cards, needs its own "page i of n" footer.
        QVERIFY2(page.contains(QStringLiteral("page %1 of %2").arg(i + 1).arg(pages.size())),
                 qPrintable(page.right(200)));
        // "SN-0" matches every serial, because i stays below 4096 and each serial starts with
        // zeros.
        if (!page.contains(QStringLiteral("SN-0")))
            continue;
        ++withCards;
        // "First seen" and "Gateway" are column headings, so their presence shows the table header
        // was repeated on that page.
        QVERIFY2(page.contains(QStringLiteral("First seen")) &&
                     page.contains(QStringLiteral("Gateway")),
                 qPrintable(page.left(400)));
    }
    QVERIFY(withCards > 20);
    // The last serial, SN-004095, must be in the PDF, so no card was lost at the end.
    QVERIFY(squeezed(pages.join(QString())).contains(QStringLiteral("SN-004095")));
}

QTEST_MAIN(tst_report)
#include "tst_report.moc"
