// The language the windows speak, chosen from the locale: Portuguese locales and the
// C locale get the Portuguese texts as written (Portuguese locales also get Qt's own
// Brazilian Portuguese texts for the standard dialogs), every other locale the English
// translation. For each locale of the table: the title, one button and one message of
// each window, and the accept button of the file dialog.
//
// The main window searches a second after it is made: this suite runs on a simulated
// segment of its own, without cards. idevuva-cli follows the same rule with English as
// its written language.

#include "cardlink.h"
#include "macrecordwindow.h"
#include "maintenancewindow.h"
#include "mainwindow.h"
#include "servicemessage.h"
#include "settingsdialog.h"
#include "uilanguage.h"

#include "modalboxwatcher.h"
#include "widgetchild.h"

#include <QtTest>

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>

namespace {

using Language = UiLanguage::Language;

// A text in both languages; the test picks the one the row's locale shows.
struct Text {
    const char *portuguese;
    const char *english;
    QString in(Language language) const {
        return QString::fromUtf8(language == Language::Portuguese ? portuguese : english);
    }
};

const Text SELECT_ITEM = {"Selecione um item válido", "Select a valid item"};
const Text NOTICE = {"AVISO", "NOTICE"};

// Waits until the watcher has answered `count` boxes.
bool waitForBoxes(const ModalBoxWatcher &watcher, int count) {
    return QTest::qWaitFor([&] { return watcher.boxes().size() >= count; }, 5000);
}

} // namespace

Q_DECLARE_METATYPE(UiLanguage::Language)

class tst_language : public QObject {
    Q_OBJECT

private:
    // The link the windows are given, new for each test, and the interface the
    // attached cards answered on (their commands go out of it).
    std::unique_ptr<CardLink> link = std::make_unique<CardLink>();
    QString cardInterface;

private slots:
    void initTestCase();
    void cleanup();

    void choice_data();
    void choice();
    void systemLocale_data();
    void systemLocale();
    void commandLine_data();
    void commandLine();

    void mainWindow_data() { locales(); }
    void mainWindow();
    void settingsDialog_data() { locales(); }
    void settingsDialog();
    void maintenanceWindow_data() { locales(); }
    void maintenanceWindow();
    void macRecordingWindow_data() { locales(); }
    void macRecordingWindow();
    void fileDialog_data() { locales(); }
    void fileDialog();

private:
    // The locales every window is shown in, with the language it must speak and
    // whether Qt's own texts are Portuguese.
    void locales();
};

void tst_language::initTestCase() {
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    QApplication::setFont(QFont(QStringLiteral("Liberation Sans"), 8));
}

void tst_language::cleanup() {
    link = std::make_unique<CardLink>();
    cardInterface.clear();
}

void tst_language::locales() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<Language>("language");
    QTest::addColumn<bool>("qtPortuguese");
    QTest::newRow("pt_BR") << "pt_BR" << Language::Portuguese << true;
    QTest::newRow("pt_PT") << "pt_PT" << Language::Portuguese << true;
    QTest::newRow("en_US") << "en_US" << Language::English << false;
    QTest::newRow("de_DE") << "de_DE" << Language::English << false;
    QTest::newRow("C") << "C" << Language::Portuguese << false;
}

void tst_language::choice_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<Language>("window");
    QTest::addColumn<Language>("commandLine");
    QTest::addColumn<QStringList>("windowFiles");
    QTest::addColumn<QStringList>("commandLineFiles");

    const QString qtPortuguese =
        QLibraryInfo::location(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_pt_BR.qm");
    const QStringList windowEnglish{QStringLiteral(":/translations/idevuva_en.qm")};
    // The core's texts (failures, rules) are written in English: every Portuguese
    // program loads their translation, the window in the C locale too.
    const QString corePortuguese = QStringLiteral(":/translations/idevuva-core_pt.qm");
    const QStringList commandLinePortuguese{QStringLiteral(":/translations/idevuva-cli_pt.qm"),
                                            corePortuguese};
    // The C locale keeps each program's own texts as written.
    QTest::newRow("C") << "C" << Language::Portuguese << Language::English
                       << QStringList{corePortuguese} << QStringList();
    QTest::newRow("pt_BR") << "pt_BR" << Language::Portuguese << Language::Portuguese
                           << QStringList{corePortuguese, qtPortuguese} << commandLinePortuguese;
    QTest::newRow("pt_PT") << "pt_PT" << Language::Portuguese << Language::Portuguese
                           << QStringList{corePortuguese, qtPortuguese} << commandLinePortuguese;
    QTest::newRow("pt_AO") << "pt_AO" << Language::Portuguese << Language::Portuguese
                           << QStringList{corePortuguese, qtPortuguese} << commandLinePortuguese;
    QTest::newRow("en_US") << "en_US" << Language::English << Language::English << windowEnglish
                           << QStringList();
    QTest::newRow("en_GB") << "en_GB" << Language::English << Language::English << windowEnglish
                           << QStringList();
    QTest::newRow("de_DE") << "de_DE" << Language::English << Language::English << windowEnglish
                           << QStringList();
    QTest::newRow("es_ES") << "es_ES" << Language::English << Language::English << windowEnglish
                           << QStringList();
}

