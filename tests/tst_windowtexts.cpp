// The words of the window's own texts: a count agrees with its word (one card, two
// cards), and every English text of the window that begins with a letter begins with a
// capital (a text that goes inside another sentence excepted).

#include "cardtexthtml.h"
#include "cardtexts.h"
#include "uilanguage.h"

#include <QtTest>

#include <QFile>
#include <QXmlStreamReader>

namespace {

// One entry of the window's translation file: the context it was read under, its source text and
// its translation as read.
struct Message {
    QString context;
    QString source;
    QString translation;
};

// Reads the Qt Linguist file named by UPS_WINDOW_TS with a streaming XML reader. A context's name
// element sets the context for the sources after it. A source starts a fresh entry with an empty
// translation, and the translation that follows completes it and appends it, so a source without a
// translation element is never listed. An unreadable file gives an empty list, and so does any XML
// error, after a warning. An empty list makes the data function's check fail instead of testing
// part of a file.
QList<Message> windowMessages() {
    QList<Message> messages;
    QFile file(QStringLiteral(UPS_WINDOW_TS));
    if (!file.open(QIODevice::ReadOnly))
        return messages;
    QXmlStreamReader xml(&file);
    QString context;
    Message message;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        // The reader takes each start element as it comes and does not track nesting, so a name
        // element sets the context wherever it appears.
        if (xml.name() == QLatin1String("name"))
            context = xml.readElementText();
        else if (xml.name() == QLatin1String("source"))
            message = Message{context, xml.readElementText(), QString()};
        else if (xml.name() == QLatin1String("translation")) {
            // A count's forms are elements of their own: each is checked at its start.
            message.translation = xml.readElementText(QXmlStreamReader::IncludeChildElements);
            messages << message;
        }
    }
    if (xml.hasError())
        qWarning("%s: %s", UPS_WINDOW_TS, qPrintable(xml.errorString()));
    return xml.hasError() ? QList<Message>() : messages;
}

// The first character a reader sees, past blanks and markup (a rich text's head, its
// tags); null for none.
QChar firstShown(const QString &text) {
    // The walk starts at the body when there is one, because a head's style text sits outside any
    // tag. For "<html><head><style>p{}</style></head><body><p>Hello" a walk from the start would
    // return 'p'; from the body it returns 'H'. Without a body, indexOf gives -1 and std::max
    // starts the walk at 0.
    const int body = text.indexOf(QLatin1String("<body"));
    bool inTag = false;
    for (const QChar c : text.mid(std::max(0, body))) {
        if (c == QLatin1Char('<'))
            inTag = true;
        else if (c == QLatin1Char('>'))
            inTag = false;
        else if (!inTag && !c.isSpace())
            return c;
    }
    // Empty text, blanks only or tags only give a null character. That is not a letter, so the
    // capital check passes such texts.
    return QChar();
}

} // namespace

class tst_windowtexts : public QObject {
    Q_OBJECT

private slots:
    void foundCount_data();
    void foundCount();
    void planCounts_data();
    void planCounts();
    void settingNames_data();
    void settingNames();
    void englishBeginsWithCapital_data();
    void englishBeginsWithCapital();
};

void tst_windowtexts::foundCount_data() {
    QTest::addColumn<int>("listed");
    QTest::addColumn<QString>("portuguese"); // the window's own words, whatever the count
    QTest::addColumn<QString>("english");

    QTest::newRow("one") << 1 << "1 nobreak(s) localizado(s) na rede"
                         << "1 UPS unit found on the network";
    QTest::newRow("two") << 2 << "2 nobreak(s) localizado(s) na rede"
                         << "2 UPS units found on the network";
    QTest::newRow("twenty-one") << 21 << "21 nobreak(s) localizado(s) na rede"
                                << "21 UPS units found on the network";
}

void tst_windowtexts::foundCount() {
    QFETCH(int, listed);
    QFETCH(QString, portuguese);
    QFETCH(QString, english);

    // The Portuguese text is checked first because it is what the calls give with no translator
    // installed. Once the English one is installed below, every later call in this function gives
    // English.
    QCOMPARE(CardTextHtml::foundCount(listed), portuguese);
    const UiLanguage::Installed language =
        UiLanguage::install(UiLanguage::Program::Window, QLocale(QLocale::English));
    // An empty file list makes a missing English translation fail here, not as a text mismatch.
    QVERIFY(!language.files().isEmpty());
    QCOMPARE(CardTextHtml::foundCount(listed), english);
}

