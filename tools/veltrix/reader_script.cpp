/*
 * Plays a list of reader actions against the live window, as a user would perform them. The script
 * text is first parsed into commands, and a zero-delay timer then runs them one per turn of the
 * event loop, so that queued events and repaints are handled in between. The commands act on the
 * window's widgets through synthetic Qt events, or go to the frame as routed command numbers.
 * Dialogs are answered by a runner installed in the window before the command that opens them.
 * Measurements go to the timing log and complaints to standard error; a bad command is reported
 * and the script goes on.
 */
#include "tools/veltrix/reader_script.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QMouseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QInputMethodEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>

#include <charconv>
#include <cstdio>
#include <map>

#include "app/main_frame.h"
#include "document/entry_view.h"
#include "export/save_dialog.h"
#include "page/dictionary_window.h"
#include "page/palettes.h"
#include "platform/ansi_text.h"
#include "platform/timing_log.h"
#include "search/search_combo_box.h"
#include "search/word_list.h"

namespace veltrix::reader {
namespace {

// In milliseconds; the upper bound that the "wait" command accepts, itself included.
constexpr int kLongestWait = 60000;

// The result is a view into the caller's characters, so it lives no longer than they do.
std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  // A carriage return is dropped at the end only, which lets a script with CRLF line ends parse
  // like one with plain LF.
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
    text.remove_suffix(1);
  return text;
}

// Succeeds only when the number fills the whole trimmed text. On false the value is not to be
// used: "12x" fails, yet from_chars has already stored 12.
bool parseInt(std::string_view text, int& value) {
  text = trimmed(text);
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

// Splits at the first space, so "800 600" gives 800 and 600. Further blanks between the numbers
// are trimmed by parseInt, but a tab alone does not separate them.
bool parsePair(std::string_view text, int& a, int& b) {
  text = trimmed(text);
  const std::size_t blank = text.find(' ');
  return blank != std::string_view::npos && parseInt(text.substr(0, blank), a) &&
         parseInt(text.substr(blank + 1), b);
}

// Names are matched exactly, case included. A name that is not here makes the "key" command fall
// through to the "not a command" report.
const std::map<std::string, int, std::less<>>& keyNames() {
  static const std::map<std::string, int, std::less<>> names = {
      {"Return", Qt::Key_Return},       {"Down", Qt::Key_Down},     {"Up", Qt::Key_Up},
      {"PageDown", Qt::Key_PageDown},   {"PageUp", Qt::Key_PageUp}, {"Escape", Qt::Key_Escape},
      {"Backspace", Qt::Key_Backspace},
  };
  return names;
}

}  // namespace

// Each line becomes a verb and the rest of the line as its argument: "  wait 200" yields "wait"
// and "200". No verb is checked here; unknown ones are reported when they run.
std::vector<ScriptCommand> ParseScript(std::string_view text) {
  std::vector<ScriptCommand> commands;
  int number = 0;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = trimmed(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    // Counted before blank lines and comments are skipped, so that the number in a message matches
    // the line in an editor.
    ++number;
    if (line.empty() || line.front() == '#') continue;
    // Only a space ends the verb; a tab after it would become part of the verb. A '#' starts a
    // comment only as the first character of the line, so an argument may contain one.
    const std::size_t blank = line.find(' ');
    ScriptCommand command;
    command.verb = std::string(line.substr(0, blank));
    if (blank != std::string_view::npos)
      command.argument = std::string(trimmed(line.substr(blank)));
    command.line = number;
    commands.push_back(std::move(command));
  }
  return commands;
}

ReaderScript::ReaderScript(std::vector<ScriptCommand> commands, page::TDictionaryWindow& window,
                           app::SDIDecFrame& frame)
    : m_commands(std::move(commands)), m_window(window), m_frame(frame) {}

// Nothing runs inside this call: the first command waits for the event loop, which the caller may
// start afterwards.
void ReaderScript::start() {
  QTimer::singleShot(0, this, &ReaderScript::runNext);
}

void ReaderScript::runNext() {
  if (m_next >= m_commands.size()) return;
  // A dictionary compiling for its first use: the user waits for it (or cancels).
  const auto* progress = m_window.findChild<QProgressDialog*>();
  // Looks again every 20 ms without advancing m_next, so the held command is not lost. "cancel"
  // has to pass, since it acts on this very dialog.
  if (progress != nullptr && progress->isVisible() && m_commands[m_next].verb != "cancel") {
    QTimer::singleShot(20, this, &ReaderScript::runNext);
    return;
  }
  // The index moves on before the command runs. The next step is scheduled only after run returns,
  // so an event loop nested inside a command does not start the following one.
  const ScriptCommand& command = m_commands[m_next++];
  int wait = 0;
  if (command.verb == "wait") {
    if (!parseInt(command.argument, wait) || wait < 0 || wait > kLongestWait) {
      std::fprintf(stderr, "veltrix: script line %d: wait takes 0 to %d ms\n", command.line,
                   kLongestWait);
      // A refused wait counts as none; the value may hold the out-of-range number that was parsed.
      wait = 0;
    }
  } else {
    run(command);
  }
  // The frame may be gone after "close"; the timer dies with this object then.
  QTimer::singleShot(wait, this, &ReaderScript::runNext);
}

// Picks the first menu item whose text begins with the title, so a shortened title is enough, and
// menu order decides between several matches.
void ReaderScript::chooseDictionary(const std::string& title) {
  QMenu* menu = m_frame.dictionariesMenu();
  if (menu == nullptr) return;
  // Emitted by hand because the menu is not opened; whatever fills it on this signal has to run
  // before its actions are read.
  emit menu->aboutToShow();
  const QString wanted = QString::fromUtf8(title);
  for (QAction* item : menu->actions()) {
    // Menu texts write a literal ampersand as "&&"; it is folded back to compare with the plain
    // title.
    if (item->text().replace(QStringLiteral("&&"), QStringLiteral("&")).startsWith(wanted)) {
      platform::TimingLog::instance().write("dictionary chosen " + title);
      item->trigger();
      return;
    }
  }
  std::fprintf(stderr, "veltrix: script: no dictionary titled %s\n", title.c_str());
}

// Sends the key straight to the word box's edit field, wherever the focus is. sendEvent returns
// once the press is handled, so the logged time covers the work done directly in response to it,
// without the release or anything queued for later.
void ReaderScript::sendKey(int key, const QString& text, const std::string& label) {
  QLineEdit* edit = m_window.wordBox()->edit();
  const auto started = platform::TimingLog::Clock::now();
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
  QCoreApplication::sendEvent(edit, &press);
  const double ms = platform::TimingLog::millisecondsSince(started);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
  QCoreApplication::sendEvent(edit, &release);
  platform::TimingLog& timing = platform::TimingLog::instance();
  if (timing.enabled()) {
    char figure[32];
    std::snprintf(figure, sizeof figure, " ms=%.3f", ms);
    timing.write("key " + label + " text=" + m_window.wordBox()->Text() + figure);
  }
}

// The argument is a control name, a space and a key in Qt's portable notation, as in "entry
// Ctrl+C". Only the first chord of a sequence is sent, and the events carry no text.
void ReaderScript::press(const ScriptCommand& command) {
  const std::string& argument = command.argument;
  const std::size_t blank = argument.find(' ');
  const std::string control = argument.substr(0, blank);
  const QKeySequence keys = QKeySequence::fromString(
      QString::fromStdString(blank == std::string::npos ? std::string()
                                                        : argument.substr(blank + 1)),
      QKeySequence::PortableText);
  QWidget* target = nullptr;
  if (control == "wordbox") {
    target = m_window.wordBox()->edit();
  } else if (control == "back") {
    target = m_window.backButton();
  } else if (control == "sound") {
    target = m_window.soundButton();
  } else if (control == "entry") {
    target = m_window.entryView();
  }
  if (target == nullptr || keys.isEmpty()) {
    std::fprintf(stderr, "veltrix: script line %d: press takes a control and a key\n",
                 command.line);
    return;
  }
  // A disabled or hidden control is passed over silently, as a user could not press a key on it
  // either.
  if (!target->isEnabled() || !target->isVisible()) return;
  target->setFocus(Qt::OtherFocusReason);
  // The focus may have gone to another widget, such as a focus proxy; with no focus widget at all,
  // as in an inactive window, the control itself gets the key.
  QWidget* focused = QApplication::focusWidget() ? QApplication::focusWidget() : target;
  const QKeyCombination combination = keys[0];
  QKeyEvent press(QEvent::KeyPress, combination.key(), combination.keyboardModifiers());
  QCoreApplication::sendEvent(focused, &press);
  // The press may have closed the window or moved the focus.
  if (QWidget* now = QApplication::focusWidget()) {
    QKeyEvent release(QEvent::KeyRelease, combination.key(), combination.keyboardModifiers());
    QCoreApplication::sendEvent(now, &release);
  }
}

// Selects from the first occurrence of one text to the end of another by pressing, moving and
// releasing the left button. The first space divides the two, so the starting text is a single
// word while the ending text may contain spaces.
void ReaderScript::drag(const std::string& argument) {
  const std::size_t blank = argument.find(' ');
  document::TDictionaryPage* page = m_window.entryView();
  const std::string text = reinterpret_cast<const char*>(page->EntryText());
  if (blank == std::string::npos) return;
  const std::string from = argument.substr(0, blank);
  const std::string to = argument.substr(blank + 1);
  const std::size_t start = text.find(from);
  // The ending text is sought from the start of the first one, not from the beginning of the
  // entry.
  const std::size_t end = start == std::string::npos ? start : text.find(to, start);
  if (start == std::string::npos || end == std::string::npos || to.empty()) {
    std::fprintf(stderr, "veltrix: script: the entry has no '%s' ... '%s'\n", from.c_str(),
                 to.c_str());
    return;
  }
  // Offsets in the entry text become positions by adding the entry's own position. In "a cat sat",
  // dragging "cat sat" finds offsets 2 and 6, and the drag ends on the last character, at 6 + 3 -
  // 1 = 8.
  const auto first = page->pointOfPosition(page->EntryPosition() + static_cast<std::uint32_t>(start));
  const auto last = page->pointOfPosition(page->EntryPosition() +
                                          static_cast<std::uint32_t>(end + to.size() - 1));
  if (!first || !last) return;
  const auto send = [page](QEvent::Type type, QPoint at, Qt::MouseButton button,
                           Qt::MouseButtons buttons) {
    QMouseEvent event(type, QPointF(at), page->mapToGlobal(QPointF(at)), button, buttons,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(page, &event);
  };
  // Qt's convention for the two button arguments: the first is the button that caused the event,
  // none for a move; the second is the state after it, so the release reports no button held.
  send(QEvent::MouseButtonPress, *first, Qt::LeftButton, Qt::LeftButton);
  send(QEvent::MouseMove, *last, Qt::NoButton, Qt::LeftButton);
  send(QEvent::MouseButtonRelease, *last, Qt::LeftButton, Qt::NoButton);
}

void ReaderScript::answerDialog(int commandId, const std::function<void(QDialog&)>& answer) {
  m_window.setModalRunner([&answer](QDialog& dialog) {
    answer(dialog);
    return int(QDialog::Accepted);
  });
  m_frame.RouteCommand(commandId);
}

// The two commands are sent only while their palette is not shown, so asking for an open one
// leaves it open. A palette that does not exist is ignored without a message.
void ReaderScript::showPalette(const std::string& name) {
  if (name == "auto") {
    const page::TFoundInPalette* palette = m_window.autoSearchPalette();
    if (palette && !palette->shown()) m_frame.RouteCommand(app::kCmdAutoSearchPalette);
  } else if (name == "history") {
    const page::TFoundInPalette* palette = m_window.historyPalette();
    if (palette && !palette->shown()) m_frame.RouteCommand(app::kCmdHistoryPalette);
  } else if (name == "results") {
    if (page::TFoundInPalette* palette = m_window.resultsPalette()) palette->show();
  } else {
    std::fprintf(stderr, "veltrix: script: no palette %s\n", name.c_str());
  }
}

// Lines count from 0: "history 0" picks the first. A malformed argument is reported, but an
// unknown palette or a line past the end does nothing.
void ReaderScript::chooseLine(const std::string& argument) {
  const std::size_t blank = argument.find(' ');
  int line = 0;
  if (blank == std::string::npos || !parseInt(std::string_view(argument).substr(blank + 1), line) ||
      line < 0) {
    std::fprintf(stderr, "veltrix: script: line takes a palette and a line number\n");
    return;
  }
  const std::string name = argument.substr(0, blank);
  const auto pressOn = [](QWidget* target, int key) {
    target->setFocus(Qt::OtherFocusReason);
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &press);
  };
  if (name == "history") {
    page::THistoryDialog* history = m_window.historyDialog();
    if (!history || line >= history->count()) return;
    history->list()->setCurrentRow(line);
    pressOn(history->list(), Qt::Key_Return);
    return;
  }
  page::TFoundInDialog* dialog = name == "auto"      ? m_window.foundInDialog()
                                 : name == "results" ? m_window.resultsDialog()
                                                     : nullptr;
  // The cast is sound because negative lines were refused above.
  if (!dialog || static_cast<std::uint32_t>(line) >= dialog->list()->count()) return;
  // The caret to the line, then Space commits it.
  dialog->list()->SetCaret(line);
  pressOn(dialog->list(), Qt::Key_Space);
}

// Fills in the search dialog and clicks its button, then hands the dialog's own result back as if
// it had been run modally. Any other dialog met meanwhile is rejected.
void ReaderScript::search(const std::string& query) {
  const bool utf8 = m_window.reader().wordList().Coding() == search::HeadwordCoding::kUtf8;
  m_window.setModalRunner([&query, utf8](QDialog& dialog) {
    auto* search = dynamic_cast<page::TSearchDialog*>(&dialog);
    if (!search) return static_cast<int>(QDialog::Rejected);
    search->edit()->setText(platform::FromListText(query, utf8));
    search->findButton()->click();
    return search->result();
  });
  m_frame.RouteCommand(app::kCmdSearch);
  // The runner refers to this call's query, so it is removed before the query goes out of scope.
  m_window.setModalRunner({});
}

// Several branches test the argument along with the verb. When that test fails the chain runs on
// to the last branch, so "resize 800" is reported as not a command.
void ReaderScript::run(const ScriptCommand& command) {
  const std::string& verb = command.verb;
  const std::string& argument = command.argument;
  int a = 0;
  int b = 0;
  if (verb == "type") {
    // As when the user tabs into the word box: the text is selected, and the
    // first key replaces it.
    m_window.wordBox()->edit()->setFocus();
    m_window.wordBox()->edit()->selectAll();
    const bool utf8 = m_window.reader().wordList().Coding() == search::HeadwordCoding::kUtf8;
    // The argument is decoded in the word list's coding, then sent one key at a time; "input"
    // below reads UTF-8 and commits everything in a single event.
    for (const QChar c : platform::FromListText(argument, utf8)) {
      // Qt's key codes of the Latin-1 characters are their upper-case code points.
      const int key = c.toUpper().unicode();
      sendKey(key, QString(c), platform::ToAnsi(QString(c)));
    }
  } else if (verb == "input") {
    // What an input method commits: any script, the argument read as UTF-8.
    m_window.wordBox()->edit()->setFocus();
    m_window.wordBox()->edit()->selectAll();
    QInputMethodEvent event;
    event.setCommitString(QString::fromUtf8(argument.data(), static_cast<qsizetype>(argument.size())));
    QCoreApplication::sendEvent(m_window.wordBox()->edit(), &event);
    platform::TimingLog& timing = platform::TimingLog::instance();
    if (timing.enabled())
      timing.write("input text=\"" + m_window.wordBox()->edit()->text().toStdString() + "\"");
  } else if (verb == "key" && keyNames().count(argument) > 0) {
    sendKey(keyNames().find(argument)->second, QString(), argument);
  } else if (verb == "choose") {
    m_window.wordBox()->SetText(argument);
  } else if (verb == "lookup") {
    m_window.LookUpWord(argument, true);
  } else if (verb == "position") {
    m_window.ShowByPosition(argument);
  } else if (verb == "press") {
    press(command);
  } else if (verb == "back") {
    m_frame.RouteCommand(app::kCmdBack);
  } else if (verb == "forward") {
    m_frame.RouteCommand(app::kCmdForward);
  } else if (verb == "drag") {
    drag(argument);
  } else if (verb == "clipboard") {
    const QMimeData* data = QApplication::clipboard()->mimeData();
    platform::TimingLog::instance().write(
        "clipboard text=\"" + (data ? data->text().toStdString() : std::string()) +
        "\" html_bytes=" + std::to_string(data ? data->html().toUtf8().size() : 0) +
        " rtf_bytes=" + std::to_string(data ? data->data(QStringLiteral("text/rtf")).size() : 0));
  } else if (verb == "palette") {
    showPalette(argument);
  } else if (verb == "line") {
    chooseLine(argument);
  } else if (verb == "search") {
    search(argument);
  } else if (verb == "command" && parseInt(argument, a)) {
    m_frame.RouteCommand(a);
  } else if (verb == "save" && !argument.empty()) {
    // The length test keeps the subtraction from wrapping below zero on a short name. For
    // "entry.txt" the last four of nine characters are compared.
    const bool text = argument.size() >= 4 && argument.compare(argument.size() - 4, 4, ".txt") == 0;
    answerDialog(app::kCmdSaveEntry, [&](QDialog& dialog) {
      auto* save = dynamic_cast<exports::TmyFileSaveDialog*>(&dialog);
      if (!save) return;
      // The type as the user picks it in the list, then the name.
      if (auto* types = save->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"))) {
        types->setCurrentIndex(text ? 1 : 0);
        // Qt emits activated only for a choice made by the user, not for setCurrentIndex, so it is
        // emitted here for the dialog to react to the type.
        emit types->activated(text ? 1 : 0);
      }
      save->selectFile(QString::fromStdString(argument));
    });
  } else if (verb == "print" && !argument.empty()) {
    answerDialog(app::kCmdPrintEntry, [&](QDialog& dialog) {
      auto* print = dynamic_cast<QPrintDialog*>(&dialog);
      if (!print) return;
      // Set explicitly so that the output is PDF whatever suffix the file name has.
      print->printer()->setOutputFormat(QPrinter::PdfFormat);
      print->printer()->setOutputFileName(QString::fromStdString(argument));
    });
  } else if (verb == "resize" && parsePair(argument, a, b)) {
    m_frame.resize(a, b);
  } else if (verb == "move" && parsePair(argument, a, b)) {
    m_frame.move(a, b);
  } else if (verb == "memory") {
    platform::TimingLog::instance().write("memory rss_kb=" +
                                          std::to_string(platform::TimingLog::residentKilobytes()));
  } else if (verb == "dictionary" && !argument.empty()) {
    chooseDictionary(argument);
  } else if (verb == "cancel") {
    if (auto* progress = m_window.findChild<QProgressDialog*>()) progress->cancel();
  } else if (verb == "close") {
    m_frame.close();
  } else {
    std::fprintf(stderr, "veltrix: script line %d: not a command: %s %s\n", command.line,
                 verb.c_str(), argument.c_str());
  }
}

}  // namespace veltrix::reader
