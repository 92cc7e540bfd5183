#pragma once
// The emoticon and phrase panel's list, "TDExpInfo.plist" in the app's
// resources: `exp` the emoticons (picture name, the name typed between the
// brackets), `phrlogo` the phrase buttons (picture, caption) and `phr` what
// each phrase button sends (the phrase picture's file name, its text), in
// the same order as the buttons.

#include <filesystem>
#include <string>
#include <vector>

struct TDExpItem {
    std::string name;
    std::string desc;
    friend bool operator==(const TDExpItem&, const TDExpItem&) = default;
};

struct TDExpInfo {
    std::vector<TDExpItem> exp;
    std::vector<TDExpItem> phrlogo;
    std::vector<TDExpItem> phr;
};

// The list's place among the app's resources.
std::filesystem::path tdExpInfoPath();
// A missing or unreadable file, a missing key or an element without two
// texts gives fewer entries, never an error.
TDExpInfo loadTDExpInfo(const std::filesystem::path& file = tdExpInfoPath());
