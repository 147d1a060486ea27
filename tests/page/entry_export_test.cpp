#include "page/entry_export.h"

#include <cerrno>
#include <cstring>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QMimeData>
#include <QPrintDialog>
#include <QPrinter>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/settings.h"
#include "document/entry_view.h"
#include "export/clipboard_forms.h"
#include "export/save_dialog.h"
#include "export/save_entry.h"
#include "page/dictionary_window.h"
#include "platform/messages.h"
#include "storage/archive.h"
#include "storage/archive_items.h"
#include "storage/data_files.h"
#include "tests/command_output.h"
#include "tests/qt_application.h"
#include "tests/temp_dir.h"
#include "tools/veltrix-build/compiler.h"

namespace veltrix::page {
namespace {

namespace fs = std::filesystem;

// Shared by the source text and the print test, which looks for each row and expects exactly three
// pages. Changing this number means checking that page count again.
constexpr int kLongLines = 150;

// The first entry holds characters that look like markup but are plain content, so the tests can
// tell escaped output (HTML) from literal output (text).
std::string Source() {
  std::string source =
      "%title Test Dictionary\n"
      "%copyright (C) 2026 Orvandel Press\n"
      "%entry dictionary\n"
      "A book of the words of a language; <b>bold</b> & \"quoted\".\n\n"
      "%entry long\n";
  for (int i = 1; i <= kLongLines; ++i) {
    char line[32];
    // The zero padding keeps one row's label from being part of another's. Without it, a search
    // for "row1" would also match row10 to row19 and row100 to row150, and the print test could
    // not count each row once.
    std::snprintf(line, sizeof line, "row%03d\n\n", i);
    source += line;
  }
  source += "%entry whale\nA very large sea mammal.\n";
  // Two homographs: the word list numbers them "for (1)" and "for (2)".
  source += "%entry for\nBecause of.\n\n%entry for\nIn favour of.\n";
  return source;
}

// A failed ASSERT returns from this helper alone, so the caller goes on to its next step. ASSERT
// also needs the function to return void, which is why errors are not passed back as a result.
void BuildData(const fs::path& directory) {
  build::SourceDocument document;
  std::string error;
  ASSERT_TRUE(build::ParseSource(Source(), "test.src", document, error)) << error;
  build::BuildOptions options;
  options.outputDirectory = directory.string();
  options.withMedia = false;
  build::BuildSummary summary;
  ASSERT_TRUE(build::BuildDataDirectory(document, options, summary, error)) << error;
}

// Removes an item from the dictionary archive, or replaces it with bytes that
// are no entry document.
void ChangeItem(const fs::path& directory, const std::string& name, bool damage) {
  storage::TDataBase archive;
  ASSERT_EQ(archive.Open((directory / "vurel.qvn").string(), storage::OpenMode::kUpdate).code(),
            storage::kOk);
  std::unique_ptr<storage::TDataBaseItem> item;
  ASSERT_EQ(archive.FindItem(name, item).code(), storage::kOk);
  // The old item goes first, so that the replacement added below does not share its name with the
  // original.
  ASSERT_EQ(archive.DeleteItem(*item).code(), storage::kOk);
  if (damage) {
    const char garbage[] = "this is no entry document";
    // The item keeps its name, so it is still found in the archive and the failure comes when it
    // is loaded. The array's end includes the closing zero, which makes 26 bytes for 25
    // characters.
    ASSERT_EQ(storage::AddItem(archive, name,
                               std::vector<std::uint8_t>(std::begin(garbage), std::end(garbage)))
                  .code(),
              storage::kOk);
  }
  ASSERT_EQ(archive.Close().code(), storage::kOk);
}

// Binary mode keeps line ends as they are in the file, which the check for "\r\n" relies on. A
// file that cannot be opened gives an empty string, not an error.
std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

using veltrix::testing::CommandOutput;

// The search resumes one character after each match, so overlapping matches count too: "aa" occurs
// twice in "aaa".
std::size_t Count(const std::string& text, const std::string& word) {
  std::size_t count = 0;
  for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1))
    ++count;
  return count;
}