void tst_windowtexts::planCounts_data() {
    QTest::addColumn<int>("asPlanned");
    QTest::addColumn<int>("differing");
    QTest::addColumn<int>("missing"); // named M1, M2, ...
    QTest::addColumn<int>("unexpected");
    QTest::addColumn<QString>("portuguese");
    QTest::addColumn<QString>("english");

    QTest::newRow("none") << 0 << 0 << 0 << 0
                          << "Planejamento site.csv: 0 conformes, 0 diferem, 0 ausentes, "
                             "0 fora do planejamento"
                          << "Site plan site.csv: 0 as planned, 0 differ, 0 missing, "
                             "0 not in the plan";
    QTest::newRow("one of each") << 1 << 1 << 1 << 1
                                 << "Planejamento site.csv: 1 conforme, 1 difere, 1 ausente "
                                    "(M1), 1 fora do planejamento"
                                 << "Site plan site.csv: 1 as planned, 1 differs, 1 missing "
                                    "(M1), 1 not in the plan";
    QTest::newRow("two of each") << 2 << 2 << 2 << 2
                                 << "Planejamento site.csv: 2 conformes, 2 diferem, 2 ausentes "
                                    "(M1, M2), 2 fora do planejamento"
                                 << "Site plan site.csv: 2 as planned, 2 differ, 2 missing "
                                    "(M1, M2), 2 not in the plan";
    QTest::newRow("one differs among many")
        << 11 << 1 << 0 << 21
        << "Planejamento site.csv: 11 conformes, 1 difere, 0 ausentes, 21 fora do planejamento"
        << "Site plan site.csv: 11 as planned, 1 differs, 0 missing, 21 not in the plan";
    QTest::newRow("one as planned, none else")
        << 1 << 0 << 0 << 0
        << "Planejamento site.csv: 1 conforme, 0 diferem, 0 ausentes, 0 fora do planejamento"
        << "Site plan site.csv: 1 as planned, 0 differ, 0 missing, 0 not in the plan";
}

void tst_windowtexts::planCounts() {
    QFETCH(int, asPlanned);
    QFETCH(int, differing);
    QFETCH(int, missing);
    QFETCH(int, unexpected);
    QFETCH(QString, portuguese);
    QFETCH(QString, english);

    // The comparison gets `asPlanned` results with serials A1, A2 and so on, then D, M and U ones.
    // "two of each" therefore makes eight results, and the missing ones appear as "(M1, M2)".
    PlanComparison comparison;
    const auto add = [&comparison](PlanResult::Kind kind, int count, const QString &prefix) {
        for (int i = 1; i <= count; ++i) {
            PlanResult result;
            result.kind = kind;
            result.serial = prefix + QString::number(i);
            comparison.results << result;
        }
    };
    add(PlanResult::AsPlanned, asPlanned, QStringLiteral("A"));
    add(PlanResult::Differs, differing, QStringLiteral("D"));
    add(PlanResult::Missing, missing, QStringLiteral("M"));
    add(PlanResult::Unexpected, unexpected, QStringLiteral("U"));
    const QString name = QStringLiteral("site.csv");
    QCOMPARE(CardTextHtml::planCounts(comparison, name), portuguese);
    {
        const UiLanguage::Installed language =
            UiLanguage::install(UiLanguage::Program::Window, QLocale(QLocale::English));
        QVERIFY(!language.files().isEmpty());
        QCOMPARE(CardTextHtml::planCounts(comparison, name), english);
    }
}

void tst_windowtexts::settingNames_data() {
    QTest::addColumn<QStringList>("names"); // as the plan's comparison gives them
    QTest::addColumn<QString>("portuguese");
    QTest::addColumn<QString>("english");

    QTest::newRow("address and gateway") << QStringList{"ip", "gateway"} << "IP, gateway"
                                         << "IP, gateway";
    QTest::newRow("mask") << QStringList{"mask"} << QString::fromUtf8("máscara") << "mask";
    QTest::newRow("addressing and access")
        << QStringList{"dhcp", "protected", "user", "password"}
        << QString::fromUtf8("DHCP, proteção por senha, usuário, senha")
        << "DHCP, password protection, user, password";
}

void tst_windowtexts::settingNames() {
    QFETCH(QStringList, names);
    QFETCH(QString, portuguese);
    QFETCH(QString, english);

    // This test does not check that English files were found, so a missing translation shows up as
    // a mismatch of the English text.
    QCOMPARE(CardTexts::settingNames(names), portuguese);
    const UiLanguage::Installed language =
        UiLanguage::install(UiLanguage::Program::Window, QLocale(QLocale::English));
    QCOMPARE(CardTexts::settingNames(names), english);
}

void tst_windowtexts::englishBeginsWithCapital_data() {
    QTest::addColumn<QString>("translation");
    // Texts that go inside another sentence, where a capital would be wrong.
    const QStringList insideSentences{
        QString::fromUtf8("sem endereço IPv4"),
        // The names of the settings that differ from the plan: "difere (IP, máscara)".
        QString::fromUtf8("máscara"), QStringLiteral("gateway"),
        QString::fromUtf8("proteção por senha"), QString::fromUtf8("usuário"),
        QStringLiteral("senha")};
    // Each translated message of the window becomes one row, named by its context and at most the
    // first 40 characters of its source. The excepted sources and the context "main" are left out.
    const QList<Message> messages = windowMessages();
    QVERIFY2(!messages.isEmpty(), UPS_WINDOW_TS);
    for (const Message &message : messages) {
        // The match is on the Portuguese source, so a listed word is skipped in every context
        // where it occurs.
        if (insideSentences.contains(message.source))
            continue;
        // Lines on standard error follow that stream's custom, "idevuva: the variable ...".
        if (message.context == QLatin1String("main"))
            continue;
        QTest::newRow(qPrintable(message.context + QLatin1Char('/') + message.source.left(40)))
            << message.translation;
    }
}

void tst_windowtexts::englishBeginsWithCapital() {
    QFETCH(QString, translation);
    // A count or a bracket may come first ("1 missing", "(empty)"); a letter is a capital.
    const QChar first = firstShown(translation);
    // A non-letter first character, including the null one for a text with nothing shown, passes
    // without any capital check.
    QVERIFY2(!first.isLetter() || first.isUpper(), qPrintable(translation));
}

QTEST_MAIN(tst_windowtexts)
#include "tst_windowtexts.moc"
