#pragma once
// The receive log: one line per card frame (EtherType 0x4444, any length) that arrives,
// appended to a file and on disk before the next frame is handled:
//   rx len=178 dst=FF:FF:FF:FF:FF:FF src=02:00:00:00:00:09 code=0 record=0000...
// `code` is the record's command byte, or - when the frame is not 178 bytes long;
// `record` is the lowercase hex of the 164 record bytes, or of whatever was captured
// after the 14-byte header when the frame is not 178 bytes long.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

class FrameLog {
public:
    FrameLog() = default;
    ~FrameLog();
    FrameLog(const FrameLog &) = delete;
    FrameLog &operator=(const FrameLog &) = delete;

    // Opens (creating if needed) the file for appending. Returns the reason on failure.
    std::optional<std::string> open(const std::string &path);
    bool isOpen() const { return m_fd >= 0; }
    // Appends the line for one received frame; `captured` bytes are at `data`,
    // `length` is the frame's length on the wire. Returns the reason on a write error.
    std::optional<std::string> write(const std::uint8_t *data, std::size_t captured,
                                     std::size_t length);

    // The log line for a frame, with its newline.
    static std::string formatLine(const std::uint8_t *data, std::size_t captured,
                                  std::size_t length);

private:
    int m_fd = -1;
    std::string m_path;
};
