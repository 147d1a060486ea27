#pragma once
// The PNG and PDF output of veltrix-lookup: one entry drawn by the typesetting
// engine at a given width, or printed page by page, with the data directory's
// special faces.

#include <string>

#include "tools/veltrix-lookup/lookup_tool.h"

namespace veltrix::tools {

// Renders the entry and saves it as PNG. Creates the Qt application object
// when the process has none, on the offscreen platform unless QT_QPA_PLATFORM
// names another, so no display is needed. Loads the special faces of the
// request's data directory once per directory. False with `error` set when
// the image cannot be drawn or saved.
bool RenderEntryPng(const PngRequest& request, std::string& error);

// Prints the entry through the reader's printout (page/entry_export.h uses the
// same one) to a PDF file: A4 at 300 dpi, header, footer and page numbers.
// The application object and the fonts as for RenderEntryPng.
bool RenderEntryPdf(PdfRequest& request, std::string& error);

}  // namespace veltrix::tools