// The directory and its dictionaries are shared by the whole suite, while the settings, the
// message recorder and the window belong to one test. Files written under "out" therefore stay for
// the tests that follow, and each test uses file names of its own there.
class EntryExportTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_temp = std::make_unique<veltrix::testing::TempDir>("veltrix-entry-export");
    s_root = s_temp->path();
    BuildData(s_root / "data");
    BuildData(s_root / "bare");
    // Here the items are gone altogether; in "damaged" they exist but cannot be read. Printing
    // treats the two cases differently: it is silent about a missing item and reports an
    // unreadable one.
    ChangeItem(s_root / "bare", storage::files::kCopyrightDocument, false);
    ChangeItem(s_root / "bare", storage::files::kTitleDocument, false);
    BuildData(s_root / "damaged");
    ChangeItem(s_root / "damaged", storage::files::kTitleDocument, true);
    ChangeItem(s_root / "damaged", storage::files::kCopyrightDocument, true);
    fs::create_directories(s_root / "out");
  }
  static void TearDownTestSuite() { s_temp.reset(); }

  void open(const char* data = "data") {
    // The old window goes before the messages are cleared, so nothing it might report while
    // closing is counted. Whatever the new window reports during setup or its first lookup does
    // stay in the list, so a test that expects no messages covers the opening as well.
    m_window.reset();
    m_messages.messages.clear();
    m_window =
        std::make_unique<TDictionaryWindow>(m_settings, m_messages, (s_root / data).string() + "/");
    m_window->resize(588, 397);
    m_window->SetUp((s_root / "veltrix.ini").string());
    m_window->LookUpWord("dictionary", false);
  }

  void show(const char* word) { m_window->LookUpWord(word, false); }

  // The shown entry's parts as the commands convert them.
  exports::ExportPart shownEntry() const {
    const document::TDictionaryPage& page = *m_window->entryView();
    return exports::EntryPart(*page.Document(), static_cast<std::uint32_t>(page.EntryIndex()));
  }
  // The caller owns the document and keeps it in a local variable for as long as the part made
  // from it is in use. The tests call this with the complete dictionary open, because they
  // dereference the result without a check.
  std::unique_ptr<document::TTMZFile> copyright() {
    return m_window->entryView()->OpenDocument("cpright.tmz", m_window->reader().archive());
  }

  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (const auto& m : m_messages.messages) out.push_back(m.text);
    return out;
  }

  // Runs the save dialog: picks `fileType` in its list (as the user does),
  // then `name` in `folder`, and accepts.
  void save(const std::string& name, int fileType, const fs::path& folder) {
    // The runner captures the parameters by reference, so it must not run after this function
    // returns. Code that opens another dialog has to install its own runner first.
    m_window->setModalRunner([&](QDialog& dialog) {
      auto& saveDialog = dynamic_cast<exports::TmyFileSaveDialog&>(dialog);
      auto* types = saveDialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
      EXPECT_NE(types, nullptr);
      if (types) {
        // File types count from 1 and list rows from 0: type 2, plain text, is row 1. Qt emits
        // activated() when the user picks a row but not when code calls setCurrentIndex(), so the
        // signal is sent by hand to make the dialog react.
        types->setCurrentIndex(fileType - 1);
        emit types->activated(fileType - 1);
      }
      saveDialog.setDirectory(QString::fromStdString(folder.string()));
      // The name is set after the type because a change of type rewrites the name in the dialog.
      // In this order the command receives the name exactly as the test gave it, with or without
      // an extension.
      saveDialog.selectFile(QString::fromStdString(name));
      return int(QDialog::Accepted);
    });
    // True means that the command was handled, not that a file was written: the tests that save to
    // a missing folder or over a directory pass this check too.
    EXPECT_TRUE(m_window->HandleCommand(app::kCmdSaveEntry));
  }

  // Prints through the print dialog to a PDF at 300 dpi.
  void printToPdf(const fs::path& pdf) {
    m_window->setModalRunner([&](QDialog& dialog) {
      auto& print = dynamic_cast<QPrintDialog&>(dialog);
      // The dialog must not offer a choice of pages.
      EXPECT_FALSE(print.testOption(QAbstractPrintDialog::PrintPageRange));
      // The settings go straight into the dialog's own printer, which the command prints with once
      // the runner returns Accepted.
      print.printer()->setOutputFormat(QPrinter::PdfFormat);
      print.printer()->setOutputFileName(QString::fromStdString(pdf.string()));
      print.printer()->setResolution(300);
      return int(QDialog::Accepted);
    });
    EXPECT_TRUE(m_window->HandleCommand(app::kCmdPrintEntry));
  }

  static fs::path s_root;
  static inline std::unique_ptr<veltrix::testing::TempDir> s_temp;
  app::Settings m_settings;
  platform::RecordingMessages m_messages;
  // Declared last, so it is destroyed first, while the settings and the message recorder handed to
  // it still exist.
  std::unique_ptr<TDictionaryWindow> m_window;
};

