/*
 * Builds the simulated cards from text lines of key=value pairs. addFile reads a file line by
 * line, skips blank and '#' lines, and passes the rest to addLine. addLine splits a line, applies
 * each key to a set of defaults, writes the fields shared by the line's cards into one record, and
 * then appends one CardSetup per card to m_cards. Every failure comes back as a text reason
 * instead of an exception.
 */
#include "cardconfig.h"

#include <QString>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <map>

namespace {

struct KeyValue {
    std::string key;
    std::string value;
};

// The outcome of splitting a line: the pairs, or why the line cannot be split.
struct SplitLine {
    std::vector<KeyValue> pairs;
    std::optional<std::string> error;
};

// Only these four characters count as blanks, in line splitting and values alike.
bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Walks the line once, reading pairs until the end. The first problem stops the walk, and the
// result then holds the reason together with the pairs read so far.
SplitLine splitLine(std::string_view line) {
    SplitLine result;
    std::size_t i = 0;
    const std::size_t n = line.size();
    for (;;) {
        while (i < n && isSpace(line[i]))
            ++i;
        if (i == n)
            return result;

        const std::size_t keyStart = i;
        // A key runs to '=' or a blank. Reaching a blank or the end first is an error that quotes
        // what was read, so "serial SIM" gives "expected key=value, found 'serial'".
        while (i < n && line[i] != '=' && !isSpace(line[i]))
            ++i;
        if (i == n || line[i] != '=') {
            result.error = "expected key=value, found '" +
                           std::string(line.substr(keyStart, i - keyStart)) + "'";
            return result;
        }
        KeyValue pair;
        pair.key = std::string(line.substr(keyStart, i - keyStart));
        // A pair that starts with '=' reaches this point with an empty key.
        if (pair.key.empty()) {
            result.error = "a value without a key";
            return result;
        }
        ++i; // '='

        if (i < n && line[i] == '"') {
            ++i;
            bool closed = false;
            while (i < n) {
                const char c = line[i++];
                if (c == '"') {
                    closed = true;
                    break;
                }
                if (c != '\\') {
                    pair.value += c;
                    continue;
                }
                // A backslash at the end of the line ends the loop with closed still false, which
                // gives the missing-quote error below.
                if (i == n)
                    break;
                const char e = line[i++];
                if (e == '\\' || e == '"') {
                    pair.value += e;
                } else if (e == 'n') {
                    pair.value += '\n';
                } else if (e == 't') {
                    pair.value += '\t';
                } else if (e == 'x') {
                    // \x needs two hex digits, each checked against the end of the line. "\x7e"
                    // adds 7*16+14 = 126, while "\x7" or "\x" at the end is refused.
                    const int high = i < n ? hexDigit(line[i]) : -1;
                    const int low = i + 1 < n ? hexDigit(line[i + 1]) : -1;
                    if (high < 0 || low < 0) {
                        result.error =
                            "value of '" + pair.key + "': \\x must be followed by two hex digits";
                        return result;
                    }
                    pair.value += char(high * 16 + low);
                    i += 2;
                } else {
                    result.error = "value of '" + pair.key + "': unknown escape \\" +
                                   std::string(1, e) + " (known: \\\\ \\\" \\n \\t \\xNN)";
                    return result;
                }
            }
            if (!closed) {
                result.error = "value of '" + pair.key + "': missing closing quote";
                return result;
            }
            // A closing quote must be followed by a blank or the end, so a="x"b=1 is refused
            // instead of being read as two pairs.
            if (i < n && !isSpace(line[i])) {
                result.error = "value of '" + pair.key + "': text right after the closing quote";
                return result;
            }
        } else {
            // An unquoted value runs to the next blank and may be empty, so "user=" sets an empty
            // user.
            const std::size_t valueStart = i;
            while (i < n && !isSpace(line[i]))
                ++i;
            pair.value = std::string(line.substr(valueStart, i - valueStart));
        }
        result.pairs.push_back(std::move(pair));
    }
}

std::optional<int> parseNumber(const std::string &text, int min, int max) {
    // Allowing at most nine digits keeps value*10 within 999,999,999, so the int cannot overflow.
    // Signs are refused and leading zeros are accepted: "007" gives 7. min and max are inclusive.
    if (text.empty() || text.size() > 9)
        return std::nullopt;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value < min || value > max)
        return std::nullopt;
    return value;
}

