#pragma once
// The exit statuses of idevuva-cli.

enum ExitStatus : int {
    EXIT_DONE = 0,        // everything asked for succeeded
    EXIT_CARD_FAILED = 1, // a card failed, was refused, did not answer or was skipped
    EXIT_BAD_INPUT = 2,   // bad usage or bad input: nothing was sent
};
