// Renders the pictures of the children's sample dictionary from the Noto
// Color Emoji font (Debian package fonts-noto-color-emoji, SIL Open Font
// License 1.1): one small and one large PNG per headword.
//
// Usage: make_pictures OUTDIR [FONTFILE]
// Writes OUTDIR/<headword>.png (small) and OUTDIR/large/<headword>.png.

#include <QDir>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTextStream>

#include <cstdio>

#include "tools/veltrix-build/pictures.h"

namespace {

// One picture to draw. The headword is also the file name, so it must be unique in the table, or a
// later row would overwrite the picture of an earlier one. main reads it as Latin-1.
struct Subject {
  const char* headword;
  const char* emoji;  // UTF-8
  // The value is 0xAARRGGBB: 0xFFE0F0FF has red E0, green F0 and blue FF. QColor::fromRgb in
  // Render ignores the alpha byte, so the backdrop is opaque whatever stands there.
  QRgb backdrop;      // a soft colour behind the subject
};

// Simple words a young reader looks up: animals, fruit and things.
const Subject kSubjects[] = {
    {"apple", "\xF0\x9F\x8D\x8E", 0xFFFFF4E0},
    {"ball", "\xE2\x9A\xBD", 0xFFE0F4E0},
    {"banana", "\xF0\x9F\x8D\x8C", 0xFFE8F0FF},
    {"bear", "\xF0\x9F\x90\xBB", 0xFFE8F4E0},
    {"bee", "\xF0\x9F\x90\x9D", 0xFFE8F0FF},
    {"bird", "\xF0\x9F\x90\xA6", 0xFFFFF4E0},
    {"boat", "\xE2\x9B\xB5", 0xFFE0F0FF},
    {"book", "\xF0\x9F\x93\x96", 0xFFFFF0E8},
    {"bus", "\xF0\x9F\x9A\x8C", 0xFFE8F4FF},
    {"butterfly", "\xF0\x9F\xA6\x8B", 0xFFFFF8E0},
    {"cake", "\xF0\x9F\x8E\x82", 0xFFF0E8FF},
    {"car", "\xF0\x9F\x9A\x97", 0xFFE8F4FF},
    {"carrot", "\xF0\x9F\xA5\x95", 0xFFE8F8E8},
    {"cat", "\xF0\x9F\x90\x88", 0xFFFFF0E0},
    {"cherry", "\xF0\x9F\x8D\x92", 0xFFF0FFF0},
    {"chicken", "\xF0\x9F\x90\x94", 0xFFE8F8E8},
    {"clock", "\xF0\x9F\x95\x92", 0xFFF4F0E8},
    {"cow", "\xF0\x9F\x90\x84", 0xFFE8F8E0},
    {"dog", "\xF0\x9F\x90\x95", 0xFFE8F0FF},
    {"duck", "\xF0\x9F\xA6\x86", 0xFFE0F0FF},
    {"elephant", "\xF0\x9F\x90\x98", 0xFFFFF4E0},
    {"fish", "\xF0\x9F\x90\x9F", 0xFFE0F4FF},
    {"flower", "\xF0\x9F\x8C\xB8", 0xFFE8F8E8},
    {"frog", "\xF0\x9F\x90\xB8", 0xFFF0F8FF},
    {"giraffe", "\xF0\x9F\xA6\x92", 0xFFE8F4FF},
    {"grapes", "\xF0\x9F\x8D\x87", 0xFFF4FFE8},
    {"hat", "\xF0\x9F\x8E\xA9", 0xFFFFF0E8},
    {"horse", "\xF0\x9F\x90\x8E", 0xFFE8F8E0},
    {"house", "\xF0\x9F\x8F\xA0", 0xFFE0F0FF},
    {"kite", "\xF0\x9F\xAA\x81", 0xFFE0F0FF},
    {"lemon", "\xF0\x9F\x8D\x8B", 0xFFE8F0FF},
    {"lion", "\xF0\x9F\xA6\x81", 0xFFE8F8E0},
    {"monkey", "\xF0\x9F\x90\x92", 0xFFE8F8E0},
    {"moon", "\xF0\x9F\x8C\x99", 0xFF283C64},
    {"mouse", "\xF0\x9F\x90\x81", 0xFFFFF4E0},
    {"orange", "\xF0\x9F\x8D\x8A", 0xFFE8F4FF},
    {"owl", "\xF0\x9F\xA6\x89", 0xFFE8ECF8},
    {"pear", "\xF0\x9F\x8D\x90", 0xFFFFF0E8},
    {"penguin", "\xF0\x9F\x90\xA7", 0xFFE0F0FF},
    {"pig", "\xF0\x9F\x90\x96", 0xFFE8F8E0},
    {"rabbit", "\xF0\x9F\x90\x87", 0xFFE8F8E8},
    {"sheep", "\xF0\x9F\x90\x91", 0xFFE0F4E0},
    {"snail", "\xF0\x9F\x90\x8C", 0xFFE8F8E8},
    {"star", "\xE2\xAD\x90", 0xFF283C64},
    {"strawberry", "\xF0\x9F\x8D\x93", 0xFFF0FFF0},
    {"sun", "\xE2\x98\x80\xEF\xB8\x8F", 0xFFE0F0FF},
    {"tiger", "\xF0\x9F\x90\x85", 0xFFE8F8E0},
    {"train", "\xF0\x9F\x9A\x82", 0xFFE8F4FF},
    {"tree", "\xF0\x9F\x8C\xB3", 0xFFE0F0FF},
    {"turtle", "\xF0\x9F\x90\xA2", 0xFFE0F4FF},
    {"umbrella", "\xE2\x98\x82\xEF\xB8\x8F", 0xFFFFF4E0},
    {"whale", "\xF0\x9F\x90\x8B", 0xFFE0F0FF},
    {"zebra", "\xF0\x9F\xA6\x93", 0xFFE8F8E0},
};

// The subject centred on a soft backdrop with a thin border, drawn at four
// times the size and scaled down smoothly.
QImage Render(const Subject& s, const QString& family, int width, int height) {
  // Each pixel of the result is made from a block of 4 by 4 drawn ones, which smooths the edges.
  // Every measure below is a multiple of `scale`, so changing it alters the quality but not the
  // layout.
  const int scale = 4;
  QImage big(width * scale, height * scale, QImage::Format_ARGB32_Premultiplied);
  big.fill(QColor::fromRgb(s.backdrop));
  QPainter p(&big);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  QFont font(family);
  // The glyph takes 72% of the shorter side. For a picture of 100 by 80 this is 80 * 4 * 0.72 =
  // 230 pixels, about 58 after scaling down. A size in pixels rather than points keeps the result
  // independent of the screen's resolution.
  font.setPixelSize(static_cast<int>(std::min(width, height) * scale * 0.72));
  p.setFont(font);
  p.drawText(QRect(0, 0, big.width(), big.height()), Qt::AlignCenter, QString::fromUtf8(s.emoji));
  // The pen is 8 pixels wide and centred on a rectangle inset by 4, so it covers pixels 0 to 8
  // from each edge. Nothing is clipped, and the border comes out 2 pixels wide.
  p.setPen(QPen(QColor(90, 90, 90), scale * 2));
  p.setBrush(Qt::NoBrush);
  p.drawRect(QRectF(scale, scale, big.width() - 2.0 * scale, big.height() - 2.0 * scale));
  // Painting has to end before the image is read; otherwise `p` would stay active on `big` until
  // the function returns.
  p.end();
  // `big` is an exact multiple of the target size, so ignoring the aspect ratio distorts nothing.
  // Dropping the alpha channel loses nothing either, as the backdrop filled the whole image.
  return big.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
      .convertToFormat(QImage::Format_RGB32);
}

}  // namespace