fs::path EntryExportTest::s_root;

TEST_F(EntryExportTest, CopyPutsTheThreeFormsWithTheNoticeOnTheClipboard) {
  open();
  ASSERT_EQ(m_window->CommandEnabled(app::kCmdCopyEntry), true);
  // Emptied first, so that the data found below must come from this command and not from an
  // earlier test.
  QApplication::clipboard()->clear();
  EXPECT_TRUE(m_window->HandleCommand(app::kCmdCopyEntry));
  ASSERT_EQ(m_messages.messages.size(), 1u);
  EXPECT_EQ(m_messages.messages[0].text, "The entry was successfully copied to the clipboard.");
  EXPECT_EQ(m_messages.messages[0].caption, "Orvandel's Tervane Dictionary on Veltrix");
  EXPECT_EQ(m_messages.messages[0].icon, platform::MessageIcon::kNone);

  const QMimeData* data = QApplication::clipboard()->mimeData();
  ASSERT_NE(data, nullptr);
  const auto notice = copyright();
  const exports::ExportPart tail = exports::CopyrightPart(*notice);
  // The command must produce the same RTF as a direct conversion of the entry with the notice as
  // its tail. The comparison is byte for byte.
  const auto rtf = exports::ExportRtf(shownEntry(), &tail);
  ASSERT_TRUE(rtf.has_value());
  const QByteArray copied = data->data(QStringLiteral("text/rtf"));
  EXPECT_EQ(std::string(copied.constData(), static_cast<std::size_t>(copied.size())),
            std::string(rtf->begin(), rtf->end()));
  const std::string text = data->text().toStdString();
  EXPECT_NE(text.find("A book of the words of a language"), std::string::npos) << text;
  // On the clipboard a blank line made of bare line feeds parts the notice from the entry; the
  // saved text file uses "\r\n" in the same place.
  EXPECT_NE(text.find("\n\n(C) 2026 Orvandel Press"), std::string::npos) << text;
  ASSERT_TRUE(data->hasHtml());
  const std::string html = data->html().toStdString();
  // The tags in the source are content, so they must arrive as visible characters and not turn the
  // word bold.
  EXPECT_NE(html.find("&lt;b&gt;bold&lt;/b&gt; &amp; &quot;quoted&quot;"), std::string::npos)
      << html;
  EXPECT_NE(html.find("Orvandel Press"), std::string::npos);
}

TEST_F(EntryExportTest, CopyWithoutTheNoticeReportsItAndStillCopiesTheEntry) {
  open("bare");
  QApplication::clipboard()->clear();
  EXPECT_TRUE(m_window->HandleCommand(app::kCmdCopyEntry));
  ASSERT_EQ(m_messages.messages.size(), 2u);
  EXPECT_EQ(m_messages.messages[0].caption, "File Open Error");
  // A match of rfind() from position 0 can lie only at the very start, so this tests the beginning
  // of the message. The name is looked for separately, which leaves open what stands in front of
  // it.
  EXPECT_EQ(m_messages.messages[0].text.rfind("Could not open file '", 0), 0u);
  EXPECT_NE(m_messages.messages[0].text.find("cpright.tmz"), std::string::npos);
  EXPECT_EQ(m_messages.messages[1].text, "The entry was successfully copied to the clipboard.");
  const QMimeData* data = QApplication::clipboard()->mimeData();
  ASSERT_NE(data, nullptr);
  // Without a tail the conversion gives the entry alone, and the clipboard must hold just that.
  const auto rtf = exports::ExportRtf(shownEntry(), nullptr);
  const QByteArray copied = data->data(QStringLiteral("text/rtf"));
  EXPECT_EQ(std::string(copied.constData(), static_cast<std::size_t>(copied.size())),
            std::string(rtf->begin(), rtf->end()));
  EXPECT_EQ(data->text().toStdString().find("Orvandel"), std::string::npos);
}

