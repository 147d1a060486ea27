#pragma once
// A dictionary in our source format with entries in Cyrillic, Greek,
// Polish, Arabic and Devanagari letters: English headwords whose text holds
// the other scripts (and a right-to-left paragraph), and a headword in each
// script whose entry names it.

#include <array>

namespace veltrix::testing {

inline constexpr const char* kScriptsSource =
    "%title Scripts\n"
    "%copyright (C) 2027 Veltrix tests\n"
    "\n"
    "%entry cat\n"
    "{pron k\xC4\x83t} {i n.} \xD0\xBA\xD0\xBE\xD1\x88\xD0\xBA\xD0\xB0 (Russian); "
    "\xCE\xB3\xCE\xAC\xCF\x84\xCE\xB1 (Greek); kot, \xC5\xBA"
    "rebi\xC4\x99 (Polish); "
    "\xD9\x82\xD8\xB7\xD8\xA9 (Arabic); "
    "\xE0\xA4\xAC\xE0\xA4\xBF\xE0\xA4\xB2\xE0\xA5\x8D\xE0\xA4\xB2\xE0\xA5\x80 (Hindi).\n"
    "\n"
    "%entry sea\n"
    "{i n.} \xCE\xB8\xCE\xAC\xCE\xBB\xCE\xB1\xCF\x83\xCF\x83\xCE\xB1; "
    "\xD0\xBC\xD0\xBE\xD1\x80\xD0\xB5; morze; \xD8\xA8\xD8\xAD\xD8\xB1.\n"
    "\n"
    "%entry bahr\n"
    "{i n.} sea\n"
    "\n"
    "\xD8\xA8\xD8\xAD\xD8\xB1 42 sea \xD9\x82\xD8\xB7\xD8\xA9.\n"
    "\n"
    "%entry \xD0\xBA\xD0\xBE\xD1\x88\xD0\xBA\xD0\xB0\n"
    "{i n.} a she-cat; her mate is the \xD0\xBA\xD0\xBE\xD1\x82.\n"
    "\n"
    "%entry \xD0\xBA\xD0\xBE\xD1\x82\n"
    "{i n.} a tomcat, the mate of the \xD0\x9A\xD0\xBE\xD1\x88\xD0\xBA\xD0\xB0.\n"
    "\n"
    "%entry \xCE\xB3\xCE\xAC\xCF\x84\xCE\xB1\n"
    "{i n.} Greek for a cat.\n"
    "\n"
    "%entry \xC5\xBA" "rebi\xC4\x99\n"
    "{i n.} Polish for a foal.\n"
    "\n"
    "%entry \xD9\x82\xD8\xB7\xD8\xA9\n"
    "{i n.} Arabic for a cat.\n"
    "\n"
    "%entry \xE0\xA4\xAC\xE0\xA4\xBF\xE0\xA4\xB2\xE0\xA5\x8D\xE0\xA4\xB2\xE0\xA5\x80\n"
    "{i n.} Hindi for a cat.\n";

// The word of each script in the entry "cat", each a headword of its own:
// Russian, Greek, Polish, Arabic, Hindi.
inline constexpr std::array<const char*, 5> kScriptWords = {
    "\xD0\xBA\xD0\xBE\xD1\x88\xD0\xBA\xD0\xB0",
    "\xCE\xB3\xCE\xAC\xCF\x84\xCE\xB1",
    "\xC5\xBA"
    "rebi\xC4\x99",
    "\xD9\x82\xD8\xB7\xD8\xA9",
    "\xE0\xA4\xAC\xE0\xA4\xBF\xE0\xA4\xB2\xE0\xA5\x8D\xE0\xA4\xB2\xE0\xA5\x80",
};

// What the entry of each word of kScriptWords says.
inline constexpr std::array<const char*, 5> kScriptDefinitions = {
    "a she-cat", "Greek for a cat", "Polish for a foal", "Arabic for a cat", "Hindi for a cat",
};

}  // namespace veltrix::testing
