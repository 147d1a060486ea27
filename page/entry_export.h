#pragma once
// Copy Entry, Save Entry As and Print Entry of the dictionary window: the
// entry on display (with the copyright notice) to the clipboard, to a file
// (RTF or DOS Text) and to the printer, with a print preview beside them.
//
// The commands run on the window's thread. Their dialogs run through the
// window's modal runner, and the window disables its palettes around them.

#include <QClipboard>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "export/save_entry.h"

class QDialog;
class QPrinter;
class QWidget;

namespace veltrix::platform {
class MessageService;
}
namespace veltrix::document {
class TDictionaryPage;
class TTMZFile;
}  // namespace veltrix::document
namespace veltrix::storage {
class TDataBase;
}
namespace veltrix::exports {
class TEntryPrintout;
}

namespace veltrix::page {

class Reader;

inline constexpr std::string_view kCopiedMessage =
    "The entry was successfully copied to the clipboard.";
// The printout's message for a title or copyright document that exists but
// does not load.
inline constexpr std::string_view kPrintoutOpenFailed = "Could not open file '%s'.";
// A save that wrote nothing: the file's name, then the system's reason.
inline constexpr std::string_view kSaveFailed = "Could not save the entry as '%s'.";

class EntryExport {
 public:
  using ModalRunner = std::function<int(QDialog&)>;
  using PaletteSwitch = std::function<void(bool enable)>;

  // All references must outlive the object; `owner` owns the dialogs.
  EntryExport(QWidget& owner, document::TDictionaryPage& page, Reader& reader,
              platform::MessageService& messages, ModalRunner runModal,
              PaletteSwitch enablePalettes);
  ~EntryExport();
  EntryExport(const EntryExport&) = delete;
  EntryExport& operator=(const EntryExport&) = delete;

  // Command 24323: the three clipboard forms, then the message, in every case.
  void CopyEntry();
  // The text selected in the entry view, in the same three forms (without
  // the notice, without a message), to the clipboard or to the X primary
  // selection (where the platform has one). False without a selection.
  bool CopySelection(QClipboard::Mode mode);
  // Command 5110: the save dialog, then the file.
  void SaveEntryAs();
  // Command 24337: the print dialog (no page range), then every page.
  void PrintEntry();
  // The print preview over the same printout.
  void PrintPreview();

  // The name (UTF-8) and type the next save proposes, and the folder it opens in.
  const std::string& defaultSaveName() const { return m_defaultSaveName; }
  exports::SaveFormat saveFormat() const { return m_saveFormat; }
  const QString& saveFolder() const { return m_saveFolder; }
  // The printer of the print and preview commands, made at its first use.
  QPrinter& printer();

  // The printout of the entry on display, with its title and copyright
  // documents loaded from the dictionary archive (messages for those that
  // exist but do not load).
  std::unique_ptr<exports::TEntryPrintout> MakePrintout();

 private:
  int runModal(QDialog& dialog);
  // The copyright document through the entry view (its messages), or none.
  std::unique_ptr<document::TTMZFile> openCopyright();
  std::unique_ptr<document::TTMZFile> loadPrintoutDocument(const char* itemName);

  QWidget& m_owner;
  document::TDictionaryPage& m_page;
  Reader& m_reader;
  platform::MessageService& m_messages;
  ModalRunner m_runModal;
  PaletteSwitch m_enablePalettes;

  std::string m_defaultSaveName;
  exports::SaveFormat m_saveFormat = exports::SaveFormat::kRtf;
  QString m_saveFolder;
  std::unique_ptr<QPrinter> m_printer;
};

}  // namespace veltrix::page