TEST_F(EntryExportTest, SaveNamesTheFileByItsTypeAndProposesItNextTime) {
  open();
  const fs::path folder = s_root / "out";
  EntryExport& exporter = m_window->entryExport();
  // These are the proposals before anything has been saved; each successful save below replaces
  // them.
  EXPECT_EQ(exporter.defaultSaveName(), "Veltrix.rtf");
  EXPECT_EQ(exporter.saveFormat(), exports::SaveFormat::kRtf);

  // The name has no extension, so type 2 adds ".txt". The checks below make sure that no second
  // file with the bare name "notes" appears.
  save("notes", 2, folder);
  const auto notice = copyright();
  const exports::ExportPart tail = exports::CopyrightPart(*notice);
  const exports::ExportPart entry = shownEntry();
  const std::string saved = ReadAll(folder / "notes.txt");
  EXPECT_EQ(saved, exports::SavedBytes(exports::SaveFormat::kText, &entry, &tail));
  EXPECT_NE(saved.find("language; <b>bold</b>"), std::string::npos);
  EXPECT_NE(saved.find("\r\n\r\n(C) 2026 Orvandel Press"), std::string::npos);
  // The text must end with its last character, without a closing zero carried into the file.
  EXPECT_NE(saved.back(), '\0');
  EXPECT_FALSE(fs::exists(folder / "notes"));
  EXPECT_TRUE(m_messages.messages.empty());

  // The next save proposes the last name and type, in the folder last used.
  m_window->setModalRunner([&](QDialog& dialog) {
    auto& saveDialog = dynamic_cast<exports::TmyFileSaveDialog&>(dialog);
    EXPECT_EQ(saveDialog.fileNameText().toStdString(), "notes.txt");
    EXPECT_EQ(saveDialog.chosenFormat(), exports::SaveFormat::kText);
    EXPECT_EQ(fs::path(saveDialog.directory().absolutePath().toStdString()), fs::canonical(folder));
    // The type changes the proposed name, as the dialog's list does.
    auto* types = saveDialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    EXPECT_NE(types, nullptr);
    if (types) {
      // Going from text to RTF swaps the extension, "notes.txt" to "notes.rtf", while the bare "x"
      // further down gains one and becomes "x.txt".
      types->setCurrentIndex(0);
      emit types->activated(0);
      EXPECT_EQ(saveDialog.fileNameText().toStdString(), "notes.rtf");
      saveDialog.selectFile(QStringLiteral("x"));
      types->setCurrentIndex(1);
      emit types->activated(1);
      EXPECT_EQ(saveDialog.fileNameText().toStdString(), "x.txt");
    }
    return int(QDialog::Rejected);
  });
  EXPECT_TRUE(m_window->HandleCommand(app::kCmdSaveEntry));
  // By the time the dialog was cancelled its name had become "x.txt". The proposal is still
  // "notes.txt", so a cancelled dialog leaves the remembered name alone.
  EXPECT_EQ(exporter.defaultSaveName(), "notes.txt");

  // A name with an extension keeps it; RTF goes in exactly as converted.
  save("report.doc", 1, folder);
  const auto rtf = exports::ExportRtf(shownEntry(), &tail);
  EXPECT_EQ(ReadAll(folder / "report.doc"), std::string(rtf->begin(), rtf->end()));
  EXPECT_EQ(exporter.saveFormat(), exports::SaveFormat::kRtf);
  EXPECT_EQ(exporter.defaultSaveName(), "report.doc");

  // A folder that cannot hold the file: nothing written, no message.
  save("x.rtf", 1, folder / "missing");
  EXPECT_FALSE(fs::exists(folder / "missing"));
  EXPECT_TRUE(m_messages.messages.empty());

  // A file that cannot be written (its name is taken by a folder): what was
  // there stays, and the user is told, naming the file and the reason.
  fs::create_directory(folder / "taken.rtf");
  save("taken.rtf", 1, folder);
  EXPECT_TRUE(fs::is_directory(folder / "taken.rtf"));
  ASSERT_EQ(m_messages.messages.size(), 1u);
  EXPECT_EQ(m_messages.messages[0].icon, platform::MessageIcon::kError);
  EXPECT_NE(m_messages.messages[0].text.find("Could not save the entry as '"), std::string::npos);
  EXPECT_NE(m_messages.messages[0].text.find("taken.rtf'."), std::string::npos);
  // The expected reason is taken from strerror(), so the wording may differ between systems; what
  // matters is that the error is the one for writing to a directory.
  EXPECT_NE(m_messages.messages[0].text.find(std::strerror(EISDIR)), std::string::npos)
      << m_messages.messages[0].text;
}

