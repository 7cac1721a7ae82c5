// The main window's ways into the other windows and out of the program: the settings
// entry with its login, the hidden service entries, the list export and the help.
// Runs on a simulated segment.

#include "cardtable.h"
#include "macrecordwindow.h"
#include "maintenancewindow.h"
#include "mainwindow.h"
#include "modalboxwatcher.h"
#include "quicklink.h"
#include "settingsdialog.h"
#include "simulatedcards.h"
#include "uilanguage.h"

#include <QtTest>

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTextCodec>
#include <QTextDocument>

namespace {

const QString OPEN_CARD = QStringLiteral("serial=OPEN-1 mac=02:5A:C3:90:00:01 ip=192.168.0.10");
const QString LOCKED_CARD = QStringLiteral("serial=LOCK-1 mac=02:5A:C3:90:00:02 ip=192.168.0.11 "
                                           "protected=1 user=admin password=S3nha delay_ms=150");

template <typename T> T *child(QWidget *window, const char *name) {
    return window->findChild<T *>(QString::fromLatin1(name));
}

// Answers the login prompt when it comes: types the two texts and presses OK, or
// presses Cancel.
class LoginAnswer : public QObject {
public:
    LoginAnswer(QString user, QString password, bool accept)
        : m_user(std::move(user)), m_password(std::move(password)), m_accept(accept) {
        connect(&m_timer, &QTimer::timeout, this, &LoginAnswer::poll);
        m_timer.start(20);
    }
    int prompts = 0;
    QString titleSeen;
    QStringList labelsSeen;

private:
    void poll() {
        auto *prompt = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (prompt == nullptr || prompt->objectName() != QLatin1String("loginPrompt"))
            return;
        ++prompts;
        titleSeen = prompt->windowTitle();
        labelsSeen.clear();
        for (QLabel *label : prompt->findChildren<QLabel *>())
            labelsSeen << label->text();
        auto *user = prompt->findChild<QLineEdit *>(QStringLiteral("loginUser"));
        auto *password = prompt->findChild<QLineEdit *>(QStringLiteral("loginPassword"));
        QTest::keyClicks(user, m_user);
        QTest::keyClicks(password, m_password);
        if (m_accept)
            prompt->accept();
        else
            prompt->reject();
    }
    QString m_user;
    QString m_password;
    bool m_accept;
    QTimer m_timer;
};

} // namespace

class tst_mainwindow_entries : public QObject {
    Q_OBJECT

private:
    // The link the windows are given, new for each test, and the interface the
    // attached cards answered on (their commands go out of it).
    std::unique_ptr<CardLink> link = quickLink();
    QString cardInterface;
    UiLanguage::Installed language;

private slots:
    void initTestCase();
    void cleanup();

    void login_data();
    void login();
    void settingsEntryWithoutSelection();
    void failedLoginLeavesOpenDialogAlone();
    void closingSettingsBringsOneSearch();

    void clickSequence_data();
    void clickSequence();
    void shortcuts_data();
    void shortcuts();
    void shortcutsNeedActiveMainWindow();

    void exportTwoCards_data();
    void exportTwoCards();
    void exportQuotesFields_data();
    void exportQuotesFields();
    void exportReplacesLongerFile();
    void exportCancelledWritesNothing();
    void exportToFullDiskKeepsOldFile();

    void helpText();

private:
    std::unique_ptr<MainWindow> openWindow(const QStringList &cards);
    std::unique_ptr<SimulatedCards> m_sim;
    QTemporaryDir m_dir;
};

void tst_mainwindow_entries::initTestCase() {
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    // The texts in the program's own language for this machine's C locale.
    language = UiLanguage::install(UiLanguage::Program::Window, QLocale::c());
    QVERIFY2(SimulatedCards::segmentAvailable(), "run through tools/segment.sh");
    QVERIFY(m_dir.isValid());
}

void tst_mainwindow_entries::cleanup() {
    m_sim.reset();
    link = quickLink();
    cardInterface.clear();
}