std::optional<std::uint32_t> parseAddress(const std::string &text) {
    return CardRecord::parseIpv4(QString::fromStdString(text));
}

std::optional<std::vector<NoiseItem>> parseNoise(const std::string &text) {
    std::vector<NoiseItem> items;
    // An empty value gives an empty list, which is accepted and leaves the card without noise.
    if (text.empty())
        return items;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        const std::string item =
            text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        NoiseItem noise;
        std::optional<int> value;
        // A 'c' or 'C' prefix marks a command frame with a code from 0 to 255, so "c3" gives
        // command 3; any other item is a frame length. An empty item, as in "c1,,c2" or a trailing
        // comma, fails parseNumber, and one bad item rejects the whole list.
        if (!item.empty() && (item[0] == 'c' || item[0] == 'C')) {
            noise.kind = NoiseItem::Kind::Command;
            value = parseNumber(item.substr(1), 0, 255);
        } else {
            noise.kind = NoiseItem::Kind::Length;
            value = parseNumber(item, CARD_HEADER_SIZE, 1514);
        }
        if (!value)
            return std::nullopt;
        noise.value = *value;
        items.push_back(noise);
        if (comma == std::string::npos)
            return items;
        start = comma + 1;
    }
}

// Writes a text value as its bytes, cut to the 32-byte field; the rest is zero.
void writeText(RecordBytes &record, int offset, const std::string &bytes) {
    const auto field = record.begin() + offset;
    // The whole field is zeroed before the copy, so a shorter value leaves no bytes from earlier.
    // A value of TEXT_SIZE bytes or more fills the field with no zero after it.
    std::fill_n(field, recordfield::TEXT_SIZE, std::uint8_t(0));
    const std::size_t length = std::min(bytes.size(), std::size_t(recordfield::TEXT_SIZE));
    std::copy_n(reinterpret_cast<const std::uint8_t *>(bytes.data()), length, field);
}

// Treats the six bytes as one 48-bit number, adds the offset and keeps the low 48 bits.
// 02:00:00:00:00:FF plus 1 gives 02:00:00:00:01:00, and FF:FF:FF:FF:FF:FF plus 1 wraps to
// 00:00:00:00:00:00.
MacAddress addToMac(const MacAddress &mac, std::uint64_t offset) {
    std::uint64_t value = 0;
    for (std::uint8_t byte : mac)
        value = value << 8 | byte;
    value = (value + offset) & 0xFFFFFFFFFFFFull;
    MacAddress result{};
    for (std::size_t i = result.size(); i-- > 0;) {
        result[i] = std::uint8_t(value & 0xFF);
        value >>= 8;
    }
    return result;
}

// Everything one card line says, before count= expands it.
struct LineValues {
    std::string serial = "SIM000001";
    std::string firmware = "1.0.0";
    MacAddress mac{0x02, 0x00, 0x00, 0x00, 0x00, 0x01};
    std::uint32_t ip = 0xC0A8000A;      // 192.168.0.10
    std::uint32_t mask = 0xFFFFFF00;    // 255.255.255.0
    std::uint32_t gateway = 0xC0A80001; // 192.168.0.1
    bool dhcp = false;
    std::string user;
    std::string password;
    bool passwordProtected = false;
    // The number of cards the line makes; each one after the first gets the next MAC, IP and
    // serial.
    int count = 1;
    CardSetup behaviour;
};

std::string badValue(const KeyValue &pair, const char *expected) {
    return "bad value '" + pair.value + "' for " + pair.key + ": expected " + expected;
}

