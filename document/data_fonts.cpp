/*
 * Registers the data directory's fonts on construction and unloads the same ids on destruction.
 */
#include "document/data_fonts.h"

#include "document/qt_font_source.h"

namespace veltrix::document {

DataFonts::DataFonts(const QString& dataDirectory) : m_ids(loadDataFonts(dataDirectory)) {}

DataFonts::~DataFonts() {
  unloadDataFonts(m_ids);
}

}  // namespace veltrix::document
