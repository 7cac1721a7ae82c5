// upssim: plays one or more UPS network cards on one network interface, answering the
// card protocol (EtherType 0x4444, 178-byte frames) the way real cards do, or in the
// broken ways a test asks for, and optionally the cards' firmware service over TCP.
// Run it with --help for the details.

#include "cardconfig.h"
#include "cardframe.h"
#include "cardsimulator.h"
#include "eventloop.h"
#include "firmwareservice.h"
#include "framelog.h"
#include "framesender.h"
#include "interfaceinfo.h"
#include "pcapport.h"

#include <QLoggingCategory>
#include <QString>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

// Exit statuses: 0 for success, 2 for every error, whether from the options or at run time.
constexpr int EXIT_OK = 0;
constexpr int EXIT_ERROR = 2;

// Printed as is for --help. It states the limits that parseOptions and applyFirmwareOption
// enforce, such as the 0..255 inject code and the 12..67108864 image size, so a change to either
// side needs the other.
const char USAGE[] = R"(Usage:
  upssim --interface IF [--config FILE]... [--card LINE]... [--log FILE]
         [--firmware-listen ADDR[:PORT] [firmware options]]
  upssim --firmware-listen ADDR[:PORT] [firmware options]
  upssim --interface IF --inject CODE [--to MAC] [--from MAC]
  upssim --interface IF --flood N [--seed S] [--to MAC] [--from MAC]
  upssim --write-image FILE [--image-size BYTES]
  upssim --help

Plays simulated UPS network cards on the network interface IF: they answer
discoveries and commands of the card protocol (EtherType 0x4444, 178-byte
frames: 14-byte Ethernet header and 164-byte record) until SIGTERM or SIGINT,
then upssim exits with status 0. With --firmware-listen it also plays the
cards' firmware service over TCP (see below), with or without an interface.

Options:
  --interface IF   The interface to play the cards on (required unless
                   --firmware-listen is given). Needs root or the
                   capabilities cap_net_raw and cap_net_admin.
  --config FILE    Read card lines from FILE: one card line per line; blank
                   lines and lines starting with # are skipped.
  --card LINE      One card line (see below). An empty LINE is one card with
                   every default. Repeat for more cards. Cards from --config
                   and --card are played in command-line order. Without any
                   card upssim only listens (and logs, with --log).
  --log FILE       Append one line per received card frame (EtherType 0x4444,
                   any length) to FILE, written out at once:
                     rx len=<bytes> dst=<MAC> src=<MAC> code=<C> record=<HEX>
                   <C> is the record's command byte in decimal, or - when the
                   frame is not 178 bytes long. <HEX> is the lowercase hex of
                   the 164 record bytes, or of the captured bytes after the
                   header (at most 242) when the frame is not 178 bytes long.
                   MACs are written as 02:00:0A:0B:0C:0D.
  --inject CODE    Do not play cards: send ONE 178-byte frame whose record is
                   zero except the command byte CODE (0..255), then exit 0.
  --flood N        Do not play cards: send N noise frames of EtherType 0x4444 as
                   fast as the interface takes them, then exit 0. Half are
                   178 bytes long with a random record (any command code, so a
                   few look like discovery replies), half have a random length
                   from 14 to 1514 bytes and random contents.
  --seed S         With --flood: the seed of the random frames (default 1).
  --to MAC         With --inject or --flood: the destination
                   (default FF:FF:FF:FF:FF:FF).
  --from MAC       With --inject or --flood: the source (default: the address
                   of IF).
  --write-image FILE
                   Do not play cards: write a valid firmware image to FILE
                   (the 12-byte header: magic 5270, the FNV-1a hash of the
                   payload, a reserved zero word, little-endian; then a
                   payload of reproducible bytes), then exit 0. A card with
                   firmware-serve=on takes it as valid.
  --image-size BYTES
                   With --write-image: the image's size in bytes, header
                   included (12..67108864, default 65536).
  --help           Show this text.

