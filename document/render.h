#pragma once
// Rendering one entry of a document to an image, as the entry view shows it
// at a given width: white background, text 2 pixels inside the edges, the
// entry's picture (if any) at the top right with the first lines beside it.

#include <QImage>

#include <cstdint>

#include "document/layout.h"
#include "document/tmz_file.h"

namespace veltrix::document {

struct RenderOptions {
  int dotsPerInch = 96;
  double zoom = 1.0;
  QImage picture;                          // drawn at the top right when not null
  const THighlight* highlights = nullptr;  // a highlight list, or none
};

struct RenderedEntry {
  QImage image;
  TWYSIWYGMapping mapping;  // of the image
  TBox area;                // the text area in logical units
  TLineTable lines;         // the entry's lines from the area's top
};

// Lays out entry n of a document at a width in pixels and draws it into an
// image just tall enough for every line. An empty document or an entry past
// the last one gives a white image with nothing drawn. Needs a QGuiApplication.
RenderedEntry renderEntryWithLayout(const TTMZFile& document, std::uint32_t entry, int pixelWidth,
                                    const RenderOptions& options = {});
QImage renderEntry(const TTMZFile& document, std::uint32_t entry, int pixelWidth,
                   const RenderOptions& options = {});

}  // namespace veltrix::document