// A shown, active main window whose first search listed `cards` (row 0 selected).
std::unique_ptr<MainWindow> tst_mainwindow_entries::openWindow(const QStringList &cards) {
    if (!cards.isEmpty()) {
        m_sim = std::make_unique<SimulatedCards>(cards);
        if (!m_sim->isReady())
            qWarning("%s", qPrintable(m_sim->error()));
    } else {
        // No card wanted: no interface either, so that the first search ends at once.
        link = std::make_unique<CardLink>(QString(), CardLink::SearchScope::nowhere());
    }
    auto window = std::make_unique<MainWindow>(*link);
    QSignalSpy searched(window.get(), &MainWindow::searchFinished);
    window->show();
    QApplication::setActiveWindow(window.get());
    if (!searched.wait(8000))
        qWarning("the first search did not come");
    return window;
}

void tst_mainwindow_entries::login_data() {
    QTest::addColumn<QString>("card");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("accept");
    QTest::addColumn<bool>("opens");
    QTest::addColumn<QString>("message");

    const QString wrong = QString::fromUtf8("Usuário ou senha inválidos");
    QTest::newRow("unprotected: no prompt") << OPEN_CARD << ""
                                            << "" << true << true << "";
    QTest::newRow("right pair") << LOCKED_CARD << "admin"
                                << "S3nha" << true << true << "";
    QTest::newRow("wrong password") << LOCKED_CARD << "admin"
                                    << "s3nha" << true << false << wrong;
    QTest::newRow("wrong user") << LOCKED_CARD << "root"
                                << "S3nha" << true << false << wrong;
    QTest::newRow("case matters") << LOCKED_CARD << "Admin"
                                  << "S3nha" << true << false << wrong;
    QTest::newRow("blanks matter") << LOCKED_CARD << "admin "
                                   << "S3nha" << true << false << wrong;
    QTest::newRow("cancelled: no message") << LOCKED_CARD << "admin"
                                           << "S3nha" << false << false << "";
    QTest::newRow("stored user longer than 12 never matches")
        << QStringLiteral(
               "serial=LONG mac=02:5A:C3:90:00:03 protected=1 user=administrador1 password=x")
        << "administrador1"
        << "x" << true << false << wrong;
    QTest::newRow("both stored texts empty")
        << QStringLiteral("serial=EMPTY mac=02:5A:C3:90:00:04 protected=1") << ""
        << "" << true << true << "";
}

void tst_mainwindow_entries::login() {
    QFETCH(QString, card);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(bool, accept);
    QFETCH(bool, opens);
    QFETCH(QString, message);

    auto window = openWindow({card});
    QCOMPARE(cardTable(window.get()).rowCount(), 1);
    ModalBoxWatcher boxes;
    LoginAnswer answer(user, password, accept);
    // The prompt and the dialog name the card of the selected row.
    const CardTable table = cardTable(window.get());
    const QString cardLine =
        QStringLiteral("Placa %1 · %2 · %3")
            .arg(table.item(0, 0).text(), table.item(0, 1).text(), table.item(0, 2).text());
    QTest::mouseClick(child<QPushButton>(window.get(), "settingsButton"), Qt::LeftButton);

    QCOMPARE(answer.prompts, card.contains(QLatin1String("protected=1")) ? 1 : 0);
    if (answer.prompts > 0) {
        QVERIFY(answer.titleSeen.isEmpty());
        QVERIFY(answer.labelsSeen.contains(QStringLiteral("Digite a senha")));
        QVERIFY2(answer.labelsSeen.contains(cardLine), qPrintable(answer.labelsSeen.join('|')));
    }
    if (opens) {
        // The line in the dialog, or the whole of it in its tooltip where it is shortened
        // to fit (the default font of the tests is larger than the program's).
        const QLabel *label = child<QLabel>(window->settingsWindow(), "cardLabel");
        QTextDocument tooltip;
        tooltip.setHtml(label->toolTip());
        QCOMPARE(label->toolTip().isEmpty() ? label->text() : tooltip.toPlainText(), cardLine);
        QVERIFY(label->text().startsWith(QStringLiteral("Placa ") + table.item(0, 0).text()));
    }
    QCOMPARE(window->settingsWindow()->isVisible(), opens);
    QCOMPARE(boxes.boxes().size(), message.isEmpty() ? 0 : 1);
    if (!message.isEmpty()) {
        QCOMPARE(boxes.boxes()[0].text, QStringLiteral("VARNEL SNMP Utility"));
        QCOMPARE(boxes.boxes()[0].informativeText, message);
    }
    // The periodic search pauses only while the dialog is open.
    QCOMPARE(window->isPeriodicSearchEnabled(), !opens);
    if (opens) {
        QVERIFY(window->settingsWindow()->isRefreshPending());
        QVERIFY(window->settingsWindow()->attachedCard() != nullptr);
        QCOMPARE(window->settingsWindow()->attachedCard()->macText(),
                 cardTable(window.get()).item(0, 1).text());
        window->settingsWindow()->close();
    }
}

