/*
 * Checks that DataFonts registers the font files of a directory with Qt while it lives and
 * unregisters them when destroyed.
 */
#include "document/data_fonts.h"

#include <QFile>
#include <QFontDatabase>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "tests/qt_application.h"

namespace veltrix::document {
namespace {

TEST(DataFonts, AddsTheDataDirectorysFilesForItsLifetimeAndSkipsMissingOrBrokenOnes) {
  QTemporaryDir data;
  ASSERT_TRUE(data.isValid());
  // Needs DejaVu Sans installed at this path. The family name checked below comes from inside the
  // file, not from its new name.
  ASSERT_TRUE(QFile::copy(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"),
                          data.filePath(QStringLiteral("QVNPRO1.TTF"))));
  QFile broken(data.filePath(QStringLiteral("QVNSYM.TTF")));
  ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
  broken.write("not a font");
  broken.close();
  int id = -1;
  {
    const DataFonts fonts(data.path() + QLatin1Char('/'));
    ASSERT_EQ(fonts.loadedCount(), 1);
    // Kept outside the block so that the id can be looked up again after fonts is destroyed.
    id = fonts.ids().front();
    EXPECT_EQ(QFontDatabase::applicationFontFamilies(id),
              QStringList{QStringLiteral("DejaVu Sans")});
  }
  EXPECT_TRUE(QFontDatabase::applicationFontFamilies(id).isEmpty());
  const DataFonts none(QStringLiteral("/nonexistent/veltrix/"));
  EXPECT_EQ(none.loadedCount(), 0);
}

}  // namespace
}  // namespace veltrix::document
