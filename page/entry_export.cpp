#include "page/entry_export.h"

#include <cstring>

#include <QAbstractPrintDialog>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>

#include "document/entry_view.h"
#include "document/tmz_file.h"
#include "export/clipboard.h"
#include "export/entry_printout.h"
#include "export/print_job.h"
#include "export/save_dialog.h"
#include "page/lookup.h"
#include "page/reader.h"
#include "platform/messages.h"
#include "resources/string_table.h"
#include "storage/archive.h"
#include "storage/data_files.h"
#include "storage/streams.h"

namespace veltrix::page {

namespace {

// The entry the view shows, as a part of its document; none when it shows nothing.
std::optional<exports::ExportPart> ShownEntry(const document::TDictionaryPage& page) {
  // The tests run in this order because each relies on the one before: the pointer is checked
  // before it is used, and a negative index is ruled out before the cast, where -1 would become
  // 4294967295.
  const document::TTMZFile* document = page.Document();
  if (!document || !document->IsLoaded() || page.EntryIndex() < 0 ||
      static_cast<std::uint32_t>(page.EntryIndex()) >= document->EntryCount())
    return std::nullopt;
  return exports::EntryPart(*document, static_cast<std::uint32_t>(page.EntryIndex()));
}

std::string ProductTitle() {
  const auto title = resources::FindResourceString(resources::kStringTitle);
  return title ? std::string(*title) : std::string();
}

}  // namespace

EntryExport::EntryExport(QWidget& owner, document::TDictionaryPage& page, Reader& reader,
                         platform::MessageService& messages, ModalRunner runModal,
                         PaletteSwitch enablePalettes)
    : m_owner(owner),
      m_page(page),
      m_reader(reader),
      m_messages(messages),
      m_runModal(std::move(runModal)),
      m_enablePalettes(std::move(enablePalettes)),
      m_defaultSaveName(exports::kInitialSaveName) {}

// Defined here because destroying m_printer needs the full QPrinter type, which the header only
// declares.
EntryExport::~EntryExport() = default;

QPrinter& EntryExport::printer() {
  // Made at the first print or preview: the print system (and its libraries)
  // is loaded only by a reader that prints.
  if (!m_printer) m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
  return *m_printer;
}

int EntryExport::runModal(QDialog& dialog) {
  return m_runModal ? m_runModal(dialog) : dialog.exec();
}

std::unique_ptr<document::TTMZFile> EntryExport::openCopyright() {
  std::unique_ptr<document::TTMZFile> copyright = m_page.OpenDocument(
      m_reader.dataDirectory() + storage::files::kCopyrightDocument, m_reader.archive());
  // A document that was opened but did not load counts as none, so callers need to test only for
  // null.
  if (!copyright || !copyright->IsLoaded()) return nullptr;
  return copyright;
}

void EntryExport::CopyEntry() {
  const std::optional<exports::ExportPart> entry = ShownEntry(m_page);
  if (entry) {
    // The tail refers to this document, so it has to stay alive until the clipboard call returns.
    const std::unique_ptr<document::TTMZFile> copyright = openCopyright();
    const exports::ExportPart tail =
        copyright ? exports::CopyrightPart(*copyright) : exports::ExportPart{};
    exports::CopyEntryToClipboard(*QApplication::clipboard(), &*entry, copyright ? &tail : nullptr);
  }
  m_messages.ShowMessage(std::string(kCopiedMessage), ProductTitle(), platform::MessageIcon::kNone);
}

bool EntryExport::CopySelection(QClipboard::Mode mode) {
  const document::TTMZFile* document = m_page.Document();
  const document::TTextRange selected = m_page.Selection();
  if (!document || !document->IsLoaded() || selected.empty()) return false;
  QClipboard& clipboard = *QApplication::clipboard();
  if (mode == QClipboard::Selection && !clipboard.supportsSelection()) return false;
  const exports::ExportPart part{document, selected.start, selected.end - selected.start};
  return exports::CopyEntryToClipboard(clipboard, &part, nullptr, mode);
}

void EntryExport::SaveEntryAs() {
  exports::TmyFileSaveDialog dialog(&m_owner, m_saveFolder,
                                    QString::fromStdString(m_defaultSaveName), m_saveFormat);
  m_enablePalettes(false);
  const int result = runModal(dialog);
  if (result == QDialog::Accepted && !dialog.chosenPath().isEmpty()) {
    m_saveFormat = dialog.chosenFormat();
    const QFileInfo chosen(dialog.chosenPath());
    // The bare name is kept, so the next save proposes it in the folder last used.
    // It is kept in UTF-8, as the file system names it: a name in Greek or
    // Arabic letters is the file written, not one of question marks.
    m_defaultSaveName =
        exports::WithSaveExtension(chosen.fileName().toStdString(), m_saveFormat);
    m_saveFolder = chosen.absolutePath();
    const QString shownPath =
        m_saveFolder + QLatin1Char('/') + QString::fromStdString(m_defaultSaveName);
    const std::string path = QFile::encodeName(shownPath).toStdString();
    const std::optional<exports::ExportPart> entry = ShownEntry(m_page);
    std::unique_ptr<document::TTMZFile> copyright;
    exports::ExportPart tail;
    if (entry) {
      copyright = openCopyright();
      if (copyright) tail = exports::CopyrightPart(*copyright);
    }
    // A file that cannot be written is left as it was, and the user is told so:
    // closing the dialog without a word would read as a save that worked.
    const storage::Status saved = exports::SaveEntryFile(
        path, m_saveFormat, entry ? &*entry : nullptr, copyright ? &tail : nullptr);
    if (!saved.ok()) {
      // The name as the file system has it, in whatever letters.
      m_messages.ShowUtf8Message(
          FormatText(kSaveFailed, shownPath.toStdString()) + "\n\n" + saved.message(),
          ProductTitle(), platform::MessageIcon::kError);
    }
  }
  m_enablePalettes(true);
}

std::unique_ptr<document::TTMZFile> EntryExport::loadPrintoutDocument(const char* itemName) {
  storage::TDataBase* archive = m_reader.archive();
  if (!archive) return nullptr;
  auto document = std::make_unique<document::TTMZFile>();
  storage::Status found = storage::kNotFound;
  const storage::Status opened = document->OpenItem(*archive, itemName, &found);
  // A missing item is no error: the pages go without that header or footer.
  if (!found.ok()) return nullptr;
  if (opened.ok()) return document;
  m_messages.ShowMessage(FormatText(kPrintoutOpenFailed, itemName),
                         std::string(document::kFileOpenErrorCaption),
                         platform::MessageIcon::kError);
  return nullptr;
}

std::unique_ptr<exports::TEntryPrintout> EntryExport::MakePrintout() {
  // Override cursors form a stack, so this call needs its matching restoreOverrideCursor; an early
  // return between them would leave the wait cursor on.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  std::unique_ptr<document::TTMZFile> title = loadPrintoutDocument(storage::files::kTitleDocument);
  std::unique_ptr<document::TTMZFile> copyright =
      loadPrintoutDocument(storage::files::kCopyrightDocument);
  QApplication::restoreOverrideCursor();
  const std::optional<exports::ExportPart> entry = ShownEntry(m_page);
  // The printout takes a start and an end, not a length: position 100 with length 40 becomes 100
  // and 140. With no entry shown it gets a null document and an empty range. The entry's document
  // still belongs to the page, unlike the two that are moved in.
  return std::make_unique<exports::TEntryPrintout>(
      m_reader.currentHeadword(), entry ? entry->document : nullptr, entry ? entry->position : 0,
      entry ? entry->position + entry->length : 0, std::move(title), std::move(copyright));
}

void EntryExport::PrintEntry() {
  m_enablePalettes(false);
  const std::unique_ptr<exports::TEntryPrintout> printout = MakePrintout();
  exports::NamePrintJob(printer(), *printout);
  QPrintDialog dialog(&printer(), &m_owner);
  // No page range and no selection: every page is printed.
  dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
  dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
  dialog.setOption(QAbstractPrintDialog::PrintCurrentPage, false);
  dialog.setOption(QAbstractPrintDialog::PrintToFile, true);
  if (runModal(dialog) == QDialog::Accepted) exports::PrintEntryPages(printer(), *printout);
  m_enablePalettes(true);
}

void EntryExport::PrintPreview() {
  m_enablePalettes(false);
  const std::unique_ptr<exports::TEntryPrintout> printout = MakePrintout();
  QPrintPreviewDialog preview(&printer(), &m_owner);
  QObject::connect(
      &preview, &QPrintPreviewDialog::paintRequested, &preview,
      [&printout](QPrinter* printer) { exports::PrintEntryPages(*printer, *printout); });
  runModal(preview);
  m_enablePalettes(true);
}

}  // namespace veltrix::page
