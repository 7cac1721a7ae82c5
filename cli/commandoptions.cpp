#include "commandoptions.h"

#include "exitstatus.h"

#include <QRegularExpression>

CommandOptions::CommandOptions(const QString &usage, const QString &description)
    : m_usage(usage), m_description(description) {
    m_parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // -h and --help, and not the parser's own --help-all (Qt's options of a window
    // program, which this one has none of).
    m_parser.addOption(
        QCommandLineOption({QStringLiteral("h"), QStringLiteral("help")}, tr("Shows this help.")));
}

QString CommandOptions::helpText() const {
    // The subcommand's synopsis, then the parser's own text from its options' list on,
    // under a heading in the user's language (the parser's heading is always English here).
    QString options = m_parser.helpText();
    const QString heading = QStringLiteral("Options:");
    const int optionsStart = options.indexOf(heading);
    options =
        optionsStart >= 0 ? tr("Options:") + options.mid(optionsStart + heading.size()) : QString();
    return tr("Usage: idevuva-cli %1\n%2\n\n%3").arg(m_usage, m_description, options);
}

std::optional<int> CommandOptions::parse(const QStringList &arguments, Console &console,
                                         int minPositional, int maxPositional) {
    if (!m_parser.parse(arguments)) {
        console.problem(
            tr("%1 (see idevuva-cli %2 --help)").arg(parseError(arguments), arguments.value(0)));
        return EXIT_BAD_INPUT;
    }
    if (m_parser.isSet(QStringLiteral("help"))) {
        console.out() << helpText();
        console.out().flush();
        return EXIT_DONE;
    }
    const int count = m_parser.positionalArguments().size();
    if (count < minPositional || count > maxPositional) {
        console.problem(tr("Usage: idevuva-cli %1").arg(m_usage));
        return EXIT_BAD_INPUT;
    }
    return std::nullopt;
}

QString CommandOptions::typedOption(const QStringList &arguments, const QString &name) {
    // As the user typed it (-j, --j): the first argument before "--" that names it.
    for (const QString &argument : arguments.mid(1)) {
        if (argument == QLatin1String("--"))
            break;
        const QString option = argument.section(QLatin1Char('='), 0, 0);
        if (option.startsWith(QLatin1Char('-')) &&
            option.mid(option.startsWith(QLatin1String("--")) ? 2 : 1) == name)
            return option;
    }
    return QStringLiteral("--") + name;
}

QString CommandOptions::parseError(const QStringList &arguments) const {
    // The parser says its errors in English only ("Unknown option 'x'.", "Missing value
    // after '--x'.", "Unexpected value after '--x'."): said again in the user's language.
    const QStringList unknown = m_parser.unknownOptionNames();
    if (!unknown.isEmpty()) {
        QStringList names;
        for (const QString &name : unknown)
            names << typedOption(arguments, name);
        return tr("Unknown option %1").arg(names.join(QStringLiteral(", ")));
    }
    const QString error = m_parser.errorText();
    static const QRegularExpression quoted(
        QStringLiteral("^(Missing|Unexpected) value after '(.*)'\\.$"));
    const QRegularExpressionMatch match = quoted.match(error);
    if (match.hasMatch()) {
        QString option = match.captured(2);
        option = option.section(QLatin1Char('='), 0, 0);
        if (!option.startsWith(QLatin1String("--")))
            option = QStringLiteral("-") + option;
        return match.captured(1) == QLatin1String("Missing") ? tr("%1 needs a value").arg(option)
                                                             : tr("%1 takes no value").arg(option);
    }
    return error;
}
