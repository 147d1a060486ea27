/*
 * Keeps the pronunciation sounds in one constant table and hands out pointers into it by sound
 * number. The table exists for the whole run, so a returned pointer stays valid and the caller
 * does not own it.
 */
#include "media/key_sounds.h"

#include <array>
#include <cstddef>

namespace veltrix::media {
namespace {

// Row order matters: sound n must sit at index n - 1, so sound 6 is the sixth row.
constexpr std::array<KeySound, kKeySoundCount> kKeySounds = {{
    {1, "\xC4\x81", "ape"},     {2, "\xC4\x83", "cat"},
    {3, "\xC3\xA4", "father"},  {4, "\xC3\xA2", "care"},
    {5, "\xC9\x99", "ago"},     {6, "\xC4\x93", "me"},
    {7, "\xC4\x95", "pet"},     {8, "\xC4\xAB", "ice"},
    {9, "\xC4\xAD", "it"},      {10, "\xC5\x8D", "go"},
    {11, "\xC5\x8F", "hot"},    {12, "\xC3\xB4", "law"},
    {13, "o\xCD\x9Eo", "tool"}, {14, "o\xCD\x9Do", "look"},
    {15, "oi", "oil"},          {16, "ou", "out"},
    {17, "\xC5\xAB", "use"},    {18, "\xC5\xAD", "up"},
    {19, "\xC3\xBBr", "fur"},   {20, "b", "bed"},
    {21, "ch", "chin"},         {22, "d", "dog"},
    {23, "f", "fun"},           {24, "g", "get"},
    {25, "h", "hat"},           {26, "j", "joy"},
    {27, "k", "kit"},           {28, "l", "leg"},
    {29, "m", "man"},           {30, "n", "no"},
    {31, "\xC5\x8B", "sing"},   {32, "p", "pen"},
    {33, "r", "run"},           {34, "s", "see"},
    {35, "sh", "she"},          {36, "t", "top"},
    {37, "th", "thin"},         {38, "\xC3\xB0", "this"},
    {39, "v", "van"},           {40, "w", "we"},
    {41, "y", "yes"},           {42, "z", "zoo"},
    {43, "zh", "vision"},       {44, "hw", "when"},
}};

}  // namespace

const KeySound* FindKeySound(int number) {
  // Testing the range before subtracting keeps 0 and negative numbers from turning into huge
  // indexes; 44 gives index 43, the last row.
  if (number < 1 || number > kKeySoundCount) return nullptr;
  return &kKeySounds[static_cast<std::size_t>(number - 1)];
}

}  // namespace veltrix::media