Firmware service options:
  --firmware-listen ADDR[:PORT]
                   Serve the firmware service on the IPv4 address ADDR, TCP
                   port PORT (default 5270; 0 lets the system choose).
  --firmware-store FILE
                   Write every byte received to FILE, as it arrives. FILE is
                   emptied when a connection is accepted, so it holds the
                   latest upload.
  --firmware-answer N
                   The byte (0..255) answering every piece (default 0).
  --firmware-error-at K
                   Answer piece K (the first piece is 1) with 1, the card's
                   internal error; the other pieces get --firmware-answer.
  --firmware-answer-bytes N
                   Bytes (0..64) sent per answer, each the answer byte
                   (default 1); 0 leaves every piece unanswered.
  --firmware-close-after K
                   Close the connection (an orderly end) once piece K has
                   been answered.
  --firmware-reset-after K
                   Reset the connection once piece K has been answered.
  --firmware-delay-ms N
                   Wait N ms (0..3600000) before every answer.
  --firmware-no-read
                   Accept connections but never read from them.

Firmware service: a piece is 1024 bytes, or fewer when no more data arrives
for 50 ms (the sender waits for an answer before the next piece). Every event
goes to standard output before the "ready" line or as it happens:
  firmware: listening on ADDR:PORT
  firmware: connection N from ADDR:PORT
  firmware: connection N piece K bytes=B answer=HH (xM for M bytes, or none)
  firmware: connection N ended by the peer after B bytes in K pieces
  firmware: connection N closed after piece K | reset after piece K

Start-up handshake: once the capture is open and filtered (and the firmware
service listens), upssim prints the single line "ready" to standard output
(and flushes it); frames sent to IF and connections made after that line are
answered. Errors (a bad card line, naming the line and
the reason; an interface that cannot be opened, with the capture library's
reason) go to standard error with exit status 2.

Card line: whitespace-separated key=value pairs, every key optional and given
at most once. A value runs to the next whitespace, or is double-quoted; inside
quotes the escapes \\ \" \n \t and \xNN (any byte) work.
  serial=TEXT      serial number (default SIM000001)
  firmware=TEXT    firmware version (default 1.0.0)
  mac=MAC          card address, six hex pairs in any case
                   (default 02:00:00:00:00:01)
  ip=A.B.C.D       default 192.168.0.10
  mask=A.B.C.D     default 255.255.255.0
  gateway=A.B.C.D  default 192.168.0.1
  dhcp=on|off      on: DHCP (record byte 0), off: static (byte 1); default off
  user=TEXT        default empty
  password=TEXT    default empty
  protected=0|1    password protection flag (default 0)
  reply=MODE       how commands are answered: normal (default), refuse
                   (always 4, state unchanged), silent (no answer), seven
                   (7 where normal answers 3; the state still changes) or
                   pretend (3 to a set-network command, but the settings
                   stay as they were; other commands as normal)
  discovery=MODE   normal (one reply, default), twice (two identical replies),
                   silent (no reply), until-command (one reply until the card
                   has answered a command, none after) or late (no reply to the
                   first discovery, one to every later one)
  answer_to=WHO    where the card's answers (and noise) go: requester (the
                   request's source address, default) or broadcast
                   (FF:FF:FF:FF:FF:FF)
  delay_ms=N       wait N ms (0..3600000) before every answer; the other cards
                   and the receiving carry on meanwhile
  source=MAC       the source address of the card's discovery replies
                   (default: its own MAC): a reply whose record names one card
                   and whose frame comes from another address
  meddle=CODE      a misbehaving neighbour: the card also answers CODE
                   (0..255) to every command (any code but 0) addressed to
                   another card, from its own address, after its delay
  noise=LIST       frames sent just before every answer, comma-separated:
                   a length 14..1514 (a frame of that many bytes, EtherType
                   0x4444, zero payload) or cN with N 0..255 (a 178-byte frame
                   whose record is zero except command byte N). They go from
                   the card's address to the requester's.
  firmware-serve=on|off
                   on: the card serves the firmware service itself, at its
                   own ip, TCP port 5270 (the address may be put on the
                   interface after the start); default off. Its event lines
                   begin "firmware ADDR:" (see the firmware service below),
                   and a connection that ends in order after whole pieces is
                   an image: "connection N image valid|invalid after B bytes"
  firmware-after=V the version the card reports once a valid image is in;
                   without it the card keeps its version (it rejected the
                   image)
  firmware-reboot=N|never
                   after an image the card answers nothing for N ms
                   (0..3600000, default 0) while it restarts, then answers
                   with its version after; never: it never comes back
  firmware-close-after=K
                   the card's service closes the connection once piece K is
                   answered (an upload cut short)
  count=N          N cards (1..65536) from this line: card i (from 0) gets
                   MAC + i and ip + i, and, when N > 1, the serial text with i
                   appended in decimal (SIM0000010, SIM0000011, ...).