void tst_mainwindow_entries::settingsEntryWithoutSelection() {
    auto window = openWindow({});
    ModalBoxWatcher boxes;
    QVERIFY(QMetaObject::invokeMethod(window.get(), "openSettingsDialog"));
    QCOMPARE(boxes.boxes().size(), 1);
    QCOMPARE(boxes.boxes()[0].informativeText, QString::fromUtf8("Selecione um item válido"));
    QVERIFY(!window->settingsWindow()->isVisible());
    QVERIFY(window->isPeriodicSearchEnabled());
}

void tst_mainwindow_entries::failedLoginLeavesOpenDialogAlone() {
    auto window = openWindow({OPEN_CARD, LOCKED_CARD});
    CardTable table = cardTable(window.get());
    QCOMPARE(table.item(1, 0).text(), QStringLiteral("OPEN-1"));
    table->selectRow(1);
    QTest::mouseClick(child<QPushButton>(window.get(), "settingsButton"), Qt::LeftButton);
    QVERIFY(window->settingsWindow()->isVisible());

    // With the dialog open for the first card, a failed login to the protected one
    // must not hand that card to the dialog.
    table->selectRow(0);
    ModalBoxWatcher boxes;
    LoginAnswer answer(QStringLiteral("admin"), QStringLiteral("wrong"), true);
    QTest::mouseClick(child<QPushButton>(window.get(), "settingsButton"), Qt::LeftButton);
    QCOMPARE(boxes.boxes().size(), 1);
    QCOMPARE(window->settingsWindow()->attachedCard()->serialNumber(), QStringLiteral("OPEN-1"));
    window->settingsWindow()->close();
}

void tst_mainwindow_entries::closingSettingsBringsOneSearch() {
    auto window = openWindow({OPEN_CARD});
    QSignalSpy searched(window.get(), &MainWindow::searchFinished);
    for (int opening = 0; opening < 2; ++opening) {
        QTest::mouseClick(child<QPushButton>(window.get(), "settingsButton"), Qt::LeftButton);
        QVERIFY(window->settingsWindow()->isVisible());
        QVERIFY(!window->isPeriodicSearchEnabled());
        QVERIFY(window->settingsWindow()->close());
        QVERIFY(window->isPeriodicSearchEnabled());
        QVERIFY(!window->settingsWindow()->isRefreshPending());
        // Three seconds later (not one), one search.
        QTest::qWait(2500);
        QCOMPARE(searched.count(), opening);
        QVERIFY(searched.wait(4000));
        QTest::qWait(500);
        QCOMPARE(searched.count(), opening + 1);
    }
}

void tst_mainwindow_entries::clickSequence_data() {
    QTest::addColumn<QStringList>("clicks");
    QTest::addColumn<bool>("opens");

    QTest::newRow("in order") << QStringList{"bottomRight", "bottomLeft", "topRight", "topLeft"}
                              << true;
    QTest::newRow("first twice, then the rest")
        << QStringList{"bottomRight", "bottomRight", "bottomLeft", "topRight", "topLeft"} << true;
    QTest::newRow("second again resets")
        << QStringList{"bottomRight", "bottomLeft", "topRight", "bottomLeft", "topLeft"} << false;
    QTest::newRow("wrong start") << QStringList{"bottomLeft", "topRight", "topLeft"} << false;
    QTest::newRow("restart after a wrong click")
        << QStringList{"bottomRight", "topLeft", "bottomRight", "bottomLeft", "topRight", "topLeft"}
        << true;
    QTest::newRow("fourth alone after opening")
        << QStringList{"bottomRight", "bottomLeft", "topRight", "topLeft", "CLOSE", "topLeft"}
        << false;
}

