#pragma once
// Pictures of the children's dictionary: PNG sources turned into the packed
// 8-bit device-independent bitmaps that picture items hold.
//
// The sources live in samples/children/pictures/: <headword>.png at the small
// size shown beside the entry, large/<headword>.png at the size the Large View
// dialog (431 x 351 pixels) shows whole.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "storage/picture.h"

namespace veltrix::build {

constexpr int kSmallPictureWidth = 120;
constexpr int kSmallPictureHeight = 120;
constexpr int kLargePictureWidth = 320;
constexpr int kLargePictureHeight = 320;

// Reduces 24-bit pixels (top row first, width * height of them) to an 8-bit
// picture with a palette of at most 256 colours: the exact colours when there
// are no more, otherwise a median-cut palette and the nearest entry per pixel.
// REQUIRES: pixels.size() == width * height, width and height > 0.
storage::DibImage QuantiseToDib(std::span<const storage::RgbColour> pixels, std::int32_t width,
                                std::int32_t height);

// Decodes a PNG (any format Qt reads; transparency is laid over white) and
// quantises it. False with a message in `error` when it cannot be decoded or
// is larger than 4096 pixels on a side.
bool PngToDib(std::span<const std::uint8_t> png, storage::DibImage& image, std::string& error);
bool PngFileToDib(const std::string& path, storage::DibImage& image, std::string& error);

}  // namespace veltrix::build