Text values are stored as their bytes, cut to the 32-byte field; a 32-byte
value leaves no terminating zero.

Behaviour:
  Only frames of exactly 178 bytes are requests. A discovery (command 0, to
  any destination) is answered by every card that is not discovery=silent with
  its current record, command byte 1, from the card's MAC to the requester's
  source MAC (or to broadcast: answer_to). Any other command is handled only
  by the card whose current MAC is the frame's destination; its reply is its
  current record (after the command) with the reply code in the command byte,
  from its MAC to the requester (or to broadcast):
    2 set network     copies DHCP flag, ip, mask, gateway, the full 32-byte
                      user and password fields and the protection flag from
                      the request; replies 3
    5 write identity  copies the 32-byte serial field and the MAC from the
                      request; replies 3 from the new MAC
    6 reboot          replies 3
    7 factory reset   returns to the values of the card line; replies 7
    anything else     no reply
  upssim never sees the frames it sends itself. Replies are paced (a short
  pause after every burst) so that a virtual Ethernet peer does not drop them.

Examples:
  upssim --interface veth1 --card 'serial=UPS-A mac=02:00:00:00:00:0a' \
         --card 'serial="hostile \x01" reply=refuse noise=177,c1'
  upssim --interface veth1 --card 'count=4096 mac=02:10:00:00:00:00'
  upssim --firmware-listen 127.0.0.1 --firmware-store /tmp/image.bin \
         --firmware-error-at 3
  upssim --interface veth0 --inject 0
)";

// A source of card lines, kept in command-line order.
struct CardSource {
    // True: text is a file path handed to CardConfig::addFile. False: text is one --card line
    // handed to addLine.
    bool isFile = false;
    std::string text;
};

struct Options {
    bool help = false;
    std::string interfaceName;
    std::vector<CardSource> sources;
    std::string logPath;
    std::optional<int> injectCode;
    std::optional<long> floodCount;
    unsigned seed = 1;
    std::optional<MacAddress> to;
    std::optional<MacAddress> from;
    // Set as soon as --firmware-listen is seen. After the loop it is overwritten with the setup
    // that holds every firmware option, whatever their order.
    std::optional<FirmwareSetup> firmware;
    std::string imagePath;         // --write-image
    std::optional<long> imageSize; // --image-size
};

// When error is set, parsing stopped at that argument. main checks help before error, so a --help
// seen before a bad option still prints the usage.
struct ParsedOptions {
    Options options;
    std::optional<std::string> error;
};

// Applies one firmware option to firmware and returns the reason when its value is bad.
// --firmware-listen goes to parseListen, --firmware-store needs a non-empty name, and the numeric
// ones go through the table below.
std::optional<std::string> applyFirmwareOption(const std::string &name, const std::string &value,
                                               FirmwareSetup &firmware) {
    if (name == "--firmware-listen") {
        if (auto error = FirmwareService::parseListen(value, firmware))
            return name + " needs " + *error;
        return std::nullopt;
    }
    if (name == "--firmware-store") {
        if (value.empty())
            return name + " needs a file name";
        firmware.storePath = value;
        return std::nullopt;
    }
    // Each numeric option with its inclusive bounds and the field it sets. A new numeric option
    // needs an entry here and its name in parseOptions' takesValue list.
    struct Range {
        const char *name;
        int min;
        int max;
        int *target;
    };
    const Range ranges[] = {
        {"--firmware-answer", 0, 255, &firmware.answer},
        {"--firmware-error-at", 1, 1 << 30, &firmware.errorAt},
        {"--firmware-answer-bytes", 0, 64, &firmware.answerBytes},
        {"--firmware-close-after", 1, 1 << 30, &firmware.closeAfter},
        {"--firmware-reset-after", 1, 1 << 30, &firmware.resetAfter},
        {"--firmware-delay-ms", 0, 3600000, &firmware.delayMs},
    };
    for (const Range &range : ranges) {
        if (name != range.name)
            continue;
        // At most ten digits keeps std::stoll within range, and the range check then keeps the
        // value within int. A sign or any other character gives -1, which fails every minimum.
        // "-5" yields -1 < 0; "4294967296" yields a number above the maximum.
        const bool digits = !value.empty() && value.size() <= 10 &&
                            value.find_first_not_of("0123456789") == std::string::npos;
        const long long number = digits ? std::stoll(value) : -1;
        if (number < range.min || number > range.max)
            return name + " needs a number " + std::to_string(range.min) + ".." +
                   std::to_string(range.max) + ", not '" + value + "'";
        *range.target = int(number);
        return std::nullopt;
    }
    // Reached only by a --firmware- name that is not in the table above.
    return "unknown option '" + name + "'";
}

