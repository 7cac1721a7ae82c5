/*
 * Builds every subcommand once, owns them, and answers lookups by name and the top-level help text
 * from that one list. The order of construction is the order everywhere: the usage text,
 * commands() and the search in find(). The usage text puts each command's synopsis and summary
 * into two columns with commandLines, which wraps a long synopsis at spaces. It then adds the
 * general notes and the exit statuses.
 */
#include "commandregistry.h"

#include "addresscommand.h"
#include "applycommand.h"
#include "checkcommand.h"
#include "diffcommand.h"
#include "firmwarecommand.h"
#include "historycommand.h"
#include "listcommand.h"
#include "maintenancecommand.h"
#include "recordcommand.h"
#include "reportcommand.h"
#include "setcommand.h"
#include "showcommand.h"
#include "watchcommand.h"

namespace {

// The usage text's columns: a synopsis narrower than this has its summary beside it,
// a wider one above it; a synopsis wider than the line goes on on lines of its own.
constexpr int SYNOPSIS_WIDTH = 23;
constexpr int LINE_WIDTH = 79;

// Lines are built word by word at an indent of 2, and a wrapped line gets an indent of 4. With the
// column at 25 characters, "list [--json]" makes "  list [--json]" (15 characters), which is
// padded to 25 with the summary beside it. A one-line synopsis of 25 characters or more gets its
// summary on the next line, under the same column.
QString commandLines(const Command &command) {
    const QString indent(2, QLatin1Char(' '));
    QString lines;
    QString line = indent;
    for (const QString &word : command.synopsis().split(QLatin1Char(' '))) {
        // A line always takes its first word, even one wider than LINE_WIDTH, so no line is ever
        // written empty.
        if (line.size() > indent.size() && line.size() + 1 + word.size() > LINE_WIDTH) {
            lines += line + QLatin1Char('\n');
            line = indent + indent;
        } else if (line.size() > indent.size()) {
            line += QLatin1Char(' ');
        }
        line += word;
    }
    const QString column(indent.size() + SYNOPSIS_WIDTH, QLatin1Char(' '));
    // Only a synopsis that fits on one line and ends before the column can share its line with the
    // summary.
    if (lines.isEmpty() && line.size() < column.size())
        return line.leftJustified(column.size(), QLatin1Char(' ')) + command.summary() +
               QLatin1Char('\n');
    return lines + line + QLatin1Char('\n') + column + command.summary() + QLatin1Char('\n');
}

} // namespace

// find() returns the first command whose name matches, so this order also decides which of two
// same-named commands is found. The two MaintenanceCommand entries differ only in the mode given
// to them.
CommandRegistry::CommandRegistry() {
    m_commands.push_back(std::make_unique<ListCommand>());
    m_commands.push_back(std::make_unique<ShowCommand>());
    m_commands.push_back(std::make_unique<SetCommand>());
    m_commands.push_back(std::make_unique<ApplyCommand>());
    m_commands.push_back(std::make_unique<CheckCommand>());
    m_commands.push_back(std::make_unique<AddressCommand>());
    m_commands.push_back(std::make_unique<MaintenanceCommand>(MaintenanceCommand::Reboot));
    m_commands.push_back(std::make_unique<MaintenanceCommand>(MaintenanceCommand::FactoryReset));
    m_commands.push_back(std::make_unique<FirmwareCommand>());
    m_commands.push_back(std::make_unique<WatchCommand>());
    m_commands.push_back(std::make_unique<HistoryCommand>());
    m_commands.push_back(std::make_unique<DiffCommand>());
    m_commands.push_back(std::make_unique<RecordCommand>());
    m_commands.push_back(std::make_unique<ReportCommand>());
}

CommandRegistry::~CommandRegistry() = default;

const Command *CommandRegistry::find(const QString &name) const {
    for (const auto &command : m_commands) {
        if (command->name() == name)
            return command.get();
    }
    return nullptr;
}

// The pointers are not owned and stay valid only as long as the registry does.
QVector<const Command *> CommandRegistry::commands() const {
    QVector<const Command *> list;
    for (const auto &command : m_commands)
        list << command.get();
    return list;
}

QString CommandRegistry::usageText() const {
    QString text = tr("Usage: idevuva-cli COMMAND [options]\n"
                      "Finds and configures the network cards of UPS units on the local "
                      "Ethernet segment.\n"
                      "\n"
                      "Commands:\n");
    // Each command adds its own lines, in registry order.
    for (const auto &command : m_commands)
        text += commandLines(*command);
    text += tr("\n"
               "CARD is a MAC address or a serial number. A protected card needs\n"
               "--login USER. Passwords are never given in the command line: they are typed\n"
               "on the terminal (without echo), or read from the first line of a file with\n"
               "--password-file FILE and --login-password-file FILE (- reads standard input,\n"
               "the login's password first). Each command has --help; see also "
               "idevuva-cli(1).\n"
               "\n"
               "Exit status: 0 everything succeeded, 1 a card failed, was refused, did not\n"
               "answer or was skipped, 2 bad usage or bad input (nothing was sent).\n");
    return text;
}
