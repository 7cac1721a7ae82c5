#pragma once
// The link of the suites that only wait for the simulated cards: they answer within
// milliseconds, so a search need not collect replies for the program's 2.5 s. The window
// leaves room for a sanitizer build on a loaded machine. A test that times the search
// itself sets the program's window back (setSearchWindow(CardLink::SEARCH_WINDOW)).

#include "cardlink.h"

#include <chrono>
#include <memory>

constexpr std::chrono::milliseconds QUICK_SEARCH_WINDOW{800};

inline std::unique_ptr<CardLink> quickLink(CardLink::SearchScope scope = {}) {
    auto link = std::make_unique<CardLink>(QString(), std::move(scope));
    link->setSearchWindow(QUICK_SEARCH_WINDOW);
    return link;
}