void tst_mainwindow_entries::clickSequence() {
    QFETCH(QStringList, clicks);
    QFETCH(bool, opens);

    auto window = openWindow({});
    for (const QString &click : clicks) {
        if (click == QLatin1String("CLOSE")) {
            window->maintenanceWindow()->close();
            continue;
        }
        const QByteArray name = click.toLatin1() + "CornerButton";
        QTest::mouseClick(child<QPushButton>(window.get(), name.constData()), Qt::LeftButton);
    }
    QCOMPARE(window->maintenanceWindow()->isVisible(), opens);
    QCOMPARE(window->isPeriodicSearchEnabled(), !opens);
    window->maintenanceWindow()->close();
}

void tst_mainwindow_entries::shortcuts_data() {
    QTest::addColumn<QString>("which");
    QTest::addColumn<bool>("withCard");
    QTest::addColumn<bool>("opens");

    QTest::newRow("maintenance, card selected") << "maintenance" << true << true;
    QTest::newRow("maintenance, no selection: opens without a card")
        << "maintenance" << false << true;
    QTest::newRow("MAC recording, card selected") << "mac" << true << true;
    QTest::newRow("MAC recording, no selection: nothing") << "mac" << false << false;
}

void tst_mainwindow_entries::shortcuts() {
    QFETCH(QString, which);
    QFETCH(bool, withCard);
    QFETCH(bool, opens);

    auto window = openWindow(withCard ? QStringList{OPEN_CARD} : QStringList{});
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    QSignalSpy searched(window.get(), &MainWindow::searchFinished);
    const bool maintenance = which == QLatin1String("maintenance");
    for (Qt::Key key : maintenance ? QList<Qt::Key>{Qt::Key_A, Qt::Key_M, Qt::Key_I}
                                   : QList<Qt::Key>{Qt::Key_F, Qt::Key_D, Qt::Key_R})
        QTest::keyClick(window.get(), key, Qt::ControlModifier);
    QDialog *service = maintenance ? static_cast<QDialog *>(window->maintenanceWindow())
                                   : static_cast<QDialog *>(window->macRecordingWindow());
    QCOMPARE(service->isVisible(), opens);
    QCOMPARE(window->isPeriodicSearchEnabled(), !opens);
    if (opens) {
        // Closing it lets the periodic search run again; nothing changed, so no search.
        service->close();
        QVERIFY(window->isPeriodicSearchEnabled());
        QTest::qWait(3500);
        QCOMPARE(searched.count(), 0);
    }
}

void tst_mainwindow_entries::shortcutsNeedActiveMainWindow() {
    auto window = openWindow({OPEN_CARD});
    // The settings dialog is a window of its own: with it active, the sequences do nothing.
    QTest::mouseClick(child<QPushButton>(window.get(), "settingsButton"), Qt::LeftButton);
    SettingsDialog *settings = window->settingsWindow();
    QApplication::setActiveWindow(settings);
    QVERIFY(QTest::qWaitForWindowActive(settings));
    for (Qt::Key key : {Qt::Key_A, Qt::Key_M, Qt::Key_I, Qt::Key_F, Qt::Key_D, Qt::Key_R})
        QTest::keyClick(settings, key, Qt::ControlModifier);
    QVERIFY(!window->maintenanceWindow()->isVisible());
    QVERIFY(!window->macRecordingWindow()->isVisible());
    settings->close();
}