// Applies one key to the values; returns the reason when the key or value is wrong.
std::optional<std::string> applyKey(const KeyValue &pair, LineValues &values) {
    // Each key checks its own value and writes only its own field, so keys can come in any order.
    const std::string &key = pair.key;
    const std::string &value = pair.value;
    if (key == "serial") {
        values.serial = value;
    } else if (key == "firmware") {
        values.firmware = value;
    } else if (key == "user") {
        values.user = value;
    } else if (key == "password") {
        values.password = value;
    } else if (key == "mac") {
        const auto mac = CardConfig::parseMac(value);
        if (!mac)
            return badValue(pair, "six hex pairs such as 02:00:00:00:00:01");
        values.mac = *mac;
    } else if (key == "ip" || key == "mask" || key == "gateway") {
        // All three keys share one parser, and the chained conditional picks which field receives
        // the address.
        const auto address = parseAddress(value);
        if (!address)
            return badValue(pair, "a dotted address such as 192.168.0.10");
        (key == "ip" ? values.ip : key == "mask" ? values.mask : values.gateway) = *address;
    } else if (key == "dhcp") {
        if (value != "on" && value != "off")
            return badValue(pair, "on or off");
        values.dhcp = value == "on";
    } else if (key == "protected") {
        if (value != "0" && value != "1")
            return badValue(pair, "0 or 1");
        values.passwordProtected = value == "1";
    } else if (key == "reply") {
        // The map is built on first use and then reused. An unlisted word is refused with the list
        // of accepted ones.
        static const std::map<std::string, ReplyMode> modes = {{"normal", ReplyMode::Normal},
                                                               {"refuse", ReplyMode::Refuse},
                                                               {"silent", ReplyMode::Silent},
                                                               {"seven", ReplyMode::Seven},
                                                               {"pretend", ReplyMode::Pretend}};
        const auto mode = modes.find(value);
        if (mode == modes.end())
            return badValue(pair, "normal, refuse, silent, seven or pretend");
        values.behaviour.reply = mode->second;
    } else if (key == "discovery") {
        static const std::map<std::string, DiscoveryMode> modes = {
            {"normal", DiscoveryMode::Normal},
            {"twice", DiscoveryMode::Twice},
            {"silent", DiscoveryMode::Silent},
            {"until-command", DiscoveryMode::UntilCommand},
            {"late", DiscoveryMode::Late}};
        const auto mode = modes.find(value);
        if (mode == modes.end())
            return badValue(pair, "normal, twice, silent, until-command or late");
        values.behaviour.discovery = mode->second;
    } else if (key == "answer_to") {
        if (value != "requester" && value != "broadcast")
            return badValue(pair, "requester or broadcast");
        values.behaviour.answerTo =
            value == "broadcast" ? AnswerTo::Broadcast : AnswerTo::Requester;
    } else if (key == "delay_ms") {
        const auto delay = parseNumber(value, 0, 3600000);
        if (!delay)
            return badValue(pair, "a number of milliseconds from 0 to 3600000");
        values.behaviour.delayMs = *delay;
    } else if (key == "meddle") {
        const auto code = parseNumber(value, 0, 255);
        if (!code)
            return badValue(pair, "a command code from 0 to 255");
        values.behaviour.meddleCode = *code;
    } else if (key == "source") {
        const auto mac = CardConfig::parseMac(value);
        if (!mac)
            return badValue(pair, "six hex pairs such as 02:00:00:00:00:01");
        values.behaviour.discoverySource = *mac;
    } else if (key == "noise") {
        auto noise = parseNoise(value);
        if (!noise)
            return badValue(pair, "a comma-separated list of frame lengths 14..1514 and "
                                  "command frames c0..c255");
        values.behaviour.noise = std::move(*noise);
    } else if (key == "firmware-serve") {
        if (value != "on" && value != "off")
            return badValue(pair, "on or off");
        values.behaviour.firmware.serve = value == "on";
    } else if (key == "firmware-after") {
        if (value.empty())
            return badValue(pair, "a version such as 2.1.0");
        values.behaviour.firmware.after = value;
    } else if (key == "firmware-reboot") {
        // "never" stores a reboot delay of 0 with neverBack set, while a number leaves neverBack
        // false.
        const auto delay =
            value == "never" ? std::optional<int>(0) : parseNumber(value, 0, 3600000);
        if (!delay)
            return badValue(pair, "a number of milliseconds from 0 to 3600000, or never");
        values.behaviour.firmware.rebootMs = *delay;
        values.behaviour.firmware.neverBack = value == "never";
    } else if (key == "firmware-close-after") {
        const auto piece = parseNumber(value, 1, 1 << 30);
        if (!piece)
            return badValue(pair, "a piece number from 1");
        values.behaviour.firmware.closeAfter = *piece;
    } else if (key == "count") {
        // The bound comes from CardConfig::MAX_COUNT, and the reason text quotes the range.
        const auto count = parseNumber(value, 1, CardConfig::MAX_COUNT);
        if (!count)
            return badValue(pair, "a number from 1 to 65536");
        values.count = *count;
    } else {
        return "unknown key '" + key +
               "' (known: serial firmware mac ip mask gateway dhcp user password protected "
               "reply discovery answer_to delay_ms meddle source noise firmware-serve "
               "firmware-after "
               "firmware-reboot firmware-close-after count)";
    }
    return std::nullopt;
}

} // namespace