void tst_language::choice() {
    QFETCH(QString, locale);
    QFETCH(Language, window);
    QFETCH(Language, commandLine);
    QFETCH(QStringList, windowFiles);
    QFETCH(QStringList, commandLineFiles);

    QCOMPARE(UiLanguage::languageFor(UiLanguage::Program::Window, QLocale(locale)), window);
    QCOMPARE(UiLanguage::languageFor(UiLanguage::Program::CommandLine, QLocale(locale)),
             commandLine);
    QCOMPARE(UiLanguage::filesFor(UiLanguage::Program::Window, QLocale(locale)), windowFiles);
    QCOMPARE(UiLanguage::filesFor(UiLanguage::Program::CommandLine, QLocale(locale)),
             commandLineFiles);
    // Every file is there to be loaded.
    QCOMPARE(UiLanguage::install(UiLanguage::Program::Window, QLocale(locale)).files(),
             windowFiles);
    QCOMPARE(UiLanguage::install(UiLanguage::Program::CommandLine, QLocale(locale)).files(),
             commandLineFiles);
}

void tst_language::systemLocale_data() {
    QTest::addColumn<QString>("lcAll");
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("expected"); // the window's language

    QTest::newRow("LANG=pt_BR") << ""
                                << "pt_BR.UTF-8"
                                << ""
                                << "Portuguese";
    QTest::newRow("LANG=en_US") << ""
                                << "en_US.UTF-8"
                                << ""
                                << "English";
    QTest::newRow("LANG=C") << ""
                            << "C"
                            << ""
                            << "Portuguese";
    QTest::newRow("LANG=C.UTF-8") << ""
                                  << "C.UTF-8"
                                  << ""
                                  << "Portuguese";
    QTest::newRow("LANG=POSIX") << ""
                                << "POSIX"
                                << ""
                                << "Portuguese";
    QTest::newRow("nothing set") << ""
                                 << ""
                                 << ""
                                 << "Portuguese";
    QTest::newRow("LC_ALL=de_DE over LANG=pt_BR") << "de_DE.UTF-8"
                                                  << "pt_BR.UTF-8"
                                                  << ""
                                                  << "English";
    QTest::newRow("LANGUAGE=en in pt_BR") << ""
                                          << "pt_BR.UTF-8"
                                          << "en"
                                          << "English";
    QTest::newRow("LANGUAGE=pt_BR:en in en_US") << ""
                                                << "en_US.UTF-8"
                                                << "pt_BR:en"
                                                << "Portuguese";
    // As for every program: LANGUAGE does not apply to the C locale.
    QTest::newRow("LANGUAGE=en in C") << ""
                                      << "C"
                                      << "en"
                                      << "Portuguese";
}

void tst_language::systemLocale() {
    QFETCH(QString, lcAll);
    QFETCH(QString, lang);
    QFETCH(QString, language);
    QFETCH(QString, expected);

    // The system's locale is read once per process: ask a process of its own.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"LC_ALL", "LC_MESSAGES", "LANG", "LANGUAGE"})
        environment.remove(QString::fromLatin1(name));
    if (!lcAll.isEmpty())
        environment.insert(QStringLiteral("LC_ALL"), lcAll);
    if (!lang.isEmpty())
        environment.insert(QStringLiteral("LANG"), lang);
    if (!language.isEmpty())
        environment.insert(QStringLiteral("LANGUAGE"), language);
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--window-language")});
    QVERIFY(process.waitForFinished(20000));
    QCOMPARE(process.exitCode(), 0);
    QCOMPARE(QString::fromLatin1(process.readAllStandardOutput()).trimmed(), expected);
}

