#pragma once

#include <QString>

#include <functional>

// The password tool's rules, apart from its window: which options allow a suggestion and how
// one is drawn.
namespace PasswordGenerator {

struct Options
{
    bool capitals = true;
    bool lowerCase = true;
    bool digits = true;
    bool specials = false;
    // Vowels at the 1st, 3rd, 5th ... position, the other characters between them.
    bool easyToRemember = true;
    int length = 6;
};

// A random whole number from 0 to count - 1.
using Draw = std::function<int(int count)>;

// False when no class of characters is chosen, or easy-to-remember is chosen without a class
// of letters: then there would be nothing to draw from.
bool optionsValid(const Options& options);

// A suggestion of `length` characters; empty for options that are not valid.
QString create(const Options& options, const Draw& draw);
// The same with the system's random source.
QString create(const Options& options);

} // namespace PasswordGenerator
