#pragma once
// The data directory's three TrueType faces, added to the application's fonts
// for as long as this object lives. Files that are missing or do not load are
// skipped; their faces are then drawn through substitutes.

#include <QString>

#include <vector>

namespace veltrix::document {

class DataFonts final {
 public:
  // Needs a QGuiApplication.
  explicit DataFonts(const QString& dataDirectory);
  ~DataFonts();
  DataFonts(const DataFonts&) = delete;
  DataFonts& operator=(const DataFonts&) = delete;

  // How many of the three files were added.
  int loadedCount() const { return static_cast<int>(m_ids.size()); }
  // The application-font ids of the added files.
  const std::vector<int>& ids() const { return m_ids; }

 private:
  std::vector<int> m_ids;
};

}  // namespace veltrix::document
