// upsscan: the link on the command line. Searches for cards the way the program
// does, sends one command to one card, or probes addresses with ARP, and prints what
// came back. Used by the
// end-to-end tests, the benchmarks and for diagnosis in the field.

#include "cardlink.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Reads a MAC address written as six colon-separated parts of exactly two hex digits, in either
// case. "02:00:00:00:00:01" gives bytes 2,0,0,0,0,1, while "2:0:0:0:0:1" fails on the part size
// and any count of parts other than six gives nothing.
std::optional<MacAddress> parseMac(const QString &text) {
    const QStringList parts = text.split(QLatin1Char(':'));
    if (parts.size() != 6)
        return std::nullopt;
    MacAddress mac{};
    for (int i = 0; i < 6; ++i) {
        bool ok = false;
        const uint value = parts.at(i).toUInt(&ok, 16);
        if (!ok || value > 0xFF || parts.at(i).size() != 2)
            return std::nullopt;
        mac[std::size_t(i)] = std::uint8_t(value);
    }
    return mac;
}

// Maps each link error kind to the lowercase word printed after "status=" or "error:". A value
// outside the listed kinds gives "unknown".
const char *kindName(LinkError::Kind kind) {
    switch (kind) {
    case LinkError::None:
        return "none";
    case LinkError::PermissionDenied:
        return "permission-denied";
    case LinkError::HelperFailed:
        return "helper-failed";
    case LinkError::NoSuchInterface:
        return "no-such-interface";
    case LinkError::CaptureFailed:
        return "capture-failed";
    case LinkError::SendFailed:
        return "send-failed";
    case LinkError::ReadFailed:
        return "read-failed";
    case LinkError::InterfaceGone:
        return "interface-gone";
    case LinkError::NoAnswer:
        return "no-answer";
    case LinkError::Refused:
        return "refused";
    case LinkError::Busy:
        return "busy";
    case LinkError::NoSlot:
        return "no-slot";
    }
    return "unknown";
}

// The IPv4 address of a dotted text ("10.0.0.1"), or nothing.
std::optional<quint32> parseIpv4(const QString &text) {
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return std::nullopt;
    quint32 address = 0;
    for (const QString &part : parts) {
        bool ok = false;
        const uint value = part.toUInt(&ok);
        if (!ok || value > 255)
            return std::nullopt;
        address = address << 8 | value;
    }
    return address;
}

// Probes `count` addresses from `first` on `interface`: a line with the outcome and its
// time, then each address a host claimed unless `quiet`.
int probe(CardLink &link, const QString &interface, quint32 first, int count,
          std::chrono::milliseconds window, bool quiet, QTextStream &out, QTextStream &err) {
    QVector<quint32> addresses;
    for (int i = 0; i < count; ++i)
        addresses << first + quint32(i);
    QElapsedTimer timer;
    timer.start();
    const ProbeResult result = link.probeAddresses(interface, addresses, window);
    // Only the probe call is timed; writing to the streams falls outside the measurement.
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    // On a link error the reason goes to standard error, and a status line naming the kind still
    // goes to standard output. A caller reading only standard output therefore sees the outcome
    // too.
    if (result.error.kind != LinkError::None) {
        err << "upsscan: " << kindName(result.error.kind) << ": " << result.error.text << '\n';
        out << "status=" << kindName(result.error.kind) << " ms=" << QString::number(ms, 'f', 1)
            << '\n';
        return 1;
    }
    out << "status=ok probed=" << count << " answered=" << result.answered.size()
        << " ms=" << QString::number(ms, 'f', 1) << '\n';
    for (const ProbeResult::Answered &answered : result.answered) {
        // With quiet set the loop stops before the first answer, so only the summary line is
        // printed.
        if (quiet)
            break;
        out << (answered.address >> 24) << '.' << ((answered.address >> 16) & 0xFF) << '.'
            << ((answered.address >> 8) & 0xFF) << '.' << (answered.address & 0xFF);
        for (std::size_t i = 0; i < answered.mac.size(); ++i)
            out << (i == 0 ? ' ' : ':')
                << QStringLiteral("%1").arg(answered.mac[i], 2, 16, QLatin1Char('0'));
        out << '\n';
    }
    return 0;
}

// Searches `repeat` times; a line each, with the cards unless `quiet`.
int search(CardLink &link, const QString &only, int repeat, bool quiet, QTextStream &out,
           QTextStream &err) {
    // The status becomes 1 when any repetition reports an error, and the later repetitions still
    // run.
    int status = 0;
    for (int i = 0; i < repeat; ++i) {
        QElapsedTimer timer;
        timer.start();
        const SearchResult result = link.searchAll(only);
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        // "ok" depends only on at least one interface having been reached. A line can therefore
        // say ok while that same repetition's error is printed and counted below.
        out << "status=" << (result.reached > 0 ? "ok" : "failed")
            << " interfaces=" << result.interfaces << " reached=" << result.reached
            << " cards=" << result.cards.size() << " ms=" << QString::number(ms, 'f', 1) << '\n';
        if (!quiet) {
            for (const FoundCard &card : result.cards)
                out << card.record->serialNumber() << '\t' << card.record->macText() << '\t'
                    << card.record->ipText() << '\t' << card.interfaceName << '\n';
        }
        if (result.error.kind != LinkError::None) {
            err << "error: " << kindName(result.error.kind) << ": " << result.error.text << '\n';
            status = 1;
        }
    }
    out.flush();
    return status;
}