namespace {

QByteArray readAll(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// The exported header: "Número de série" in UTF-8, whatever the locale.
const QByteArray CSV_HEADER("IP;N\xC3\xBAmero de s\xC3\xA9rie;MAC ADDRESS\n");

// The system locale's encoding, for as long as it lives.
class LocaleEncoding {
public:
    explicit LocaleEncoding(const QByteArray &name) : m_before(QTextCodec::codecForLocale()) {
        QTextCodec::setCodecForLocale(QTextCodec::codecForName(name));
    }
    ~LocaleEncoding() { QTextCodec::setCodecForLocale(m_before); }
    LocaleEncoding(const LocaleEncoding &) = delete;
    LocaleEncoding &operator=(const LocaleEncoding &) = delete;

private:
    QTextCodec *m_before;
};

} // namespace

void tst_mainwindow_entries::exportTwoCards_data() {
    QTest::addColumn<QByteArray>("locale");
    QTest::newRow("UTF-8 locale") << QByteArray("UTF-8");
    QTest::newRow("Latin-1 locale") << QByteArray("ISO-8859-1");
    QTest::newRow("Latin-9 locale") << QByteArray("ISO-8859-15");
}

void tst_mainwindow_entries::exportTwoCards() {
    QFETCH(QByteArray, locale);
    const LocaleEncoding encoding(locale);
    QCOMPARE(QTextCodec::codecForLocale()->name(), locale);
    auto window =
        openWindow({QStringLiteral("serial=S1 mac=00:11:22:33:44:55 ip=10.0.0.5"),
                    QStringLiteral("serial=S2 mac=00:11:22:33:44:66 ip=10.0.0.6 delay_ms=200")});
    const QString path = m_dir.filePath(QStringLiteral("two.csv"));
    window->setSaveFileChooser([&](QWidget *) { return path; });
    QVERIFY(child<QPushButton>(window.get(), "exportButton")->isEnabled());
    QTest::mouseClick(child<QPushButton>(window.get(), "exportButton"), Qt::LeftButton);
    // List order (order of arrival), not the table's.
    QCOMPARE(readAll(path), CSV_HEADER + "10.0.0.5;S1;00:11:22:33:44:55\n"
                                         "10.0.0.6;S2;00:11:22:33:44:66\n");
}

void tst_mainwindow_entries::exportQuotesFields_data() {
    QTest::addColumn<QString>("serial"); // as the card line gives it
    QTest::addColumn<QByteArray>("written");

    QTest::newRow("plain") << "PLAIN-7" << QByteArray("PLAIN-7");
    QTest::newRow("separator") << "\"A;B\"" << QByteArray("\"A;B\"");
    QTest::newRow("quote") << "\"say \\\"hi\\\"\"" << QByteArray("\"say \"\"hi\"\"\"");
    QTest::newRow("line feed") << "\"two\\nlines\"" << QByteArray("\"two\nlines\"");
    QTest::newRow("accented, in UTF-8")
        << QString::fromUtf8("Série-ç") << QByteArray("S\xC3\xA9rie-\xC3\xA7");
}

void tst_mainwindow_entries::exportQuotesFields() {
    QFETCH(QString, serial);
    QFETCH(QByteArray, written);

    auto window =
        openWindow({QStringLiteral("serial=%1 mac=00:11:22:33:44:55 ip=10.0.0.5").arg(serial)});
    const QString path = m_dir.filePath(QStringLiteral("quoted.csv"));
    window->setSaveFileChooser([&](QWidget *) { return path; });
    QTest::mouseClick(child<QPushButton>(window.get(), "exportButton"), Qt::LeftButton);
    QCOMPARE(readAll(path), CSV_HEADER + "10.0.0.5;" + written + ";00:11:22:33:44:55\n");
}

void tst_mainwindow_entries::exportReplacesLongerFile() {
    const QString path = m_dir.filePath(QStringLiteral("longer.csv"));
    QFile old(path);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write(QByteArray(10000, 'x'));
    old.close();
    auto window = openWindow({OPEN_CARD});
    window->setSaveFileChooser([&](QWidget *) { return path; });
    QTest::mouseClick(child<QPushButton>(window.get(), "exportButton"), Qt::LeftButton);
    QCOMPARE(readAll(path), CSV_HEADER + "192.168.0.10;OPEN-1;02:5A:C3:90:00:01\n");
}

void tst_mainwindow_entries::exportCancelledWritesNothing() {
    auto window = openWindow({OPEN_CARD});
    ModalBoxWatcher boxes;
    const QStringList before = QDir(m_dir.path()).entryList(QDir::Files);
    window->setSaveFileChooser([](QWidget *) { return QString(); });
    QTest::mouseClick(child<QPushButton>(window.get(), "exportButton"), Qt::LeftButton);
    QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files), before);
    QCOMPARE(boxes.boxes().size(), 0);
}

