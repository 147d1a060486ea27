#pragma once
// The PNG output of veltrix-lookup: one entry drawn by the typesetting engine
// at a given width, with the data directory's special faces.

#include <string>

#include "tools/veltrix-lookup/lookup_tool.h"

namespace veltrix::tools {

// Renders the entry and saves it as PNG. Creates the Qt application object
// when the process has none, on the offscreen platform unless QT_QPA_PLATFORM
// names another, so no display is needed. Loads the special faces of the
// request's data directory once per directory. False with `error` set when
// the image cannot be drawn or saved.
bool RenderEntryPng(const PngRequest& request, std::string& error);

}  // namespace veltrix::tools