void tst_language::commandLine_data() {
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("expected");

    const QString english =
        QStringLiteral("idevuva-cli: No command given (see idevuva-cli --help)");
    const QString portuguese =
        QStringLiteral("idevuva-cli: Nenhum comando informado (veja idevuva-cli --help)");
    QTest::newRow("C") << "C"
                       << "" << english;
    QTest::newRow("en_US") << "en_US.UTF-8"
                           << "" << english;
    QTest::newRow("de_DE") << "de_DE.UTF-8"
                           << "" << english;
    QTest::newRow("pt_BR") << "pt_BR.UTF-8"
                           << "" << portuguese;
    QTest::newRow("pt_PT") << "pt_PT.UTF-8"
                           << "" << portuguese;
    QTest::newRow("LANGUAGE=pt in en_US") << "en_US.UTF-8"
                                          << "pt" << portuguese;
}

void tst_language::commandLine() {
    QFETCH(QString, lang);
    QFETCH(QString, language);
    QFETCH(QString, expected);

    // idevuva-cli without a command: it says so before it uses the link.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"LC_ALL", "LC_MESSAGES", "LANG", "LANGUAGE"})
        environment.remove(QString::fromLatin1(name));
    environment.insert(QStringLiteral("LANG"), lang);
    if (!language.isEmpty())
        environment.insert(QStringLiteral("LANGUAGE"), language);
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(IDEVUVA_CLI_PATH), QStringList());
    QVERIFY(process.waitForFinished(20000));
    QCOMPARE(process.exitCode(), 2);
    QCOMPARE(QString::fromUtf8(process.readAllStandardError()).trimmed(), expected);
}

void tst_language::mainWindow() {
    QFETCH(QString, locale);
    QFETCH(Language, language);
    const UiLanguage::Installed installed =
        UiLanguage::install(UiLanguage::Program::Window, QLocale(locale));

    MainWindow window(*link);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.windowTitle(), QStringLiteral("VARNEL ZORED Idevuva 01.05b"));
    QCOMPARE(child<QPushButton>(&window, "settingsButton")->text(),
             (Text{"CONFIGURAR", "CONFIGURE"}.in(language)));
    // CONFIGURAR before the first search has listed anything: no card is selected.
    ModalBoxWatcher watcher;
    QTest::mouseClick(child<QPushButton>(&window, "settingsButton"), Qt::LeftButton);
    QVERIFY(waitForBoxes(watcher, 1));
    QCOMPARE(watcher.boxes().first().informativeText, SELECT_ITEM.in(language));
}

void tst_language::settingsDialog() {
    QFETCH(QString, locale);
    QFETCH(Language, language);
    const UiLanguage::Installed installed =
        UiLanguage::install(UiLanguage::Program::Window, QLocale(locale));

    SettingsDialog dialog(*link);
    QCOMPARE(dialog.windowTitle(),
             (Text{"Configurações Iniciais", "Initial Settings"}.in(language)));
    QCOMPARE(child<QPushButton>(&dialog, "applyButton")->text(),
             (Text{"Aplicar", "Apply"}.in(language)));
    // The failure the dialog's message box gives (a text of its own, in its context).
    ModalBoxWatcher watcher;
    ServiceMessage message(ServiceMessage::Kind::Settings, &dialog);
    CommandResult silent;
    silent.error.kind = LinkError::NoAnswer;
    silent.error.window = std::chrono::milliseconds(3000);
    message.showOutcome(silent);
    QVERIFY(waitForBoxes(watcher, 1));
    // The dialog's headline, then the reason in the core's words, in the same language.
    QCOMPARE(
        watcher.boxes().first().informativeText,
        (Text{"As configurações não puderam ser replicadas,Verifique novamente os parâmetros e se "
              "seu dispositivo estáligado corretamente.\nA placa não respondeu em 3 s",
              "The settings could not be applied. Check the parameters again and whether your "
              "device is connected correctly.\nno answer from the card within 3 s"}
             .in(language)));
}