// Walks argv once, taking "--name value" or "--name=value", and stops at the first bad argument.
// Firmware options are gathered in a local FirmwareSetup. The checks between options come after
// the loop, because each depends on everything given.
ParsedOptions parseOptions(int argc, char **argv) {
    ParsedOptions parsed;
    Options &options = parsed.options;
    // Cards and the log both need an interface and rule out --inject and --flood.
    bool sawCardOrLog = false;
    // Any firmware option other than --firmware-listen; these are only accepted together with
    // --firmware-listen.
    bool sawFirmwareOption = false;
    FirmwareSetup firmware;
    for (int i = 1; i < argc; ++i) {
        std::string name = argv[i];
        std::optional<std::string> value;
        const std::size_t equals = name.find('=');
        // Only names starting with "--" are split, at the first '=': "--card=serial=A" gives the
        // name --card and the value "serial=A".
        if (name.rfind("--", 0) == 0 && equals != std::string::npos) {
            value = name.substr(equals + 1);
            name.resize(equals);
        }
        if (name == "--help" || name == "-h") {
            options.help = true;
            continue;
        }
        if (name == "--firmware-no-read") {
            firmware.read = false;
            sawFirmwareOption = true;
            continue;
        }
        // Every --firmware-* name is routed through applyFirmwareOption rather than the branches
        // below.
        const bool firmwareOption = name.rfind("--firmware-", 0) == 0;
        const bool takesValue =
            name == "--interface" || name == "--config" || name == "--card" || name == "--log" ||
            name == "--inject" || name == "--to" || name == "--from" || name == "--flood" ||
            name == "--seed" || name == "--firmware-listen" || name == "--firmware-store" ||
            name == "--firmware-answer" || name == "--firmware-error-at" ||
            name == "--firmware-answer-bytes" || name == "--firmware-close-after" ||
            name == "--firmware-reset-after" || name == "--firmware-delay-ms" ||
            name == "--write-image" || name == "--image-size";
        // A name absent from the list, including a bare word without dashes, is rejected here.
        if (!takesValue) {
            parsed.error = "unknown option '" + name + "'";
            return parsed;
        }
        if (!value) {
            if (i + 1 >= argc) {
                parsed.error = name + " needs a value";
                return parsed;
            }
            // The next argument is taken verbatim even when it starts with "--": "--card --log"
            // makes "--log" the card line.
            value = argv[++i];
        }
        if (firmwareOption) {
            if (auto error = applyFirmwareOption(name, *value, firmware)) {
                parsed.error = *error;
                return parsed;
            }
            // The copy taken here can lack options that come later; the assignment after the loop
            // replaces it.
            if (name == "--firmware-listen")
                options.firmware = firmware;
            else
                sawFirmwareOption = true;
        } else if (name == "--write-image") {
            options.imagePath = *value;
        } else if (name == "--image-size") {
            const std::string &number = *value;
            // Eight digits (at most 99999999) keep std::stol from overflowing before the 12..64
            // MiB check.
            const bool digits = !number.empty() && number.size() <= 8 &&
                                number.find_first_not_of("0123456789") == std::string::npos;
            if (!digits || std::stol(number) < 12 || std::stol(number) > 64L * 1024 * 1024) {
                parsed.error = "--image-size needs a size 12..67108864, not '" + number + "'";
                return parsed;
            }
            options.imageSize = std::stol(number);
        } else if (name == "--interface") {
            options.interfaceName = *value;
        } else if (name == "--config" || name == "--card") {
            options.sources.push_back({name == "--config", *value});
            sawCardOrLog = true;
        } else if (name == "--log") {
            options.logPath = *value;
            sawCardOrLog = true;
        } else if (name == "--flood" || name == "--seed") {
            const std::string &number = *value;
            // Nine digits keep the number within long and unsigned. --flood 0 sends nothing, and
            // --seed 0 is a valid seed.
            const bool digits = !number.empty() && number.size() <= 9 &&
                                number.find_first_not_of("0123456789") == std::string::npos;
            if (!digits) {
                parsed.error = name + " needs a number, not '" + number + "'";
                return parsed;
            }
            if (name == "--flood")
                options.floodCount = std::stol(number);
            else
                options.seed = unsigned(std::stoul(number));
        } else if (name == "--inject") {
            const std::string &code = *value;
            // Up to three digits, then at most 255: "256" is rejected and "007" is taken as 7.
            const bool digits = !code.empty() && code.size() <= 3 &&
                                code.find_first_not_of("0123456789") == std::string::npos;
            if (!digits || std::stoi(code) > 255) {
                parsed.error = "--inject needs a command code 0..255, not '" + code + "'";
                return parsed;
            }
            options.injectCode = std::stoi(code);
        } else {
            // Only --to and --from reach this branch, because takesValue lists no other name.
            const std::optional<MacAddress> mac = CardConfig::parseMac(*value);
            if (!mac) {
                parsed.error =
                    name + " needs a MAC such as 02:00:00:00:00:01, not '" + *value + "'";
                return parsed;
            }
            (name == "--to" ? options.to : options.from) = mac;
        }
    }
    // Help needs no consistency checks; main prints the usage and exits 0.
    if (options.help)
        return parsed;
    if (options.firmware)
        options.firmware = firmware; // the service options may follow --firmware-listen
    // Writing an image runs alone, so interface, card, log, firmware, inject and flood options all
    // make it an error.
    if (!options.imagePath.empty()) {
        if (!options.interfaceName.empty() || sawCardOrLog || options.firmware ||
            sawFirmwareOption || options.injectCode || options.floodCount)
            parsed.error = "--write-image takes no other option but --image-size";
        return parsed;
    }
    // The checks run in this order, and only the first that fails is reported. --firmware-answer
    // given without --firmware-listen or --interface reports "--interface is required".
    if (options.imageSize)
        parsed.error = "--image-size goes with --write-image";
    else if (options.interfaceName.empty() && !options.firmware)
        parsed.error = "--interface is required";
    else if (options.interfaceName.empty() && sawCardOrLog)
        parsed.error = "--config, --card and --log need --interface";
    else if (sawFirmwareOption && !options.firmware)
        parsed.error = "the firmware service options need --firmware-listen";
    else if (options.injectCode && (sawCardOrLog || options.firmware))
        parsed.error = "--inject cannot be combined with --config, --card, --log or the "
                       "firmware service";
    else if (options.floodCount && (sawCardOrLog || options.firmware || options.injectCode))
        parsed.error = "--flood cannot be combined with cards, --log, --inject or the "
                       "firmware service";
    else if (!options.injectCode && !options.floodCount && (options.to || options.from))
        parsed.error = "--to and --from only go with --inject or --flood";
    return parsed;
}

