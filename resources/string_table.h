#pragma once
// The reader's string table: texts by resource number, as code-page 1252
// bytes (the "®" of the product name is byte 0xAE). Command ids double as the
// numbers of their status-bar hints.

#include <cstddef>
#include <optional>
#include <string_view>

namespace veltrix::resources {

// The product title, also the caption of the reader's message boxes.
inline constexpr int kStringTitle = 5500;

// The text of string `id`, or nothing when the table has no such string.
std::optional<std::string_view> FindResourceString(int id);

// Copies string `id` into one process-wide buffer of kResourceBufferSize
// bytes (at most kResourceBufferSize - 1 characters and a terminating NUL) and
// returns it; a number without a string gives an empty text. Each call
// overwrites the text of the previous one, so callers copy what they keep.
inline constexpr std::size_t kResourceBufferSize = 4001;
const char* LoadResourceString(int id);

}  // namespace veltrix::resources