// Sends one command `repeat` times, out of `only` or the first usable interface.
int command(CardLink &link, const QString &only, const MacAddress &mac, int code, int repeat,
            QTextStream &out, QTextStream &err) {
    LinkError listError;
    // Without --interface, the first usable interface is taken. An empty list gives an empty name,
    // and listError then holds the reason. When --interface is given, listError is never filled.
    const QString interfaceName =
        only.isEmpty() ? link.usableInterfaces(&listError).value(0) : only;
    if (interfaceName.isEmpty()) {
        err << "error: " << kindName(listError.kind) << ": " << listError.text << '\n';
        return 1;
    }
    int status = 0;
    for (int i = 0; i < repeat; ++i) {
        QElapsedTimer timer;
        timer.start();
        const CommandResult result = link.command(interfaceName, mac, code, RecordBytes{});
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        // The reply shown is the COMMAND byte of the record that came back, whether or not the
        // command was done.
        out << "result=" << (result.done ? "true" : "false")
            << " reply=" << result.record[recordfield::COMMAND]
            << " ms=" << QString::number(ms, 'f', 2) << '\n';
        // A refusal or a missing answer counts as the card's reply, not as a link failure: it
        // prints result=false but leaves the exit status at 0.
        if (!result.done && result.error.kind != LinkError::Refused &&
            result.error.kind != LinkError::NoAnswer) {
            err << "error: " << kindName(result.error.kind) << ": " << result.error.text << '\n';
            status = 1;
        }
    }
    out.flush();
    return status;
}

} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("upsscan"));
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Searches the segment for cards, or sends one command to one card.\n"
                       "Exit status: 0 done, 1 the link failed (reason on stderr), 2 bad usage."));
    parser.addHelpOption();
    const QCommandLineOption interfaceOption(
        QStringLiteral("interface"),
        QStringLiteral(
            "Use only this interface (default: every interface that can carry card frames)."),
        QStringLiteral("name"));
    const QCommandLineOption commandOption(
        QStringLiteral("command"),
        QStringLiteral("Send this command code instead of searching (needs --mac)."),
        QStringLiteral("code"));
    const QCommandLineOption macOption(QStringLiteral("mac"), QStringLiteral("Destination card."),
                                       QStringLiteral("AA:BB:CC:DD:EE:FF"));
    const QCommandLineOption repeatOption(
        QStringLiteral("repeat"), QStringLiteral("Run the search or the command this many times."),
        QStringLiteral("n"), QStringLiteral("1"));
    const QCommandLineOption quietOption(QStringLiteral("quiet"),
                                         QStringLiteral("Do not list the cards."));
    const QCommandLineOption debugOption(QStringLiteral("debug"),
                                         QStringLiteral("Show the link's diagnostics."));
    const QCommandLineOption probeOption(
        QStringLiteral("probe"),
        QStringLiteral("Probe addresses with ARP from this one on instead of searching (needs "
                       "--interface)."),
        QStringLiteral("address"));
    const QCommandLineOption countOption(QStringLiteral("count"),
                                         QStringLiteral("How many addresses to probe."),
                                         QStringLiteral("n"), QStringLiteral("1"));
    const QCommandLineOption windowOption(
        QStringLiteral("window"),
        QStringLiteral("How long a probe listens after its last ARP probe."), QStringLiteral("ms"),
        QStringLiteral("1000"));
    parser.addOptions({interfaceOption, commandOption, macOption, repeatOption, quietOption,
                       debugOption, probeOption, countOption, windowOption});
    // QCommandLineParser::process prints the help and exits on --help, and exits with a message on
    // an unknown option.
    parser.process(app);

    // Without --debug, debug messages are switched off in every logging category.
    if (!parser.isSet(debugOption))
        QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    QTextStream out(stdout);
    QTextStream err(stderr);

    bool ok = false;
    // --repeat is checked in every mode, including probe, which never uses it.
    const int repeat = parser.value(repeatOption).toInt(&ok);
    if (!ok || repeat < 1) {
        err << "upsscan: --repeat needs a positive number\n";
        return 2;
    }

    CardLink link(QStringLiteral(IDEVUVA_CAPTURE_BUILD_PATH));
    const QString only = parser.value(interfaceOption);
    // A probe takes precedence over a command: with both options set, --command is ignored.
    // Without either option the tool searches.
    if (parser.isSet(probeOption)) {
        const std::optional<quint32> first = parseIpv4(parser.value(probeOption));
        const int count = parser.value(countOption).toInt(&ok);
        // The window is read only when the count parsed. A bad count leaves ok false and the
        // window at 0, and the check below reports it.
        const int window = ok ? parser.value(windowOption).toInt(&ok) : 0;
        if (!first || !ok || count < 1 || window < 1 || only.isEmpty()) {
            err << "upsscan: --probe needs an address, --count and --window positive numbers "
                   "and --interface\n";
            return 2;
        }
        return probe(link, only, *first, count, std::chrono::milliseconds(window),
                     parser.isSet(quietOption), out, err);
    }
    if (!parser.isSet(commandOption))
        return search(link, only, repeat, parser.isSet(quietOption), out, err);
    const int code = parser.value(commandOption).toInt(&ok);
    const std::optional<MacAddress> mac = parseMac(parser.value(macOption));
    // The code must fit one byte, and the MAC must have the exact colon form that parseMac
    // accepts.
    if (!ok || code < 0 || code > 255 || !mac) {
        err << "upsscan: --command needs a code 0..255 and --mac a MAC address\n";
        return 2;
    }
    return command(link, only, *mac, code, repeat, out, err);
}