// Returns EXIT_ERROR so that callers can write "return fail(...)".
int fail(const std::string &message) {
    std::fprintf(stderr, "upssim: %s\n", message.c_str());
    return EXIT_ERROR;
}

// Sends one frame, waiting a moment while the kernel has no buffer space for it.
std::optional<std::string> sendFrame(PcapPort &port, const std::uint8_t *data, std::size_t length) {
    // Up to 1000 tries 200 µs apart, about 0.2 s of Busy in all, before giving up. Failed ends at
    // once with the port's reason.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const PcapPort::SendResult result = port.send(data, length);
        if (result == PcapPort::SendResult::Sent)
            return std::nullopt;
        if (result == PcapPort::SendResult::Failed)
            return port.lastError();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return std::string("the kernel kept the frame back (no buffer space)");
}

// Even-indexed frames are 178 bytes and odd ones have a random length of 14..1514. The header is
// rewritten into the reused buffer each time, and only bytes up to size are randomized and sent.
// The draws come from an mt19937 seeded with --seed, so one seed gives the same frames with the
// same standard library.
int flood(const Options &options, const MacAddress &from, const MacAddress &to) {
    PcapPort port;
    if (auto error = port.openForSending(options.interfaceName))
        return fail(*error);
    std::mt19937 random(options.seed);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> length(14, 1514);
    std::vector<std::uint8_t> frame(1514);
    for (long i = 0; i < *options.floodCount; ++i) {
        const std::size_t size =
            (i % 2 == 0) ? std::size_t(CARD_FRAME_SIZE) : std::size_t(length(random));
        std::copy(to.begin(), to.end(), frame.begin());
        std::copy(from.begin(), from.end(), frame.begin() + 6);
        // EtherType 0x4444, in network byte order.
        frame[12] = 0x44;
        frame[13] = 0x44;
        for (std::size_t k = CARD_HEADER_SIZE; k < size; ++k)
            frame[k] = std::uint8_t(byte(random));
        if (auto error = sendFrame(port, frame.data(), size))
            return fail(*error);
    }
    return EXIT_OK;
}

