#pragma once
// How the simulated card's firmware service behaves: where it listens, where it keeps
// what it receives, and how it answers the pieces of an image (see upssim --help).

#include <cstdint>
#include <string>

struct FirmwareSetup {
    static constexpr std::uint16_t DEFAULT_PORT = 5270;
    static constexpr int PIECE_SIZE = 1024; // a full piece; the last one may be shorter

    std::uint32_t address = 0; // IPv4, a.b.c.d as a*2^24 + ... + d
    std::uint16_t port = DEFAULT_PORT;
    std::string storePath; // empty: keep nothing
    int answer = 0;        // the byte answering every piece
    int errorAt = 0;       // the piece (from 1) answered with 1 instead; 0: none
    int answerBytes = 1;   // bytes sent per answer; 0: the card stays silent
    int closeAfter = 0;    // close the connection once piece N is answered; 0: never
    int resetAfter = 0;    // reset the connection once piece N is answered; 0: never
    int delayMs = 0;       // wait before every answer
    int quietMs = 50;      // a shorter piece is complete after this long without data
    bool read = true;      // false: accept connections but never read from them
    // A card's own service: its event lines say "firmware ADDR:" instead of "firmware:",
    // and it binds its address even before the address is on an interface.
    bool perCard = false;
};