int main(int argc, char** argv) {
  // Qt needs the application object before fonts are loaded or text is drawn. On a machine without
  // a display, QT_QPA_PLATFORM=offscreen lets it start.
  QGuiApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: make_pictures OUTDIR [FONTFILE]\n");
    return 2;
  }
  const QString out = QString::fromLocal8Bit(argv[1]);
  const QString fontFile =
      argc > 2 ? QString::fromLocal8Bit(argv[2])
               : QStringLiteral("/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf");
  const int id = QFontDatabase::addApplicationFont(fontFile);
  if (id < 0) {
    std::fprintf(stderr, "make_pictures: cannot load %s (Debian package fonts-noto-color-emoji)\n",
                 qPrintable(fontFile));
    return 1;
  }
  // The family name is asked of the loaded font, so that another FONTFILE works without a change
  // here. value(0) gives an empty string instead of failing when the list is empty.
  const QString family = QFontDatabase::applicationFontFamilies(id).value(0);
  // Creates OUTDIR along with "large" and also succeeds when both exist, so the program can be run
  // again. LargePicturePath in media.cpp looks for the large form in this same subdirectory.
  if (!QDir().mkpath(out + "/large")) {
    std::fprintf(stderr, "make_pictures: cannot create %s\n", qPrintable(out));
    return 1;
  }
  for (const Subject& s : kSubjects) {
    const QString name = QString::fromLatin1(s.headword) + ".png";
    // Each size is rendered by itself rather than scaled from the other, and the large one is
    // skipped when the small one cannot be saved. PNG is lossless: Qt takes the 9, on a scale up
    // to 100, as a wish for strong compression, not for lower quality.
    const bool ok =
        Render(s, family, veltrix::build::kSmallPictureWidth, veltrix::build::kSmallPictureHeight)
            .save(out + "/" + name, "PNG", 9) &&
        Render(s, family, veltrix::build::kLargePictureWidth, veltrix::build::kLargePictureHeight)
            .save(out + "/large/" + name, "PNG", 9);
    if (!ok) {
      std::fprintf(stderr, "make_pictures: cannot write %s\n", qPrintable(name));
      // Stops at the first failure; pictures already written stay in OUTDIR.
      return 1;
    }
  }
  std::printf("wrote %zu pictures to %s\n", std::size(kSubjects), qPrintable(out));
  return 0;
}