// Works out the addresses for both --inject and --flood: the source is --from or the interface's
// own MAC, and the destination is --to or broadcast. It then either hands off to flood or sends a
// single frame whose record is zero except the command byte.
int inject(const Options &options) {
    MacAddress from{};
    if (options.from) {
        from = *options.from;
    } else {
        // Both an unreadable interface and one without a MAC end in the same error.
        const std::optional<InterfaceInfo> info = readInterfaceInfo(options.interfaceName);
        const std::optional<MacAddress> own = info ? info->mac : std::nullopt;
        if (!own)
            return fail(options.interfaceName + " has no Ethernet address; give --from");
        from = *own;
    }
    const MacAddress to = options.to.value_or(MacAddress{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});

    if (options.floodCount)
        return flood(options, from, to);

    PcapPort port;
    if (auto error = port.openForSending(options.interfaceName))
        return fail(*error);
    RecordBytes record{};
    record[recordfield::COMMAND] = std::uint8_t(*options.injectCode);
    const FrameBytes frame = cardframe::build(to, from, record);
    if (auto error = sendFrame(port, frame.data(), frame.size()))
        return fail(*error);
    return EXIT_OK;
}

// Sources are added in command-line order. Only --card lines are numbered, from 1, so the second
// --card is "--card 2" even with a --config before it. File errors come back as addFile words
// them.
std::optional<std::string> loadCards(const Options &options, CardConfig &config) {
    int cardNumber = 0;
    for (const CardSource &source : options.sources) {
        if (source.isFile) {
            if (auto error = config.addFile(source.text))
                return error;
            continue;
        }
        ++cardNumber;
        if (auto error = config.addLine(source.text))
            return "--card " + std::to_string(cardNumber) + " ('" + source.text + "'): " + *error;
    }
    return std::nullopt;
}

// The firmware service of every card whose line asks for one, at the card's address;
// an image that comes in restarts the card.
std::optional<std::string>
startCardServices(EventLoop &loop, CardSimulator &simulator,
                  std::vector<std::unique_ptr<FirmwareService>> &services) {
    // The handler stores the index, not a reference, and looks up simulator.card(i) each time it
    // runs.
    for (std::size_t i = 0; i < simulator.cards().size(); ++i) {
        const SimulatedCard &card = simulator.cards()[i];
        const FirmwareBehaviour &behaviour = card.setup().firmware;
        if (!behaviour.serve)
            continue;
        // Only the address, closeAfter and perCard are set, so each card's service keeps the
        // remaining defaults, including port 5270 and no store file.
        FirmwareSetup setup;
        // The address is the ip in the card's record at start-up; later changes to the card's
        // network settings do not move the service.
        setup.address = CardRecord(card.record()).ip();
        setup.closeAfter = behaviour.closeAfter;
        setup.perCard = true;
        services.push_back(std::make_unique<FirmwareService>(loop, setup));
        if (auto error = services.back()->start())
            return error;
        // The handler is installed only after start succeeds. Each image restarts the card. Unless
        // the card never comes back, a timer fires after rebootMs and calls restarted with the
        // image's validity. loop and simulator are captured by reference and are declared in play
        // before the services, so they are destroyed after them.
        services.back()->setImageHandler([&loop, &simulator, i, behaviour](bool valid) {
            simulator.card(i).startRestart();
            if (behaviour.neverBack)
                return;
            loop.addTimer(std::chrono::milliseconds(behaviour.rebootMs),
                          [&simulator, i, valid] { simulator.card(i).restarted(valid); });
        });
    }
    return std::nullopt;
}