// A disk that fills up while the list is written: the message, and the previous file
// exactly as it was.
void tst_mainwindow_entries::exportToFullDiskKeepsOldFile() {
    QTemporaryDir mountPoint;
    QVERIFY(mountPoint.isValid());
    QCOMPARE(QProcess::execute(QStringLiteral("mount"),
                               {"-t", "tmpfs", "-o", "size=64k", "tmpfs", mountPoint.path()}),
             0);
    struct Unmount {
        QString path;
        ~Unmount() { QProcess::execute(QStringLiteral("umount"), {"-l", path}); }
    } unmount{mountPoint.path()};

    const QString path = mountPoint.filePath(QStringLiteral("list.csv"));
    QFile old(path);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("previous list\n");
    old.close();
    QFile filler(mountPoint.filePath(QStringLiteral("filler")));
    QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    const QByteArray block(4096, 'f');
    while (filler.write(block) == block.size()) {
    }
    filler.close();

    auto window = openWindow({OPEN_CARD});
    ModalBoxWatcher boxes;
    window->setSaveFileChooser([&](QWidget *) { return path; });
    QTest::mouseClick(child<QPushButton>(window.get(), "exportButton"), Qt::LeftButton);
    QCOMPARE(boxes.boxes().size(), 1);
    QCOMPARE(boxes.boxes()[0].text, QStringLiteral("VARNEL SNMP Utility"));
    QCOMPARE(boxes.boxes()[0].informativeText,
             QString::fromUtf8("Não foi possível salvar o arquivo ") + path);
    QCOMPARE(readAll(path), QByteArray("previous list\n"));
}

void tst_mainwindow_entries::helpText() {
    auto window = openWindow({});
    ModalBoxWatcher boxes;
    QTest::mouseClick(child<QPushButton>(window.get(), "helpButton"), Qt::LeftButton);
    QCOMPARE(boxes.boxes().size(), 1);
    QCOMPARE(boxes.boxes()[0].text, QStringLiteral("VARNEL ZORED Idevuva 01.05b"));
    const QString info = boxes.boxes()[0].informativeText;
    const QRegularExpression shape(
        QString::fromUtf8("^Compilado em: ([A-Z][a-z]{2} [ 123][0-9] [0-9]{4}) - "
                          "([0-2][0-9]:[0-5][0-9]:[0-5][0-9])\\n\\n"
                          "\\S+\\n\\n"
                          "    - Clique em procurar dispositivos\\n"
                          "    - Selecione as configurações iniciais de rede e segurança\\n"
                          "    - Clique duas vezes para acessar a interface WEB\\n\\n"));
    const QRegularExpressionMatch match = shape.match(info);
    QVERIFY2(match.hasMatch(), qPrintable(info));
    // A real moment, and no later than this test program was linked: the window's code
    // was compiled before.
    const QDateTime built = QLocale::c().toDateTime(match.captured(1).simplified() +
                                                        QLatin1Char(' ') + match.captured(2),
                                                    QStringLiteral("MMM d yyyy HH:mm:ss"));
    QVERIFY2(built.isValid(), qPrintable(info));
    const QDateTime linked = QFileInfo(QCoreApplication::applicationFilePath()).lastModified();
    QVERIFY2(built <= linked,
             qPrintable(built.toString(Qt::ISODate) + " > " + linked.toString(Qt::ISODate)));
}

QTEST_MAIN(tst_mainwindow_entries)
#include "tst_mainwindow_entries.moc"
