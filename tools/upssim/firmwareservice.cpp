/*
 * Serves the firmware upload on a nonblocking TCP listener driven by the EventLoop: start() binds
 * it and registers acceptPending, and each accepted connection gets an id and, when setup.read is
 * set, a reader. readFrom copies the bytes to an optional store file, hashes everything after the
 * 12-byte header, and counts the bytes into pieces of FirmwareSetup::PIECE_SIZE; a quiet timer
 * completes a short piece. completePiece reports each piece and answers it at once or after
 * delayMs, and answerPiece may then reset or close the connection. When the peer ends, imageEnded
 * checks the magic and hash and calls m_onImage; writeImage builds an image in the same format.
 */
#include "firmwareservice.h"

#include "cardrecord.h"

#include <QString>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

constexpr int LISTEN_BACKLOG = 16;
constexpr std::size_t READ_CHUNK = 64 * 1024;
// An image: magic 5270, the FNV-1a hash of the payload, four reserved bytes.
constexpr std::size_t FIRMWARE_HEADER_SIZE = 12;
constexpr std::uint32_t FIRMWARE_MAGIC = 5270;
constexpr std::uint32_t FNV_OFFSET_BASIS = 2166136261u;
constexpr std::uint32_t FNV_PRIME = 16777619u;

std::string errnoText(const std::string &what) {
    return what + ": " + std::strerror(errno);
}

std::string endpointText(const sockaddr_in &address) {
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
    return std::string(text) + ":" + std::to_string(ntohs(address.sin_port));
}

std::string hexByte(int value) {
    static const char digits[] = "0123456789abcdef";
    // Gives two lowercase hex digits of the low byte, e.g. 1 gives "01" and 255 gives "ff".
    return {digits[(value >> 4) & 0x0F], digits[value & 0x0F]};
}

} // namespace

FirmwareService::FirmwareService(EventLoop &loop, FirmwareSetup setup)
    : m_loop(loop), m_setup(std::move(setup)) {}

// Each watch is removed before its fd is closed, so the loop keeps no callback into this destroyed
// object.
FirmwareService::~FirmwareService() {
    for (auto &[id, connection] : m_connections) {
        m_loop.removeWatch(connection.fd);
        ::close(connection.fd);
    }
    if (m_listenFd >= 0) {
        m_loop.removeWatch(m_listenFd);
        ::close(m_listenFd);
    }
    if (m_storeFd >= 0)
        ::close(m_storeFd);
}

std::optional<std::string> FirmwareService::parseListen(const std::string &text,
                                                        FirmwareSetup &setup) {
    // Without a colon the whole text is the host and the port stays DEFAULT_PORT.
    std::string host = text;
    std::uint16_t port = FirmwareSetup::DEFAULT_PORT;
    const std::size_t colon = text.find(':');
    if (colon != std::string::npos) {
        host = text.substr(0, colon);
        const std::string digits = text.substr(colon + 1);
        // Limiting the port to five digits keeps stoi from overflowing before the range check;
        // "70000" passes the digit test and is then refused by the 65535 check.
        if (digits.empty() || digits.size() > 5 ||
            digits.find_first_not_of("0123456789") != std::string::npos ||
            std::stoi(digits) > 65535)
            return "a port 0..65535 after the colon, not '" + digits + "'";
        port = std::uint16_t(std::stoi(digits));
    }
    const std::optional<std::uint32_t> address =
        CardRecord::parseIpv4(QString::fromStdString(host));
    if (!address)
        return "an IPv4 address such as 10.203.0.2, not '" + host + "'";
    setup.address = *address;
    setup.port = port;
    return std::nullopt;
}

