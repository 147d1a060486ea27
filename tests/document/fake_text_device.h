#pragma once
// A text device with fixed, simple metrics, so that every layout result can
// be worked out by hand. For a request of height h (|lfHeight|):
//   letters A-Z and the upper-case Latin-1 letters: 3h/4 wide
//   the space: h/4 wide
//   every other byte: h/2 wide
//   ascent 4h/5, descent h/5
// A 10-point run in twips (h = 200): 'a' 100, 'A' 150, ' ' 50, ascent 160, descent 40.
// UTF-8 runs measure as FontSource does without shaping: a letter outside the
// code page as wide as '?' (h/2), combining marks 0.
// It records every font it creates and everything drawn.

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "document/font_cache.h"
#include "document/layout.h"

namespace veltrix::document::testing {

class FakeFontHandle final : public FontHandle {
 public:
  explicit FakeFontHandle(const TFontRequest& request) : m_request(request) {}
  const TFontRequest& request() const { return m_request; }

 private:
  TFontRequest m_request;
};

inline TFontMetrics FakeMetrics(std::int32_t lfHeight) {
  const std::int32_t h = std::abs(lfHeight);
  TFontMetrics m;
  m.ascent = static_cast<std::int16_t>(h * 4 / 5);
  m.descent = static_cast<std::int16_t>(h / 5);
  for (int c = 0; c < 256; ++c) {
    const bool upper = (c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7) ||
                       c == 0x8A || c == 0x8C || c == 0x9F;
    m.widths[static_cast<std::size_t>(c)] = static_cast<std::int16_t>(c == ' ' ? h / 4
                                                                      : upper  ? h * 3 / 4
                                                                               : h / 2);
  }
  return m;
}

struct DrawnText {
  std::string text;
  std::int32_t x = 0;
  std::int32_t y = 0;
  TBox clip;
  std::int32_t height = 0;  // |lfHeight| of the font
  TColour colour;
  bool utf8 = false;  // the text of a UTF-8 run
};

class FakeTextDevice final : public TextDevice {
 public:
  std::unique_ptr<FontHandle> createFont(const TFontRequest& request,
                                         TFontMetrics& metrics) override {
    created.push_back(request);
    if (failFonts) return nullptr;
    metrics = FakeMetrics(request.lfHeight);
    return std::make_unique<FakeFontHandle>(request);
  }

  void drawText(const TSavedFont& font, TColour colour, std::int32_t x, std::int32_t y,
                const TBox& clip, std::span<const std::uint8_t> bytes, bool utf8) override {
    drawn.push_back(DrawnText{std::string(bytes.begin(), bytes.end()), x, y, clip,
                              std::abs(font.logFont.lfHeight), colour, utf8});
  }
  void invertBox(const TBox& box) override { inverted.push_back(box); }
  void pushClip(const TBox& box) override { clips.push_back(box); }
  void popClip() override { ++clipPops; }

  bool failFonts = false;
  std::vector<TFontRequest> created;
  std::vector<DrawnText> drawn;
  std::vector<TBox> inverted;
  std::vector<TBox> clips;
  int clipPops = 0;
};

}  // namespace veltrix::document::testing