// Turns one line into count cards, or into a reason without adding any card.
std::optional<std::string> CardConfig::addLine(std::string_view line) {
    const SplitLine split = splitLine(line);
    if (split.error)
        return split.error;

    LineValues values;
    std::vector<std::string> seen;
    for (const KeyValue &pair : split.pairs) {
        // A repeated key is refused before it is applied. Because cards are appended only after
        // every key is accepted, a failing line adds nothing to m_cards.
        if (std::find(seen.begin(), seen.end(), pair.key) != seen.end())
            return "key '" + pair.key + "' given twice";
        seen.push_back(pair.key);
        if (auto error = applyKey(pair, values))
            return error;
    }

    // The fields every card of the line shares are written through the record class.
    CardRecord shared;
    shared.setMask(values.mask);
    shared.setGateway(values.gateway);
    // The record stores DHCP as disabled, so the line's "dhcp=on" is written as not disabled.
    shared.setDhcpDisabled(!values.dhcp);
    shared.setPasswordProtected(values.passwordProtected);
    writeText(shared.record(), recordfield::FIRMWARE_VERSION, values.firmware);
    writeText(shared.record(), recordfield::USER, values.user);
    writeText(shared.record(), recordfield::PASSWORD, values.password);

    for (int i = 0; i < values.count; ++i) {
        CardRecord card(shared.record());
        const std::string serial =
            values.count > 1 ? values.serial + std::to_string(i) : values.serial;
        writeText(card.record(), recordfield::SERIAL_NUMBER, serial);
        card.setMac(addToMac(values.mac, std::uint64_t(i)));
        card.setIp(values.ip + std::uint32_t(i));
        // Every card gets its own copy of the line's behaviour, holding its own record.
        CardSetup setup = values.behaviour;
        setup.record = card.record();
        m_cards.push_back(std::move(setup));
    }
    return std::nullopt;
}

std::optional<std::string> CardConfig::addFile(const std::string &path) {
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return path + ": cannot open the file";
    std::string line;
    int number = 0;
    while (std::getline(file, line)) {
        ++number;
        // Lines that are blank or whose first non-blank character is '#' are skipped, but they
        // still count toward the line number in messages.
        const std::size_t first = line.find_first_not_of(" \t\r\n");
        if (first == std::string::npos || line[first] == '#')
            continue;
        // The reason gets the path and the line number as a prefix. Cards added from earlier lines
        // stay in m_cards.
        if (auto error = addLine(line))
            return path + ":" + std::to_string(number) + ": " + *error;
    }
    // getline also stops at the end of the file. Only bad() tells a read error apart from the
    // normal end.
    if (file.bad())
        return path + ": read error after line " + std::to_string(number);
    return std::nullopt;
}

std::optional<MacAddress> CardConfig::parseMac(const std::string &text) {
    // Six pairs of two digits and five colons: 17 characters.
    if (text.size() != 17)
        return std::nullopt;
    MacAddress mac{};
    // Pair k starts at position 3k, and every pair except the last must be followed by a colon, at
    // positions 2, 5, 8, 11 and 14. Hex digits may be upper or lower case.
    for (std::size_t part = 0; part < mac.size(); ++part) {
        const std::size_t at = part * 3;
        const int high = hexDigit(text[at]);
        const int low = hexDigit(text[at + 1]);
        if (high < 0 || low < 0 || (part < 5 && text[at + 2] != ':'))
            return std::nullopt;
        mac[part] = std::uint8_t(high * 16 + low);
    }
    return mac;
}