TEST_F(EntryExportTest, AFileNameInAnyScriptIsTheFileWrittenAndProposedNextTime) {
  open();
  // A folder of its own, because the test counts the files in it and "out" also receives files
  // from other tests.
  const fs::path folder = s_root / "out-names";
  fs::create_directories(folder);
  // "κείμενο" and "كتاب": letters code page 1252 does not hold.
  const struct {
    const char* name;
    int fileType;
    const char* written;
  } cases[] = {{"\xCE\xBA\xCE\xB5\xCE\xAF\xCE\xBC\xCE\xB5\xCE\xBD\xCE\xBF", 1,
                "\xCE\xBA\xCE\xB5\xCE\xAF\xCE\xBC\xCE\xB5\xCE\xBD\xCE\xBF.rtf"},
               {"\xD9\x83\xD8\xAA\xD8\xA7\xD8\xA8.txt", 2,
                "\xD9\x83\xD8\xAA\xD8\xA7\xD8\xA8.txt"}};
  for (const auto& c : cases) {
    save(c.name, c.fileType, folder);
    EXPECT_TRUE(fs::exists(folder / c.written)) << c.written;
    EXPECT_EQ(m_window->entryExport().defaultSaveName(), c.written);
    EXPECT_TRUE(m_messages.messages.empty());
  }
  // Nothing else was written (no name of question marks).
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 2);
  m_window->setModalRunner([&](QDialog& dialog) {
    auto& saveDialog = dynamic_cast<exports::TmyFileSaveDialog&>(dialog);
    EXPECT_EQ(saveDialog.fileNameText().toStdString(), cases[1].written);
    return int(QDialog::Rejected);
  });
  EXPECT_TRUE(m_window->HandleCommand(app::kCmdSaveEntry));
  // A name that cannot be written is named in its letters.
  fs::create_directory(folder / (std::string(cases[0].written) + "x"));
  save(std::string(cases[0].written) + "x", 1, folder);
  ASSERT_EQ(m_messages.messages.size(), 1u);
  EXPECT_TRUE(m_messages.messages[0].utf8);
  // The slash in front shows that the file name begins with the expected letters, with nothing put
  // before them.
  EXPECT_NE(m_messages.messages[0].text.find(std::string("/") + cases[0].written + "x'."),
            std::string::npos)
      << m_messages.messages[0].text;
}

TEST_F(EntryExportTest, PrintsAPdfWithHeaderFooterAndNumberedPagesEveryLineOnce) {
  open();
  show("long");
  // Copied into a string, not kept as a pointer, so that the comparison at the end is with the
  // text as it was before printing.
  const std::string before(reinterpret_cast<const char*>(m_window->entryView()->EntryText()));
  const fs::path pdf = s_root / "out" / "long.pdf";
  printToPdf(pdf);
  EXPECT_TRUE(m_messages.messages.empty());
  ASSERT_TRUE(fs::exists(pdf));

  const std::string info = CommandOutput("pdfinfo '" + pdf.string() + "' 2>/dev/null");
  const std::size_t pages = info.find("Pages:");
  ASSERT_NE(pages, std::string::npos) << info;
  // "Pages:" is six characters long, and stoi() skips the blanks that pad the column before the
  // number.
  EXPECT_EQ(std::stoi(info.substr(pages + 6)), 3) << info;
  const std::string text = CommandOutput("pdftotext -layout '" + pdf.string() + "' - 2>/dev/null");
  for (int i = 1; i <= kLongLines; ++i) {
    char line[16];
    std::snprintf(line, sizeof line, "row%03d", i);
    // Once each: a row missing at a page break gives 0 and a row repeated on the next page gives
    // 2.
    EXPECT_EQ(Count(text, line), 1u) << line;
  }
  for (const char* number : {"Page 1", "Page 2", "Page 3"}) EXPECT_EQ(Count(text, number), 1u);
  EXPECT_EQ(Count(text, "Page 4"), 0u);
  // The title and the notice appear once on each of the three pages.
  EXPECT_EQ(Count(text, "Test Dictionary"), 3u) << text;
  EXPECT_EQ(Count(text, "(C) 2026 Orvandel Press"), 3u);

  // The view still shows the same entry, whole.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(m_window->entryView()->EntryText())), before);
  EXPECT_EQ(m_window->currentHeadword(), "long");
}