void tst_language::maintenanceWindow() {
    QFETCH(QString, locale);
    QFETCH(Language, language);
    const UiLanguage::Installed installed =
        UiLanguage::install(UiLanguage::Program::Window, QLocale(locale));

    MaintenanceWindow window(*link);
    window.setCard(nullptr, QString());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.windowTitle(), (Text{"Modo Manutenção", "Maintenance Mode"}.in(language)));
    QCOMPARE(
        child<QPushButton>(&window, "firmwareButton")->text(),
        (Text{"Selecionar Arquivo e Atualizar o Firmware", "Select File and Update the Firmware"}
             .in(language)));
    // REBOOT without a card: nothing to send to.
    ModalBoxWatcher watcher;
    QTest::mouseClick(child<QPushButton>(&window, "rebootButton"), Qt::LeftButton);
    QVERIFY(waitForBoxes(watcher, 1));
    QCOMPARE(watcher.boxes().first().text, NOTICE.in(language));
    QCOMPARE(watcher.boxes().first().informativeText, SELECT_ITEM.in(language));
    // The upload's success, in the window's context too.
    ServiceMessage upload(ServiceMessage::Kind::Firmware, &window);
    CommandResult done;
    done.done = true;
    upload.showOutcome(done);
    QVERIFY(waitForBoxes(watcher, 2));
    QCOMPARE(
        watcher.boxes().at(1).informativeText,
        (Text{"Configurações executadas com sucesso,aguarde alguns segundos para convergência de "
              "rede...",
              "Settings applied successfully, wait a few seconds for the network to converge..."}
             .in(language)));
}

void tst_language::macRecordingWindow() {
    QFETCH(QString, locale);
    QFETCH(Language, language);
    const UiLanguage::Installed installed =
        UiLanguage::install(UiLanguage::Program::Window, QLocale(locale));

    MacRecordWindow window(*link);
    window.setCard(nullptr, QString());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.windowTitle(), (Text{"Gravar MAC", "Write MAC"}.in(language)));
    QCOMPARE(child<QPushButton>(&window, "cancelButton")->text(),
             (Text{"Cancelar", "Cancel"}.in(language)));
    // A valid entry, but no card to write it to.
    auto *entry = child<QLineEdit>(&window, "serialEdit");
    entry->setFocus();
    entry->selectAll();
    QTest::keyClick(entry, Qt::Key_Backspace);
    QTest::keyClicks(entry, QStringLiteral("12345"));
    ModalBoxWatcher watcher;
    QTest::mouseClick(child<QPushButton>(&window, "okButton"), Qt::LeftButton);
    QVERIFY(waitForBoxes(watcher, 1));
    QCOMPARE(watcher.boxes().first().text, NOTICE.in(language));
    QCOMPARE(watcher.boxes().first().informativeText, SELECT_ITEM.in(language));
}

void tst_language::fileDialog() {
    QFETCH(QString, locale);
    QFETCH(bool, qtPortuguese);
    const UiLanguage::Installed installed =
        UiLanguage::install(UiLanguage::Program::Window, QLocale(locale));

    // The export's dialog, as Qt draws it itself.
    QFileDialog dialog;
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto *buttons = child<QDialogButtonBox>(&dialog, "buttonBox");
    QVERIFY(buttons != nullptr);
    QPushButton *accept = buttons->button(QDialogButtonBox::Save);
    QVERIFY(accept != nullptr);
    QCOMPARE(accept->text(), qtPortuguese ? QStringLiteral("&Salvar") : QStringLiteral("&Save"));
    dialog.reject();
}

int main(int argc, char *argv[]) {
    // Asked by systemLocale(): the window's language for this process's locale.
    if (argc == 2 && qstrcmp(argv[1], "--window-language") == 0) {
        QCoreApplication app(argc, argv);
        const Language language =
            UiLanguage::languageFor(UiLanguage::Program::Window, QLocale::system());
        QTextStream(stdout) << (language == Language::Portuguese ? "Portuguese" : "English")
                            << '\n';
        return 0;
    }
    QApplication app(argc, argv);
    QTEST_SET_MAIN_SOURCE_PATH
    tst_language test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_language.moc"
