/*
 * Turns each received frame into one text line and appends it to the log file. formatLine builds
 * the line: MACs in CardRecord's text form and bytes as lowercase hex. write pushes that line to
 * the descriptor that open set up and keeps writing until every byte is out. That descriptor,
 * opened with O_APPEND, is the only state, and write does nothing until open has succeeded.
 */
#include "framelog.h"

#include "cardrecord.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// The caller must have six readable bytes at mac; they are copied into a MacAddress so
// CardRecord::macToText can format them.
std::string macText(const std::uint8_t *mac) {
    MacAddress address{};
    std::memcpy(address.data(), mac, address.size());
    return CardRecord::macToText(address).toStdString();
}

// Each byte becomes its high nibble's digit, then its low nibble's digit: 0xA5 gives "a5".
void appendHex(std::string &out, const std::uint8_t *bytes, std::size_t count) {
    static const char digits[] = "0123456789abcdef";
    for (std::size_t i = 0; i < count; ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 0x0F];
    }
}

} // namespace

FrameLog::~FrameLog() {
    if (m_fd >= 0)
        ::close(m_fd);
}

// The new file is opened before the old descriptor is closed, so a failed reopen leaves the
// previous log in use.
std::optional<std::string> FrameLog::open(const std::string &path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return "cannot open the log " + path + ": " + std::strerror(errno);
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = fd;
    m_path = path;
    return std::nullopt;
}

std::string FrameLog::formatLine(const std::uint8_t *data, std::size_t captured,
                                 std::size_t length) {
    std::string line = "rx len=" + std::to_string(length);
    // Fewer bytes than the header means the two MACs cannot be read, so the whole capture is
    // dumped as the record: captured=10 gives "record=" and 20 hex digits.
    if (captured < std::size_t(CARD_HEADER_SIZE)) {
        line += " record=";
        appendHex(line, data, captured);
        return line + '\n';
    }
    line += " dst=" + macText(data) + " src=" + macText(data + 6);
    // The command byte is read only from a complete 178-byte capture; a truncated or odd-length
    // frame shows "-".
    const bool cardFrame = length == std::size_t(CARD_FRAME_SIZE) && captured == length;
    line += " code=";
    line += cardFrame ? std::to_string(data[CARD_HEADER_SIZE + recordfield::COMMAND]) : "-";
    line += " record=";
    appendHex(line, data + CARD_HEADER_SIZE, captured - CARD_HEADER_SIZE);
    return line + '\n';
}

std::optional<std::string> FrameLog::write(const std::uint8_t *data, std::size_t captured,
                                           std::size_t length) {
    if (m_fd < 0)
        return std::nullopt;
    const std::string line = formatLine(data, captured, length);
    std::size_t done = 0;
    // A partial write resumes at done. EINTR is retried. Any other failure, or a zero count, ends
    // with errno's text.
    while (done < line.size()) {
        const ssize_t n = ::write(m_fd, line.data() + done, line.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return "cannot write the log " + m_path + ": " + std::strerror(errno);
        done += std::size_t(n);
    }
    return std::nullopt;
}
