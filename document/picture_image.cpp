/*
 * Copies a decoded picture into a 32-bit QImage pixel by pixel, once its size has been accepted.
 */
#include "document/picture_image.h"

namespace veltrix::document {

QImage DibToQImage(const storage::DibImage& picture) {
  if (!storage::PictureSizeAccepted(picture.width, picture.height, picture.bitCount))
    return QImage();
  QImage image(picture.width, picture.height, QImage::Format_RGB32);
  // A null image here means the pixels could not be allocated, so there are no rows to fill.
  if (image.isNull()) return image;
  for (std::int32_t y = 0; y < picture.height; ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (std::int32_t x = 0; x < picture.width; ++x) {
      const storage::RgbColour colour = picture.PixelAt(x, y);
      line[x] = qRgb(colour.red, colour.green, colour.blue);
    }
  }
  return image;
}

}  // namespace veltrix::document