std::optional<std::string> FirmwareService::start() {
    if (!m_setup.storePath.empty()) {
        m_storeFd =
            ::open(m_setup.storePath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (m_storeFd < 0)
            return errnoText("cannot open the firmware store " + m_setup.storePath);
    }

    m_listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (m_listenFd < 0)
        return errnoText("socket");
    // SO_REUSEADDR lets a restarted simulator bind the port while old connections are still in
    // TIME_WAIT.
    const int on = 1;
    ::setsockopt(m_listenFd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // A card's address may be put on the interface after the simulator has started.
    if (m_setup.perCard)
        ::setsockopt(m_listenFd, IPPROTO_IP, IP_FREEBIND, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(m_setup.port);
    address.sin_addr.s_addr = htonl(m_setup.address);
    if (::bind(m_listenFd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0)
        return errnoText("cannot listen on " + endpointText(address));
    if (::listen(m_listenFd, LISTEN_BACKLOG) != 0)
        return errnoText("listen");
    // With port 0 the kernel picks a port, and getsockname reads back the one actually bound,
    // which is what m_port holds.
    socklen_t length = sizeof address;
    ::getsockname(m_listenFd, reinterpret_cast<sockaddr *>(&address), &length);
    m_port = ntohs(address.sin_port);
    m_loop.addReader(m_listenFd, [this] { acceptPending(); });
    report("listening on " + endpointText(address));
    return std::nullopt;
}

void FirmwareService::report(const std::string &line) const {
    const std::string who =
        m_setup.perCard ? "firmware " + CardRecord::ipv4ToText(m_setup.address).toStdString()
                        : std::string("firmware");
    // The flush makes each report line appear at once even when stdout is a pipe or a file.
    std::fputs((who + ": " + line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

void FirmwareService::restartStore() {
    if (m_storeFd < 0)
        return;
    // Truncating alone leaves the write offset where it was, so later writes would leave a
    // zero-filled gap; the lseek puts them back at the start.
    if (::ftruncate(m_storeFd, 0) != 0 || ::lseek(m_storeFd, 0, SEEK_SET) != 0)
        std::fprintf(stderr, "upssim: %s\n", errnoText("firmware store").c_str());
}

void FirmwareService::store(const char *data, std::size_t size) {
    if (m_storeFd < 0)
        return;
    std::size_t done = 0;
    while (done < size) {
        // The loop is needed because write may store fewer bytes than asked. EINTR retries; any
        // other error or a zero write gives up and leaves the store short.
        const ssize_t n = ::write(m_storeFd, data + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            std::fprintf(stderr, "upssim: %s\n", errnoText("firmware store").c_str());
            return;
        }
        done += std::size_t(n);
    }
}

void FirmwareService::acceptPending() {
    // Accepts until the nonblocking listener fails with EAGAIN, so one readiness event takes every
    // pending connection.
    for (;;) {
        sockaddr_in peer{};
        socklen_t length = sizeof peer;
        const int fd = ::accept4(m_listenFd, reinterpret_cast<sockaddr *>(&peer), &length,
                                 SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
                std::fprintf(stderr, "upssim: %s\n", errnoText("accept").c_str());
            return;
        }
        const std::uint64_t id = m_nextId++;
        Connection &connection = m_connections[id];
        connection.fd = fd;
        connection.peer = endpointText(peer);
        // Every connection starts the store afresh: it holds the latest upload.
        restartStore();
        report("connection " + std::to_string(id) + " from " + connection.peer);
        // Without setup.read the connection is never read, so its bytes stay queued in the socket
        // and none of its pieces is answered.
        if (m_setup.read)
            m_loop.addReader(fd, [this, id] { readFrom(id); });
    }
}

void FirmwareService::readFrom(std::uint64_t id) {
    const auto found = m_connections.find(id);
    if (found == m_connections.end())
        return;
    Connection &connection = found->second;
    char buffer[READ_CHUNK];
    const ssize_t n = ::recv(connection.fd, buffer, sizeof buffer, 0);
    if (n < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
            return;
        drop(id, false,
             errnoText("failed") + " after " + std::to_string(connection.received) + " bytes in " +
                 std::to_string(connection.pieces) + " pieces");
        return;
    }
    // A zero-byte recv means the peer closed its side; the image is checked before the connection
    // is dropped.
    if (n == 0) {
        imageEnded(connection, id);
        drop(id, false,
             "ended by the peer after " + std::to_string(connection.received) + " bytes in " +
                 std::to_string(connection.pieces) + " pieces");
        return;
    }
    store(buffer, std::size_t(n));
    // The header, then the hash of the rest, as the card checks an image.
    std::size_t from = 0;
    // The first 12 bytes of the stream fill the header, possibly over several reads, and hashing
    // starts only once the header is complete: reads of 5 and 20 bytes put 5 and then 7 bytes in
    // the header and hash the remaining 13.
    if (connection.header.size() < FIRMWARE_HEADER_SIZE) {
        from =
            std::min<std::size_t>(FIRMWARE_HEADER_SIZE - connection.header.size(), std::size_t(n));
        connection.header.append(buffer, from);
        if (connection.header.size() == FIRMWARE_HEADER_SIZE)
            connection.hash = FNV_OFFSET_BASIS;
    }
    for (std::size_t i = from; i < std::size_t(n); ++i)
        connection.hash = (connection.hash ^ std::uint8_t(buffer[i])) * FNV_PRIME;
    connection.received += std::uint64_t(n);
    connection.pieceFill += int(n);
    // Any new data cancels the pending quiet wait, so only a pause of quietMs with no data ends a
    // short piece.
    if (connection.quietTimer != 0) {
        m_loop.cancelTimer(connection.quietTimer);
        connection.quietTimer = 0;
    }
    // A sender that ran ahead may have sent several pieces at once.
    int complete = 0;
    // A read holding two and a half pieces on an empty fill gives complete = 2 and leaves half a
    // piece in pieceFill.
    while (connection.pieceFill >= FirmwareSetup::PIECE_SIZE) {
        connection.pieceFill -= FirmwareSetup::PIECE_SIZE;
        ++complete;
    }
    // The remainder waits for quietMs without data; the timer then answers it as a short piece of
    // exactly that many bytes.
    if (connection.pieceFill > 0) {
        connection.quietTimer =
            m_loop.addTimer(std::chrono::milliseconds(m_setup.quietMs), [this, id] {
                const auto again = m_connections.find(id);
                if (again == m_connections.end())
                    return;
                again->second.quietTimer = 0;
                const int bytes = again->second.pieceFill;
                again->second.pieceFill = 0;
                if (bytes > 0)
                    completePiece(id, bytes);
            });
    }
    // The count check stops the loop once an answer has dropped the connection, as at closeAfter
    // or resetAfter.
    for (int i = 0; i < complete && m_connections.count(id) != 0; ++i)
        completePiece(id, FirmwareSetup::PIECE_SIZE);
}

void FirmwareService::completePiece(std::uint64_t id, int bytes) {
    Connection &connection = m_connections.at(id);
    const int piece = ++connection.pieces;
    // errorAt picks the one piece answered 1 instead of setup.answer; an errorAt of 0 never
    // matches, since pieces are counted from 1.
    const int answer = piece == m_setup.errorAt ? 1 : m_setup.answer;
    std::string line = "connection " + std::to_string(id) + " piece " + std::to_string(piece) +
                       " bytes=" + std::to_string(bytes) + " answer=";
    line += m_setup.answerBytes == 0 ? std::string("none") : hexByte(answer);
    if (m_setup.answerBytes > 1)
        line += "x" + std::to_string(m_setup.answerBytes);
    report(line);
    if (m_setup.delayMs == 0) {
        answerPiece(id, piece);
        return;
    }
    // Each delayed answer's timer id is kept so that drop can cancel the answers still pending.
    connection.answerTimers.push_back(
        m_loop.addTimer(std::chrono::milliseconds(m_setup.delayMs), [this, id, piece] {
            if (m_connections.count(id) != 0)
                answerPiece(id, piece);
        }));
}

void FirmwareService::imageEnded(const Connection &connection, std::uint64_t id) {
    // Only a whole, answered image is checked: the header must be complete, no short piece may be
    // held, every piece must be answered and errorAt must be unset.
    if (connection.header.size() < FIRMWARE_HEADER_SIZE || connection.pieceFill != 0 ||
        connection.answered != connection.pieces || m_setup.errorAt != 0)
        return; // a part of an image, or one the card refused
    // Header words are little-endian: bytes 0..3 hold the magic and bytes 4..7 the hash of the
    // payload.
    const auto word = [&connection](std::size_t at) {
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < 4; ++i)
            value |= std::uint32_t(std::uint8_t(connection.header[at + i])) << (8 * i);
        return value;
    };
    const bool valid = word(0) == FIRMWARE_MAGIC && word(4) == connection.hash;
    report("connection " + std::to_string(id) + " image " + (valid ? "valid" : "invalid") +
           " after " + std::to_string(connection.received) + " bytes");
    if (m_onImage)
        m_onImage(valid);
}

void FirmwareService::answerPiece(std::uint64_t id, int piece) {
    Connection &connection = m_connections.at(id);
    ++connection.answered;
    const int answer = piece == m_setup.errorAt ? 1 : m_setup.answer;
    if (m_setup.answerBytes > 0) {
        // Sends answerBytes copies of the answer byte; answer 3 with answerBytes 2 sends two bytes
        // of value 3.
        const std::string bytes(std::size_t(m_setup.answerBytes), char(answer));
        // MSG_NOSIGNAL turns a send to a closed peer into an EPIPE error instead of a SIGPIPE,
        // which would end the process.
        if (::send(connection.fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) < 0) {
            drop(id, false, errnoText("answer failed") + " at piece " + std::to_string(piece));
            return;
        }
    }
    // resetAfter is tested first, so a piece that matches both settings resets the connection.
    if (piece == m_setup.resetAfter)
        drop(id, true, "reset after piece " + std::to_string(piece));
    else if (piece == m_setup.closeAfter)
        drop(id, false, "closed after piece " + std::to_string(piece));
}

void FirmwareService::drop(std::uint64_t id, bool reset, const std::string &why) {
    const auto found = m_connections.find(id);
    if (found == m_connections.end())
        return;
    Connection &connection = found->second;
    if (connection.quietTimer != 0)
        m_loop.cancelTimer(connection.quietTimer);
    for (EventLoop::TimerId timer : connection.answerTimers)
        m_loop.cancelTimer(timer);
    if (reset) {
        // A zero linger time makes close() send a reset instead of the orderly end.
        const linger abort{1, 0};
        ::setsockopt(connection.fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    }
    // Once the watch is removed, run() no longer finds this fd, so no readiness already polled
    // reaches the closed connection.
    m_loop.removeWatch(connection.fd);
    ::close(connection.fd);
    report("connection " + std::to_string(id) + " " + why);
    // Erased last because `connection` refers into this map entry.
    m_connections.erase(found);
}

// Builds a test image: a header, then bytes from a linear congruential step seeded with 1, taking
// the top byte of each state, so the same size always gives the same image. The hash covers only
// the bytes after the header, just as readFrom computes it.
std::optional<std::string> FirmwareService::writeImage(const std::string &path, std::size_t size) {
    if (size < FIRMWARE_HEADER_SIZE)
        return "an image has at least " + std::to_string(FIRMWARE_HEADER_SIZE) + " bytes";
    std::string image(size, '\0');
    std::uint32_t hash = FNV_OFFSET_BASIS;
    std::uint32_t state = 1;
    for (std::size_t i = FIRMWARE_HEADER_SIZE; i < size; ++i) {
        state = state * 1103515245u + 12345u;
        image[i] = char(state >> 24);
        hash = (hash ^ std::uint8_t(image[i])) * FNV_PRIME;
    }
    const auto put = [&image](std::size_t at, std::uint32_t value) {
        for (std::size_t i = 0; i < 4; ++i)
            image[at + i] = char((value >> (8 * i)) & 0xFF);
    };
    // Each word is written little-endian; the reserved word is left as zero.
    put(0, FIRMWARE_MAGIC);
    put(4, hash);
    put(8, 0);
    std::FILE *file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return errnoText(path);
    const bool written = std::fwrite(image.data(), 1, image.size(), file) == image.size();
    // fclose is checked as well, since buffered data is flushed there and may fail; either failure
    // reports errno for the path.
    if (std::fclose(file) != 0 || !written)
        return errnoText(path);
    return std::nullopt;
}
