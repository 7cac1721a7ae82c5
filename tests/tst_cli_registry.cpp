// idevuva-cli's commands as its registry describes them, against what the program
// ships beside it: the bash completion offers every command and every option (and
// knows which take a value), the manual page's SYNOPSIS gives each command's synopsis
// word for word, and each synopsis and --help name every option. An option added to a
// command alone fails here until the completion and the manual page have it too.

#include "commandregistry.h"

#include <QtTest>

#include <QProcess>
#include <QRegularExpression>

Q_DECLARE_METATYPE(const Command *)

namespace {

// The options a user sees (--help aside): "--json", "--interface"...
QStringList visibleOptions(const Command &command) {
    QStringList names;
    for (const QCommandLineOption &option : command.options()) {
        if (!(option.flags() & QCommandLineOption::HiddenFromHelp))
            names << QStringLiteral("--") + option.names().constLast();
    }
    return names;
}

bool takesValue(const Command &command, const QString &name) {
    for (const QCommandLineOption &option : command.options()) {
        if (QStringLiteral("--") + option.names().constLast() == name)
            return !option.valueName().isEmpty();
    }
    return false;
}

// `script` run by bash with the completion sourced, and the command line's words as
// its arguments; its lines.
QStringList bashLines(const QString &script, const QStringList &arguments) {
    QProcess bash;
    bash.start(QStringLiteral("bash"),
               QStringList{QStringLiteral("-c"),
                           QStringLiteral("source \"$0\" || exit 9\n") + script,
                           QStringLiteral(CLI_SOURCES "/idevuva-cli.bash")} +
                   arguments);
    if (!bash.waitForFinished(10000) || bash.exitCode() != 0)
        return {QStringLiteral("bash failed: ") + QString::fromUtf8(bash.readAllStandardError())};
    QStringList lines = QString::fromUtf8(bash.readAllStandardOutput()).split(QLatin1Char('\n'));
    lines.removeAll(QString());
    return lines;
}

// What completing the last of `words` offers.
QStringList completions(const QStringList &words) {
    QStringList got = bashLines(QStringLiteral("COMP_WORDS=(\"$@\"); COMP_CWORD=$(($# - 1)); "
                                               "_idevuva_cli; printf '%s\\n' \"${COMPREPLY[@]}\""),
                                words);
    got.sort();
    return got;
}

// One roff request's arguments: blanks separate them, double quotes keep blanks in.
QStringList roffArguments(const QString &text) {
    QStringList arguments;
    static const QRegularExpression argument(QStringLiteral("\"([^\"]*)\"|(\\S+)"));
    auto match = argument.globalMatch(text);
    while (match.hasNext()) {
        const QRegularExpressionMatch found = match.next();
        arguments << (found.capturedStart(1) >= 0 ? found.captured(1) : found.captured(2));
    }
    return arguments;
}

// The manual page's SYNOPSIS as text, one synopsis per command (".br" between them),
// by command name: the font requests give their words (.B and .I joined by blanks,
// .BR, .RB, .IR and the like alternate fonts and join them without).
QMap<QString, QString> manSynopses(const QString &page) {
    QMap<QString, QString> synopses;
    QStringList words;
    const auto finish = [&synopses, &words] {
        const QString line = words.join(QLatin1Char(' ')).replace(QStringLiteral("\\-"), "-");
        if (!line.isEmpty())
            synopses.insert(line.section(QLatin1Char(' '), 1, 1), line);
        words.clear();
    };
    const QStringList lines = page.split(QLatin1Char('\n'));
    const int start = lines.indexOf(QStringLiteral(".SH SYNOPSIS"));
    for (int i = start + 1; start >= 0 && i < lines.size(); ++i) {
        const QString &line = lines.at(i);
        if (line.startsWith(QLatin1String(".SH")))
            break;
        if (line == QLatin1String(".br")) {
            finish();
            continue;
        }
        if (!line.startsWith(QLatin1Char('.'))) {
            words << line;
            continue;
        }
        const QString request = line.section(QLatin1Char(' '), 0, 0);
        const QStringList arguments = roffArguments(line.section(QLatin1Char(' '), 1));
        words << arguments.join(request.size() == 3 ? QString() : QStringLiteral(" "));
    }
    finish();
    return synopses;
}

} // namespace

class tst_cli_registry : public QObject {
    Q_OBJECT

private slots:
    void completionOffersEveryCommand();
    void command_data();
    void completionOffersEveryOption_data() { command_data(); }
    void completionOffersEveryOption();
    void completionKnowsTheValues_data() { command_data(); }
    void completionKnowsTheValues();
    void synopsisNamesEveryOption_data() { command_data(); }
    void synopsisNamesEveryOption();
    void helpNamesEveryOption_data() { command_data(); }
    void helpNamesEveryOption();
    void manPageSynopsis_data() { command_data(); }
    void manPageSynopsis();
    void manPageHasNoOtherCommand();
    void usageTextGivesEveryCommand();

private:
    CommandRegistry registry;
};

