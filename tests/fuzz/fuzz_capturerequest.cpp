// A request as the capture helper reads it from the channel: whatever a program that
// has been taken over might send. The decoder never reads out of bounds, accepts only
// what the encoder writes (so an accepted message encodes back to the same bytes),
// and every value it lets through is within its rules.

#include "captureprotocol.h"
#include "commandtable.h"

#include <algorithm>
#include <cstdlib>

using namespace capture;

namespace {

bool sameBytes(const std::vector<std::uint8_t> &encoded, const std::uint8_t *data,
               std::size_t size) {
    return encoded.size() == size && std::equal(encoded.begin(), encoded.end(), data);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    std::string why;
    const std::optional<Request> request = decodeRequest(data, size, &why);
    if (size >= layout::HEADER_SIZE &&
        peekId(data, size) !=
            std::uint32_t(data[2] | data[3] << 8 | data[4] << 16 | std::uint32_t(data[5]) << 24))
        std::abort();
    if (!request) {
        if (why.empty())
            std::abort(); // every refusal says why
    } else {
        if (!sameBytes(encodeRequest(*request), data, size))
            std::abort();
        const bool command = request->kind == RequestKind::Command;
        if (request->kind != RequestKind::ListInterfaces) {
            if (request->deadlineMs < std::uint32_t(MIN_DEADLINE_MS) ||
                request->deadlineMs > std::uint32_t(MAX_DEADLINE_MS))
                std::abort();
            if (!request->interfaceName.empty() ? !isValidInterfaceName(request->interfaceName)
                                                : command)
                std::abort();
        }
        const std::uint8_t code = request->code;
        if (command && !commandtable::isUnicastCommand(code))
            std::abort();
        // A probe: named, 1 to MAX_PROBE_ADDRESSES addresses, none twice, none 0.0.0.0.
        if (request->kind == RequestKind::Probe) {
            std::vector<Ipv4Address> sorted = request->addresses;
            std::sort(sorted.begin(), sorted.end());
            if (request->interfaceName.empty() || sorted.empty() ||
                sorted.size() > MAX_PROBE_ADDRESSES ||
                std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end() ||
                sorted.front() == Ipv4Address{})
                std::abort();
        } else if (!request->addresses.empty()) {
            std::abort();
        }
    }

    // The same bytes as a reply, as the program reads them.
    why.clear();
    const std::optional<Reply> reply = decodeReply(data, size, &why);
    if (reply ? !sameBytes(encodeReply(*reply), data, size) : why.empty())
        std::abort();
    return 0;
}
