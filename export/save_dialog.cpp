#include "export/save_dialog.h"

#include <QComboBox>
#include <QLineEdit>

namespace veltrix::exports {

namespace {

QString FileTypeText(std::string_view text) {
  return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

TmyFileSaveDialog::TmyFileSaveDialog(QWidget* parent, const QString& folder, const QString& name,
                                     SaveFormat format)
    : QFileDialog(parent) {
  // Qt's own dialog: its file-type list reports changes, and it runs as a
  // dialog of this program (so tests answer it without a window of the desktop's).
  setOption(QFileDialog::DontUseNativeDialog, true);
  setAcceptMode(QFileDialog::AcceptSave);
  setFileMode(QFileDialog::AnyFile);
  setNameFilters({FileTypeText(kRtfFileType), FileTypeText(kTextFileType)});
  selectNameFilter(FileTypeText(format == SaveFormat::kText ? kTextFileType : kRtfFileType));
  if (!folder.isEmpty()) setDirectory(folder);
  selectFile(name);
  // Connected after the dialog's own handler of the list, so the name box
  // ends as FileTypeChanged leaves it.
  if (auto* types = findChild<QComboBox*>(QStringLiteral("fileTypeCombo"))) {
    connect(types, &QComboBox::activated, this,
            [this, types](int index) { FileTypeChanged(types->itemText(index)); });
  }
}

SaveFormat TmyFileSaveDialog::chosenFormat() const {
  return selectedNameFilter() == FileTypeText(kTextFileType) ? SaveFormat::kText : SaveFormat::kRtf;
}

QString TmyFileSaveDialog::chosenPath() const {
  const QStringList files = selectedFiles();
  return files.isEmpty() ? QString() : files.front();
}

QString TmyFileSaveDialog::fileNameText() const {
  const auto* box = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  return box ? box->text() : QString();
}

void TmyFileSaveDialog::FileTypeChanged(const QString& fileType) {
  auto* box = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  if (!box) return;
  box->setText(
      QString::fromStdString(NameForFileType(box->text().toStdString(), fileType.toStdString())));
}

}  // namespace veltrix::exports
