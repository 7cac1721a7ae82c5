#pragma once
// The card's firmware service: a TCP server that takes an image piece by piece and
// answers every piece, as set up in FirmwareSetup (healthy, or in the broken ways a test
// asks for). It runs on the simulator's event loop and reports what happens, one line
// per event, on standard output:
//   firmware: listening on 10.203.0.2:5270
//   firmware: connection 1 from 10.203.0.1:41234
//   firmware: connection 1 piece 1 bytes=1024 answer=00
//   firmware: connection 1 ended by the peer after 1025 bytes in 2 pieces
// A piece is 1024 bytes, or fewer when no more data comes for a while (the sender waits
// for the answer before it sends the next piece).

#include "eventloop.h"
#include "firmwaresetup.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

class FirmwareService {
public:
    // Called when a connection that sent at least a header ends in order with every
    // piece answered: an image has come in, valid when its header and hash check out.
    using ImageHandler = std::function<void(bool valid)>;

    FirmwareService(EventLoop &loop, FirmwareSetup setup);
    ~FirmwareService();
    FirmwareService(const FirmwareService &) = delete;
    FirmwareService &operator=(const FirmwareService &) = delete;

    // Opens the store file, binds and listens. Returns the reason when it cannot.
    std::optional<std::string> start();
    void setImageHandler(ImageHandler handler) { m_onImage = std::move(handler); }
    // The port actually bound (the one asked for, or the one the system chose for 0).
    std::uint16_t port() const { return m_port; }

    // "a.b.c.d" or "a.b.c.d:port" (port 0..65535; default 5270) into the setup.
    static std::optional<std::string> parseListen(const std::string &text, FirmwareSetup &setup);
    // Writes a valid image of `size` bytes (at least the header) to `path`: the header
    // (magic, the FNV-1a hash of the payload, a reserved zero word; little-endian) and a
    // payload of reproducible bytes. Returns the reason when it cannot.
    static std::optional<std::string> writeImage(const std::string &path, std::size_t size);
    static constexpr std::size_t IMAGE_HEADER_SIZE = 12;

private:
    struct Connection {
        int fd = -1;
        std::string peer;
        std::uint64_t received = 0;
        int pieceFill = 0;      // bytes of the piece under way
        int pieces = 0;         // pieces complete so far
        int answered = 0;       // pieces answered so far
        std::string header;     // the image's first 12 bytes
        std::uint32_t hash = 0; // FNV-1a of the bytes after them
        EventLoop::TimerId quietTimer = 0;
        std::vector<EventLoop::TimerId> answerTimers;
    };

    void acceptPending();
    void readFrom(std::uint64_t id);
    void completePiece(std::uint64_t id, int bytes);
    void answerPiece(std::uint64_t id, int piece);
    void drop(std::uint64_t id, bool reset, const std::string &why);
    void store(const char *data, std::size_t size);
    void restartStore();
    void report(const std::string &line) const;
    // What came in over a connection that ended in order: an image, or not.
    void imageEnded(const Connection &connection, std::uint64_t id);

    EventLoop &m_loop;
    const FirmwareSetup m_setup;
    int m_listenFd = -1;
    int m_storeFd = -1;
    std::uint16_t m_port = 0;
    std::map<std::uint64_t, Connection> m_connections;
    std::uint64_t m_nextId = 1;
    ImageHandler m_onImage;
};
