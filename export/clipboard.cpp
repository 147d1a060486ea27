/*
 * Converts an entry into one QMimeData carrying text, RTF and HTML together, and hands it to the
 * clipboard only after the conversion has succeeded.
 */
#include "export/clipboard.h"

#include <QByteArray>
#include <QClipboard>
#include <QMimeData>
#include <QString>

#include <optional>

#include "export/clipboard_forms.h"

namespace veltrix::exports {

QMimeData* ClipboardMimeData(const ExportPart& entry, const ExportPart* tail) {
  const std::optional<ClipboardForms> forms = ExportClipboardForms(entry, tail);
  if (!forms) return nullptr;
  auto* data = new QMimeData;
  data->setText(QString::fromStdString(forms->text));
  // This QByteArray constructor copies the bytes, so the data stays valid after the local forms
  // are destroyed.
  data->setData(QStringLiteral("text/rtf"),
                QByteArray(reinterpret_cast<const char*>(forms->rtf.data()),
                           static_cast<qsizetype>(forms->rtf.size())));
  data->setHtml(QString::fromStdString(forms->html));
  return data;
}

bool CopyEntryToClipboard(QClipboard& clipboard, const ExportPart* entry, const ExportPart* tail,
                          QClipboard::Mode mode) {
  if (!entry) return false;
  QMimeData* data = ClipboardMimeData(*entry, tail);
  // Leaving before setMimeData is what keeps the clipboard's earlier content.
  if (!data) return false;
  clipboard.setMimeData(data, mode);  // the clipboard owns it from here
  return true;
}

}  // namespace veltrix::exports
