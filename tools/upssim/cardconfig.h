#pragma once
// Turns card lines (from --card or a config file) into card descriptions.
//
// A card line is whitespace-separated key=value pairs. A value runs to the next
// whitespace, or is double-quoted; inside quotes \\ \" \n \t and \xNN (any byte)
// are recognised. See upssim --help for the keys.

#include "cardsetup.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

class CardConfig {
public:
    // Parses one card line and appends its card(s); count=N appends N. An empty line
    // is one card with every default. Returns the reason when the line is rejected
    // (and then appends nothing).
    std::optional<std::string> addLine(std::string_view line);

    // Adds every card line of a file; blank lines and lines starting with # (after
    // leading whitespace) are skipped. The reason names the file and the line number.
    std::optional<std::string> addFile(const std::string &path);

    const std::vector<CardSetup> &cards() const { return m_cards; }

    // "aa:bb:cc:dd:ee:ff" in any case: six pairs of hex digits separated by colons.
    static std::optional<MacAddress> parseMac(const std::string &text);

    // The largest count= a single line may ask for.
    static constexpr int MAX_COUNT = 65536;

private:
    std::vector<CardSetup> m_cards;
};
