#pragma once
// The reader's images by resource number, from the Qt resource system.

#include <QCursor>
#include <QIcon>
#include <QPixmap>

namespace veltrix::resources {

inline constexpr int kIconProgram = 1001;
inline constexpr int kIconAbout = 1002;
inline constexpr int kCursorHotSpot = 3000;

// Makes the images of this library visible to the Qt resource system; call
// once before the first image is loaded (the images live in a static library).
void InitResourceImages();

// Icon `id` (a null pixmap for an unknown number).
QPixmap LoadIconPixmap(int id);
QIcon LoadIcon(int id);
// Bitmap `id` (a null pixmap for an unknown number).
QPixmap LoadBitmap(int id);
// Cursor `id` with its hot spot; the arrow for an unknown number.
QCursor LoadCursor(int id);

}  // namespace veltrix::resources
