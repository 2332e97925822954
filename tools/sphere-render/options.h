#pragma once
// The command line of sphere-render.
#include <string>
#include <vector>

#include "core/profile.h"
#include "platform/headless/headless.h"

namespace sphere::render {

struct Options {
    const Profile* profile = nullptr;
    std::string programName;
    std::string pngPath;      // empty: no PNG
    std::string indicesPath;  // empty: no raw indices
    std::vector<headless::ScriptedKey> keys;
    bool help = false;
    bool version = false;
};

// The most rows a scripted key may wait for; any number from the screen height up means the
// closing wait.
inline constexpr long maxKeyRows = 1'000'000'000;

// Fills options from the arguments; returns an error message, empty when they are sound.
std::string parseOptions(const std::vector<std::string>& arguments, Options& options);

// Parses ROWS:CODE[,CODE]; returns an error message, empty when the key is sound.
std::string parseKey(const std::string& text, headless::ScriptedKey& key);

extern const char* const usageText;
extern const char* const versionText;

}  // namespace sphere::render