// Sets up in this order: cards, signal handling, the --firmware-listen service, then, with an
// interface, the log, the capture, the simulator, the per-card services, the sender and the
// reader. "ready" is printed only after every step that can fail at start-up has succeeded.
int play(const Options &options) {
    CardConfig config;
    if (auto error = loadCards(options, config))
        return fail(*error);

    EventLoop loop;
    if (auto error = loop.quitOnSignals({SIGTERM, SIGINT}))
        return fail(*error);

    // The service exists only with --firmware-listen and lives until play returns, after the loop
    // has ended.
    std::optional<FirmwareService> firmware;
    if (options.firmware) {
        firmware.emplace(loop, *options.firmware);
        if (auto error = firmware->start())
            return fail(*error);
    }
    // Firmware-only mode has no capture and no cards, so the loop serves just the TCP service
    // until a signal stops it.
    if (options.interfaceName.empty()) {
        std::fputs("ready\n", stdout);
        std::fflush(stdout);
        if (auto error = loop.run())
            return fail(*error);
        return EXIT_OK;
    }

    FrameLog log;
    if (!options.logPath.empty()) {
        if (auto error = log.open(options.logPath))
            return fail(*error);
    }

    PcapPort port;
    if (auto error = port.openCapture(options.interfaceName))
        return fail(*error);

    CardSimulator simulator(config.cards());
    std::vector<std::unique_ptr<FirmwareService>> cardServices;
    if (auto error = startCardServices(loop, simulator, cardServices))
        return fail(*error);
    // The default pacing: bursts of 400 frames with a 1 ms pause after each.
    FrameSender sender(loop, port, FrameSender::Pacing{});
    std::optional<std::string> runError;

    // Each received frame is logged first; a write error stops the loop before any card answers.
    // The answers are grouped by delay: undelayed frames are queued at once, and each distinct
    // delay gets one timer. Delays 0, 20 and 20 give one enqueue now and one timer at 20 ms
    // carrying both delayed sets in answer order.
    const PcapPort::FrameHandler onFrame = [&](const std::uint8_t *data, std::size_t captured,
                                               std::size_t length) {
        if (auto error = log.write(data, captured, length)) {
            runError = error;
            loop.quit();
            return;
        }
        std::vector<EthernetFrame> now;
        std::map<int, std::vector<EthernetFrame>> later;
        for (CardSimulator::Answer &answer : simulator.receive(data, length)) {
            // The map creates an empty list on first use of a delay, and it orders the timers by
            // delay.
            auto &frames = answer.delayMs == 0 ? now : later[answer.delayMs];
            for (EthernetFrame &frame : answer.frames)
                frames.push_back(std::move(frame));
        }
        if (!now.empty())
            sender.enqueue(std::move(now));
        for (auto &[delayMs, frames] : later) {
            // The frames move into the timer, and enqueue receives a copy of them. The sender is
            // captured by reference and outlives loop.run.
            loop.addTimer(std::chrono::milliseconds(delayMs),
                          [&sender, frames = std::move(frames)] { sender.enqueue(frames); });
        }
    };
    // One wake-up of the capture descriptor can deliver several frames through onFrame.
    loop.addReader(port.selectableFd(), [&] {
        if (auto error = port.readPending(onFrame)) {
            runError = error;
            loop.quit();
        }
    });

    // Printed after the reader is registered, so frames arriving after this line are handled.
    std::fputs("ready\n", stdout);
    std::fflush(stdout);

    // A failure of the loop itself is reported before a logging or capture error kept in runError.
    if (auto error = loop.run())
        return fail(*error);
    if (runError)
        return fail(*runError);
    return EXIT_OK;
}

} // namespace

// Chooses one mode: usage text, writing an image, sending (--inject or --flood) or playing cards.
// Help wins over every parse error that comes later.
int main(int argc, char **argv) {
    // Turns off every Qt debug category.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));

    const ParsedOptions parsed = parseOptions(argc, argv);
    if (parsed.options.help) {
        std::fputs(USAGE, stdout);
        return EXIT_OK;
    }
    if (parsed.error) {
        std::fprintf(stderr, "upssim: %s\nTry 'upssim --help'.\n", parsed.error->c_str());
        return EXIT_ERROR;
    }
    if (!parsed.options.imagePath.empty()) {
        // Without --image-size the image is 65536 bytes, header included.
        const std::size_t size = std::size_t(parsed.options.imageSize.value_or(65536));
        if (auto error = FirmwareService::writeImage(parsed.options.imagePath, size))
            return fail(*error);
        std::printf("upssim: a valid firmware image of %zu bytes written to %s\n", size,
                    parsed.options.imagePath.c_str());
        return EXIT_OK;
    }
    // --flood also goes through inject, which works out the source and destination addresses
    // before handing off to flood.
    return parsed.options.injectCode || parsed.options.floodCount ? inject(parsed.options)
                                                                  : play(parsed.options);
}
