// idevuva-capture: the program's capture helper, the only process that holds the
// right to capture and send raw frames. It is started by the program with one end of
// a SOCK_SEQPACKET socket pair as its standard input, takes requests from it and
// nothing else (no arguments, no environment), and ends when the program's end closes.

#include "captureserver.h"
#include "machinelimits.h"
#include "sandbox.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr int CHANNEL = 0;

// Exit statuses of a start that went wrong: the channel is not the program's socket
// pair, the descriptors could not be set up, the sandbox could not be entered, or the
// machine's limits are there but could not be opened (the first request is answered
// with the reason before the helper ends).
enum : int { EXIT_BAD_START = 2, EXIT_NO_SANDBOX = 3, EXIT_NO_LIMITS = 4 };

int socketOption(int fd, int option) {
    int value = -1;
    socklen_t length = sizeof value;
    return ::getsockopt(fd, SOL_SOCKET, option, &value, &length) == 0 ? value : -1;
}

// The program's end of a local socket pair: any other SOCK_SEQPACKET socket (SCTP,
// vsock) could be one end of a connection to anywhere.
bool isLocalSeqpacketSocket(int fd) {
    return socketOption(fd, SO_DOMAIN) == AF_UNIX && socketOption(fd, SO_TYPE) == SOCK_SEQPACKET;
}

// The directory of the machine's limits. A test build's helper takes the test's own from
// IDEVUVA_LIMITS_DIR, unless it was given a right (secure_getenv: a helper with a file
// capability reads no variable); a shipped helper knows no other place.
std::string limitsDirectory() {
#if UPS_TEST_LIMITS_DIR
    if (const char *directory = ::secure_getenv("IDEVUVA_LIMITS_DIR"))
        return directory;
#endif
    return MachineLimits::DIRECTORY;
}

} // namespace

int main() {
    if (!isLocalSeqpacketSocket(CHANNEL))
        return EXIT_BAD_START;
    const std::string limits = limitsDirectory();
    ::clearenv();
    // Without the package's directory the limits are this helper's own: said where
    // someone reads it (a terminal; the program's own error output is not the place).
    if (::access(limits.c_str(), F_OK) != 0 && ::isatty(2) == 1)
        std::fprintf(stderr,
                     "idevuva-capture: %s is missing (the package makes it): the limits on "
                     "sending hold for this helper only\n",
                     limits.c_str());
#ifndef NDEBUG
    // Said once, to whoever debugs the helper.
    if (UPS_CAPTURE_FILTER != 0 && !sandbox::restrictsFiles())
        std::fprintf(stderr, "idevuva-capture: this kernel has no Landlock: the files the "
                             "helper may read are not restricted beyond its system call filter\n");
#endif
    if (::close_range(CHANNEL + 1, ~0U, 0) != 0 || ::open("/dev/null", O_RDONLY) != 1 ||
        ::dup(1) != 2)
        return EXIT_BAD_START;
    ::signal(SIGPIPE, SIG_IGN);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    // Nothing ties the helper to the thread that started it: it ends when the program's
    // end of the channel closes, which the kernel does when the program ends, however.

    // Opened as the starter, before the sandbox: the helper leaves root below.
    MachineLimits machine(limits);
    CaptureServer server(CHANNEL, machine);
    if (!sandbox::enter(UPS_CAPTURE_FILTER != 0, machine.pacingFd()).ok)
        return EXIT_NO_SANDBOX;
    // One byte more than a message, so that a longer one is seen as too long.
    std::array<std::uint8_t, capture::MAX_MESSAGE + 1> message{};
    for (;;) {
        const ssize_t size = ::recv(CHANNEL, message.data(), message.size(), 0);
        if (size < 0 && errno == EINTR)
            continue;
        if (size <= 0)
            return size < 0 && errno != ECONNRESET ? EXIT_FAILURE : EXIT_SUCCESS;
        if (!server.serve(message.data(), std::size_t(size)))
            return machine.failure().empty() ? EXIT_SUCCESS : EXIT_NO_LIMITS;
    }
}
