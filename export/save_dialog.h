#pragma once
// The save dialog of Save Entry As: a file dialog with the two file types,
// which renames the proposed file when the user picks the other type.

#include <QFileDialog>

#include "export/save_entry.h"

namespace veltrix::exports {

class TmyFileSaveDialog final : public QFileDialog {
  Q_OBJECT

 public:
  // Proposes `name` in `folder` (empty: the current folder) with `format`
  // selected; asks before overwriting a file.
  TmyFileSaveDialog(QWidget* parent, const QString& folder, const QString& name, SaveFormat format);

  // The file type chosen (1 or 2), and the path chosen.
  SaveFormat chosenFormat() const;
  QString chosenPath() const;
  // The text of the file-name box.
  QString fileNameText() const;

  // The file type changed to `fileType`: the name box follows it
  // (NameForFileType).
  void FileTypeChanged(const QString& fileType);
};

}  // namespace veltrix::exports
