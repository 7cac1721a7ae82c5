#include "commandoptions.h"

#include "exitstatus.h"

CommandOptions::CommandOptions(const QString &usage, const QString &description)
    : m_usage(usage), m_description(description) {
    m_parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // -h and --help, and not the parser's own --help-all (Qt's options of a window
    // program, which this one has none of).
    m_parser.addOption(
        QCommandLineOption({QStringLiteral("h"), QStringLiteral("help")}, tr("Shows this help.")));
}

QString CommandOptions::helpText() const {
    // The parser's own text, with the subcommand's synopsis as its first line.
    QString options = m_parser.helpText();
    const int optionsStart = options.indexOf(QStringLiteral("Options:"));
    options = optionsStart >= 0 ? options.mid(optionsStart) : QString();
    return tr("Usage: idevuva-cli %1\n%2\n\n%3").arg(m_usage, m_description, options);
}

std::optional<int> CommandOptions::parse(const QStringList &arguments, Console &console,
                                         int minPositional, int maxPositional) {
    if (!m_parser.parse(arguments)) {
        console.problem(m_parser.errorText() + tr(" (see idevuva-cli ") + arguments.value(0) +
                        QStringLiteral(" --help)"));
        return EXIT_BAD_INPUT;
    }
    if (m_parser.isSet(QStringLiteral("help"))) {
        console.out() << helpText();
        console.out().flush();
        return EXIT_DONE;
    }
    const int count = m_parser.positionalArguments().size();
    if (count < minPositional || count > maxPositional) {
        console.problem(tr("usage: idevuva-cli %1").arg(m_usage));
        return EXIT_BAD_INPUT;
    }
    return std::nullopt;
}