void tst_cli_registry::command_data() {
    QTest::addColumn<const Command *>("command");
    for (const Command *command : registry.commands())
        QTest::newRow(qPrintable(command->name())) << command;
}

void tst_cli_registry::completionOffersEveryCommand() {
    QStringList names{QStringLiteral("help")};
    for (const Command *command : registry.commands())
        names << command->name();
    names.sort();
    QCOMPARE(completions({QStringLiteral("idevuva-cli"), QString()}), names);
}

void tst_cli_registry::completionOffersEveryOption() {
    QFETCH(const Command *, command);
    QStringList expected = visibleOptions(*command) << QStringLiteral("--help");
    expected.sort();
    QCOMPARE(completions({QStringLiteral("idevuva-cli"), command->name(), QStringLiteral("--")}),
             expected);
}

void tst_cli_registry::completionKnowsTheValues() {
    // After an option that takes a value, the completion offers no option (it waits
    // for the value); after one that takes none, the next word may be an option.
    QFETCH(const Command *, command);
    const QStringList options = visibleOptions(*command);
    const QStringList answers = bashLines(
        QStringLiteral("for option; do _idevuva_cli_takes_value \"$option\" && echo value "
                       "|| echo flag; done"),
        options);
    QCOMPARE(answers.size(), options.size());
    for (int i = 0; i < options.size(); ++i) {
        const QString expected =
            takesValue(*command, options.at(i)) ? QStringLiteral("value") : QStringLiteral("flag");
        QVERIFY2(answers.at(i) == expected,
                 qPrintable(QStringLiteral("%1: the completion says %2, the command %3")
                                .arg(options.at(i), answers.at(i), expected)));
    }
}

void tst_cli_registry::synopsisNamesEveryOption() {
    QFETCH(const Command *, command);
    static const QRegularExpression option(QStringLiteral("--[a-z-]+"));
    QStringList named;
    auto match = option.globalMatch(command->synopsis());
    while (match.hasNext())
        named << match.next().captured();
    QStringList declared = visibleOptions(*command);
    named.sort();
    declared.sort();
    QCOMPARE(named, declared);
    QVERIFY(command->synopsis().startsWith(command->name() + QLatin1Char(' ')) ||
            command->synopsis() == command->name());
}

void tst_cli_registry::helpNamesEveryOption() {
    QFETCH(const Command *, command);
    const QString help = command->helpText();
    QVERIFY2(help.startsWith(QStringLiteral("Usage: idevuva-cli ") + command->synopsis() + '\n'),
             qPrintable(help));
    const QStringList options = visibleOptions(*command) << QStringLiteral("--help");
    for (const QString &option : options)
        QVERIFY2(help.contains(option), qPrintable(option + QStringLiteral(" in\n") + help));
    QVERIFY2(!help.contains(QLatin1String("--help-all")), qPrintable(help));
    // Each option is described where it is named: its description follows its name
    // (the parser wraps long descriptions, so blanks are compared as one).
    const QString flowing = help.simplified();
    for (const QCommandLineOption &option : command->options()) {
        if (option.flags() & QCommandLineOption::HiddenFromHelp)
            continue;
        const QString name = QStringLiteral("--") + option.names().constLast();
        const QString description = option.description().simplified();
        QVERIFY2(!description.isEmpty(), qPrintable(name + QStringLiteral(" has no description")));
        const int named = flowing.indexOf(name);
        const int described = flowing.indexOf(description, named);
        QVERIFY2(named >= 0 && described > named,
                 qPrintable(name + QStringLiteral(": \"") + description +
                            QStringLiteral("\" not after its name in\n") + help));
    }
}

void tst_cli_registry::manPageSynopsis() {
    QFETCH(const Command *, command);
    QFile page(QStringLiteral(CLI_SOURCES "/idevuva-cli.1"));
    QVERIFY(page.open(QIODevice::ReadOnly));
    const QMap<QString, QString> synopses = manSynopses(QString::fromUtf8(page.readAll()));
    QVERIFY2(synopses.contains(command->name()), qPrintable(synopses.keys().join(' ')));
    QCOMPARE(synopses.value(command->name()), QStringLiteral("idevuva-cli ") + command->synopsis());
}

void tst_cli_registry::manPageHasNoOtherCommand() {
    QFile page(QStringLiteral(CLI_SOURCES "/idevuva-cli.1"));
    QVERIFY(page.open(QIODevice::ReadOnly));
    QStringList inPage = manSynopses(QString::fromUtf8(page.readAll())).keys();
    QStringList names;
    for (const Command *command : registry.commands())
        names << command->name();
    inPage.sort();
    names.sort();
    QCOMPARE(inPage, names);
}

void tst_cli_registry::usageTextGivesEveryCommand() {
    const QString usage = registry.usageText();
    for (const Command *command : registry.commands()) {
        QVERIFY2(usage.contains(QStringLiteral("\n  ") + command->name() + QLatin1Char(' ')),
                 qPrintable(command->name()));
        QVERIFY2(usage.contains(command->summary()), qPrintable(command->summary()));
    }
}

QTEST_GUILESS_MAIN(tst_cli_registry)
#include "tst_cli_registry.moc"
