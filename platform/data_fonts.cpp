/*
 * Loads a data directory's fonts on construction and unloads the same ids on destruction.
 */
#include "platform/data_fonts.h"

#include "document/qt_font_source.h"

namespace veltrix::platform {

DataFonts::DataFonts(const QString& dataDirectory)
    : m_ids(document::loadDataFonts(dataDirectory)) {}

DataFonts::~DataFonts() {
  document::unloadDataFonts(m_ids);
}

}  // namespace veltrix::platform