TEST_F(EntryExportTest, PrintsWithoutTheHeaderAndFooterItsArchiveLacksOrCannotLoad) {
  open("bare");
  printToPdf(s_root / "out" / "bare.pdf");
  EXPECT_TRUE(m_messages.messages.empty());
  std::string text =
      CommandOutput("pdftotext '" + (s_root / "out" / "bare.pdf").string() + "' - 2>/dev/null");
  // The page number is printed even when there is neither title nor notice.
  EXPECT_NE(text.find("Page 1"), std::string::npos);
  EXPECT_EQ(text.find("Orvandel Press"), std::string::npos);

  open("damaged");
  printToPdf(s_root / "out" / "damaged.pdf");
  EXPECT_EQ(texts(), (std::vector<std::string>{"Could not open file 'title.tmz'.",
                                               "Could not open file 'cpright.tmz'."}));
  for (const auto& m : m_messages.messages) EXPECT_EQ(m.caption, "File Open Error");
  text =
      CommandOutput("pdftotext '" + (s_root / "out" / "damaged.pdf").string() + "' - 2>/dev/null");
  EXPECT_NE(text.find("A book of the words"), std::string::npos);
  EXPECT_EQ(text.find("Test Dictionary"), std::string::npos);
}

TEST_F(EntryExportTest, NamesThePrintJobAndItsFileByTheHeadwordAlone) {
  open();
  show("for");
  ASSERT_NE(m_window->currentHeadword().find("for"), std::string::npos);
  const fs::path pdf = s_root / "out" / "first.pdf";
  QString proposed;
  m_window->setModalRunner([&](QDialog& dialog) {
    auto& print = dynamic_cast<QPrintDialog&>(dialog);
    // Checked while the dialog is up, so the job must have its name by then. The qualifier that
    // tells the homographs apart must not be part of it.
    EXPECT_EQ(print.printer()->docName(), QStringLiteral("for"));
    print.printer()->setOutputFormat(QPrinter::PdfFormat);
    print.printer()->setOutputFileName(QString::fromStdString(pdf.string()));
    print.printer()->setResolution(300);
    return int(QDialog::Accepted);
  });
  EXPECT_TRUE(m_window->HandleCommand(app::kCmdPrintEntry));
  const std::string info = CommandOutput("pdfinfo '" + pdf.string() + "' 2>/dev/null");
  // The line feed right after the word makes the match exact: "for (1)" would fail. The blanks are
  // pdfinfo's own column padding.
  EXPECT_NE(info.find("Title:           for\n"), std::string::npos) << info;

  // The next job proposes its own headword in the folder of the last file.
  show("whale");
  m_window->setModalRunner([&](QDialog& dialog) {
    // Read inside the runner and kept in a variable outside it, because the dialog can be reached
    // only while the runner runs.
    proposed = dynamic_cast<QPrintDialog&>(dialog).printer()->outputFileName();
    return int(QDialog::Rejected);
  });
  EXPECT_TRUE(m_window->HandleCommand(app::kCmdPrintEntry));
  EXPECT_EQ(proposed.toStdString(), (s_root / "out" / "whale.pdf").string());
}

TEST_F(EntryExportTest, CancellingThePrintDialogPrintsNothing) {
  open();
  const fs::path pdf = s_root / "out" / "cancelled.pdf";
  m_window->setModalRunner([&](QDialog& dialog) {
    auto& print = dynamic_cast<QPrintDialog&>(dialog);
    // The printer is set up completely, so the Rejected result is the one thing that keeps the
    // file from being written.
    print.printer()->setOutputFormat(QPrinter::PdfFormat);
    print.printer()->setOutputFileName(QString::fromStdString(pdf.string()));
    return int(QDialog::Rejected);
  });
  EXPECT_TRUE(m_window->HandleCommand(app::kCmdPrintEntry));
  EXPECT_FALSE(fs::exists(pdf));
}

}  // namespace
}  // namespace veltrix::page
