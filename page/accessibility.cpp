/*
 * Answers Qt's requests for accessible objects: the entry view becomes a read-only document with
 * its links as children, and the two list boxes become lists of their visible rows. Factory makes
 * the object for a widget; links and rows are made on demand, registered with QAccessible and kept
 * by their parent as ids, which the parent deletes. The entry side works on a cached EntryText
 * that turns document positions into character offsets and back. The list side goes through
 * ListView, a set of callbacks, so that one pair of classes serves both list types. A link is tied
 * to the entry it was made for, while a row stands for a place on the screen and follows
 * scrolling.
 */
#include "page/accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPointer>
#include <QWindow>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "document/entry_view.h"
#include "export/clipboard_forms.h"
#include "platform/ansi_text.h"
#include "search/fast_huge_list_box.h"
#include "search/indexed_list_box.h"

namespace veltrix::page {
namespace {

using document::TDictionaryPage;
using document::TTextRange;

// The entry's text as screen readers get it: each byte's characters, and
// where each byte's characters start (the special faces' glyph letters may
// be more than one).
struct EntryText {
  // Kept for comparison: with start and end it tells entry() whether this text still belongs to
  // what the view shows.
  const void* document = nullptr;
  std::uint32_t start = 0;
  std::uint32_t end = 0;
  QString text;
  // Running length of the text before each byte. Three bytes that give 1, 2 and 1 characters make
  // {0, 1, 3, 4}; the last element is the length of the whole text.
  std::vector<int> offsetOfByte;  // one more than there are bytes

  // Positions at or before the start give 0, and those past the end give the text's length. With
  // start 100 and the table {0, 1, 3, 4}, position 102 gives 3 and position 200 is held to the
  // last element, 4.
  int offsetOf(std::uint32_t position) const {
    if (position <= start) return 0;
    const std::size_t i = std::min<std::size_t>(position - start, offsetOfByte.size() - 1);
    return offsetOfByte[i];
  }
  // Finds the last byte whose characters start at or before the offset. With {0, 1, 3, 4}, offset
  // 2 lies inside the second byte's characters and gives start + 1. A negative offset gives the
  // start, and one past the text gives the end.
  std::uint32_t positionOf(int offset) const {
    std::size_t i = 0;
    while (i + 1 < offsetOfByte.size() && offsetOfByte[i + 1] <= offset) ++i;
    return start + static_cast<std::uint32_t>(i);
  }
};

EntryText ReadEntry(TDictionaryPage& page) {
  EntryText entry;
  entry.document = page.Document();
  entry.start = page.EntryPosition();
  entry.end = page.EntryEndPosition();
  // Pushed before the early return, so that an entry without bytes still has a table of one
  // element and the size() - 1 in offsetOf does not wrap round.
  entry.offsetOfByte.push_back(0);
  if (!page.Document() || entry.end <= entry.start) return entry;
  // Converted one byte at a time, since the length after each step is what fills the table; a
  // conversion of the whole range would not tell which characters came from which byte.
  for (std::uint32_t p = entry.start; p < entry.end; ++p) {
    entry.text += QString::fromStdString(
        exports::PartToUtf8(exports::ExportPart{page.Document(), p, 1}));
    entry.offsetOfByte.push_back(static_cast<int>(entry.text.size()));
  }
  return entry;
}

class LinkAccessible;

// Qt asks through const methods, yet the text and the links are made on first use: hence the
// mutable members and the const_casts. Each method that needs text or offsets goes through
// entry(), which brings the cache up to date first.
class EntryAccessible final : public QAccessibleWidget, public QAccessibleTextInterface {
 public:
  explicit EntryAccessible(TDictionaryPage* page)
      : QAccessibleWidget(page, QAccessible::Document, QStringLiteral("Entry")) {}
  // The links live in QAccessible's registry and not in this object, so they have to be deleted by
  // id here.
  ~EntryAccessible() override { dropLinks(); }

  TDictionaryPage* page() const { return static_cast<TDictionaryPage*>(widget()); }

  // Read again when the view shows another entry.
  const EntryText& entry() const {
    if (m_entry.document != page()->Document() || m_entry.start != page()->EntryPosition() ||
        m_entry.end != page()->EntryEndPosition()) {
      // The links go first: they hold indexes into the link list of the entry that is being
      // replaced.
      const_cast<EntryAccessible*>(this)->dropLinks();
      m_entry = ReadEntry(*page());
    }
    return m_entry;
  }

  void* interface_cast(QAccessible::InterfaceType type) override {
    // The cast matters: with two base classes the text interface lies at another address than the
    // object itself, and the caller uses the returned void pointer as that interface.
    if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }
  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.readOnly = true;
    s.multiLine = true;
    s.selectableText = true;
    return s;
  }
  int childCount() const override {
    // Called for its effect: it drops the links of an earlier entry before the new count is given
    // out.
    entry();
    return static_cast<int>(page()->Links().size());
  }
  QAccessibleInterface* child(int index) const override;
  int indexOfChild(const QAccessibleInterface* child) const override;
  QAccessibleInterface* focusChild() const override {
    const int link = page()->FocusedLink();
    return page()->hasFocus() && link >= 0 ? child(link) : nullptr;
  }

  // QAccessibleTextInterface
  void selection(int selectionIndex, int* startOffset, int* endOffset) const override {
    const TTextRange range = page()->Selection();
    // There is at most one selection, number 0. Any other number, or an empty selection, is
    // answered with two zero offsets.
    if (selectionIndex != 0 || range.empty()) {
      *startOffset = *endOffset = 0;
      return;
    }
    *startOffset = entry().offsetOf(range.start);
    *endOffset = entry().offsetOf(range.end);
  }
  int selectionCount() const override { return page()->Selection().empty() ? 0 : 1; }
  void addSelection(int startOffset, int endOffset) override {
    setSelection(0, startOffset, endOffset);
  }
  void removeSelection(int) override { page()->SetSelection(TTextRange{}); }
  // An end offset inside a byte's characters is rounded down to that byte, which leaves the byte
  // out of the selection. The selection number is ignored, as there is just one.
  void setSelection(int, int startOffset, int endOffset) override {
    page()->SetSelection(TTextRange{entry().positionOf(startOffset), entry().positionOf(endOffset)});
  }
  int cursorPosition() const override {
    const int link = page()->FocusedLink();
    const auto& links = page()->Links();
    // A negative index means that no link has the focus. The upper bound is checked as well before
    // the list is indexed.
    if (link < 0 || static_cast<std::size_t>(link) >= links.size()) return 0;
    return entry().offsetOf(links[static_cast<std::size_t>(link)].range.start);
  }
  void setCursorPosition(int) override {}
  QString text(int startOffset, int endOffset) const override {
    const QString& all = entry().text;
    // A negative or too large end means the end of the text. The end is settled before the start
    // is clamped to it, so the length is not negative: on ten characters, text(5, 3) becomes start
    // 3 and an empty string.
    if (endOffset < 0 || endOffset > all.size()) endOffset = static_cast<int>(all.size());
    startOffset = std::clamp(startOffset, 0, endOffset);
    return all.mid(startOffset, endOffset - startOffset);
  }
  // Declared again because the text with offsets above would otherwise hide the widget's function
  // of the same name.
  QString text(QAccessible::Text t) const override { return QAccessibleWidget::text(t); }
  int characterCount() const override { return static_cast<int>(entry().text.size()); }
  QRect characterRect(int offset) const override {
    const std::uint32_t position = entry().positionOf(offset);
    // The rectangle is that of one whole byte, so characters that come from the same byte share
    // it. An empty box is returned as a null rectangle and not mapped to the screen.
    const QRect box = page()->RangeRect(TTextRange{position, position + 1});
    return box.isEmpty() ? QRect() : QRect(page()->mapToGlobal(box.topLeft()), box.size());
  }
  int offsetAtPoint(const QPoint& point) const override {
    return entry().offsetOf(page()->CaretAtPoint(page()->mapFromGlobal(point)));
  }
  void scrollToSubstring(int, int) override {}
  QString attributes(int offset, int* startOffset, int* endOffset) const override {
    *startOffset = offset;
    *endOffset = offset + 1;
    return QString();
  }

 private:
  void dropLinks();

  mutable EntryText m_entry;
  // Empty, or filled in one go by child() with one id per link, in the order of the page's links.
  mutable std::vector<QAccessible::Id> m_links;
};

// The document and the entry position are a snapshot taken when the link is made. Once the view
// moves on they no longer match, and a screen reader that still holds the link finds it invalid.
class LinkAccessible final : public QAccessibleInterface, public QAccessibleActionInterface {
 public:
  LinkAccessible(TDictionaryPage* page, int index, const void* document, std::uint32_t entry)
      : m_page(page), m_index(index), m_document(document), m_entry(entry) {}

  bool isValid() const override {
    // The pointer is tested first: QPointer becomes null when the page is destroyed, and the later
    // tests call into the page.
    return m_page && m_page->Document() == m_document && m_page->EntryPosition() == m_entry &&
           static_cast<std::size_t>(m_index) < m_page->Links().size();
  }
  QObject* object() const override { return nullptr; }
  QWindow* window() const override {
    return m_page ? m_page->window()->windowHandle() : nullptr;
  }
  QAccessibleInterface* parent() const override {
    return m_page ? QAccessible::queryAccessibleInterface(m_page.data()) : nullptr;
  }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QString text(QAccessible::Text t) const override {
    if (!isValid()) return QString();
    const document::TLinkSpan& link = m_page->Links()[static_cast<std::size_t>(m_index)];
    if (t == QAccessible::Name) {
      return QString::fromStdString(exports::PartToUtf8(exports::ExportPart{
                                        m_page->Document(), link.range.start,
                                        link.range.end - link.range.start}))
          .trimmed();
    }
    if (t == QAccessible::Description) {
      return link.state.linkKind == document::kPronunciationLink
                 ? QStringLiteral("pronunciation: opens the pronunciation key")
                 : QStringLiteral("cross reference");
    }
    return QString();
  }
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override {
    if (!isValid()) return QRect();
    const QRect box = m_page->RangeRect(m_page->Links()[static_cast<std::size_t>(m_index)].range);
    return box.isEmpty() ? QRect() : QRect(m_page->mapToGlobal(box.topLeft()), box.size());
  }
  QAccessible::Role role() const override { return QAccessible::Link; }
  QAccessible::State state() const override {
    QAccessible::State s;
    s.focusable = true;
    s.linked = true;
    s.focused = isValid() && m_page->hasFocus() && m_page->FocusedLink() == m_index;
    // An invalid link has a null rectangle, so it counts as invisible too.
    s.invisible = rect().isEmpty();
    return s;
  }
  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::ActionInterface) return static_cast<QAccessibleActionInterface*>(this);
    return nullptr;
  }

  // QAccessibleActionInterface
  QStringList actionNames() const override { return {pressAction()}; }
  void doAction(const QString& name) override {
    // Validity is checked again at the press, since the same index in another entry would follow
    // the wrong link.
    if (name == pressAction() && isValid()) m_page->FollowLink(static_cast<std::size_t>(m_index));
  }
  QStringList keyBindingsForAction(const QString& name) const override {
    return name == pressAction() ? QStringList{QStringLiteral("Return")} : QStringList{};
  }

  int index() const { return m_index; }

 private:
  QPointer<TDictionaryPage> m_page;
  int m_index;
  const void* m_document;
  std::uint32_t m_entry;
};

QAccessibleInterface* EntryAccessible::child(int index) const {
  // Has to come before the sizes are compared: two entries with the same number of links would
  // otherwise share the first one's children.
  const EntryText& text = entry();
  const int count = static_cast<int>(page()->Links().size());
  if (index < 0 || index >= count) return nullptr;
  if (m_links.size() != static_cast<std::size_t>(count)) {
    const_cast<EntryAccessible*>(this)->dropLinks();
    for (int i = 0; i < count; ++i) {
      // Registration hands the object to QAccessible, which owns it until its id is deleted; the
      // vector keeps the id alone.
      m_links.push_back(QAccessible::registerAccessibleInterface(
          new LinkAccessible(page(), i, text.document, text.start)));
    }
  }
  return QAccessible::accessibleInterface(m_links[static_cast<std::size_t>(index)]);
}

// Looks among the links made so far, so it gives -1 before child() has built them.
int EntryAccessible::indexOfChild(const QAccessibleInterface* child) const {
  for (std::size_t i = 0; i < m_links.size(); ++i) {
    if (QAccessible::accessibleInterface(m_links[i]) == child) return static_cast<int>(i);
  }
  return -1;
}

void EntryAccessible::dropLinks() {
  for (const QAccessible::Id id : m_links) QAccessible::deleteAccessibleInterface(id);
  m_links.clear();
}

// --- The lists: the word box's headwords and the palettes' entries ---------------

// What the two kinds of list have in common for a screen reader.
struct ListView {
  QWidget* widget = nullptr;
  // All four are in line numbers of the whole list, not of the screen.
  std::function<std::uint32_t()> count, top, caret, selection;
  std::function<int()> rows;
  std::function<std::string(std::uint32_t)> text;
  std::function<QRect(std::uint32_t)> rect;

  // Lines on the screen now: 100 lines with 95 at the top and room for 20 give 5. The test of the
  // top line keeps the unsigned subtraction from wrapping, and a negative row count is taken as 0.
  std::uint32_t visible() const {
    const std::uint32_t total = count();
    const std::uint32_t first = top();
    if (first >= total) return 0;
    return std::min<std::uint32_t>(static_cast<std::uint32_t>(std::max(rows(), 0)), total - first);
  }
};

class RowAccessible final : public QAccessibleInterface {
 public:
  RowAccessible(QAccessibleInterface* list, const ListView* view, int slot)
      : m_list(list), m_view(view), m_slot(slot) {}
  bool isValid() const override { return m_view && m_view->widget; }
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return m_list->window(); }
  QAccessibleInterface* parent() const override { return m_list; }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  std::uint32_t line() const { return m_view->top() + static_cast<std::uint32_t>(m_slot); }
  QString text(QAccessible::Text t) const override {
    // A row made while more lines were visible outlives them; it gives an empty text instead of
    // asking the list for a line it may not have.
    if (t != QAccessible::Name || static_cast<std::uint32_t>(m_slot) >= m_view->visible())
      return QString();
    return platform::FromAnsi(m_view->text(line()));
  }
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override {
    const QRect box = m_view->rect(line());
    return box.isEmpty() ? QRect()
                         : QRect(m_view->widget->mapToGlobal(box.topLeft()), box.size());
  }
  QAccessible::Role role() const override { return QAccessible::ListItem; }
  QAccessible::State state() const override {
    QAccessible::State s;
    s.selectable = true;
    s.focusable = true;
    s.selected = line() == m_view->selection();
    s.focused = m_view->widget->hasFocus() && line() == m_view->caret();
    return s;
  }

 private:
  QAccessibleInterface* m_list;
  const ListView* m_view;
  int m_slot;
};

// The rows hold the address of m_view, so this object has to stay where it was created. The rows
// grow to the highest slot asked for and are kept until the list goes.
class ListAccessible final : public QAccessibleWidget {
 public:
  ListAccessible(QWidget* widget, ListView view, const QString& name)
      : QAccessibleWidget(widget, QAccessible::List, name), m_view(std::move(view)) {}
  ~ListAccessible() override {
    for (const QAccessible::Id id : m_rows) QAccessible::deleteAccessibleInterface(id);
  }
  int childCount() const override { return static_cast<int>(m_view.visible()); }
  QAccessibleInterface* child(int index) const override {
    if (index < 0 || index >= childCount()) return nullptr;
    // Fills every slot up to the one asked for, so that an element's place in m_rows is its slot:
    // asking for child 4 first makes five rows.
    while (m_rows.size() <= static_cast<std::size_t>(index)) {
      auto* row = new RowAccessible(const_cast<ListAccessible*>(this), &m_view,
                                    static_cast<int>(m_rows.size()));
      m_rows.push_back(QAccessible::registerAccessibleInterface(row));
    }
    return QAccessible::accessibleInterface(m_rows[static_cast<std::size_t>(index)]);
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    for (std::size_t i = 0; i < m_rows.size(); ++i)
      if (QAccessible::accessibleInterface(m_rows[i]) == child) return static_cast<int>(i);
    return -1;
  }
  QAccessibleInterface* focusChild() const override {
    const std::uint32_t caret = m_view.caret();
    // A caret above the top line would wrap in the subtraction below. One beneath the last visible
    // line gives an index that child() refuses.
    if (!widget()->hasFocus() || caret < m_view.top()) return nullptr;
    return child(static_cast<int>(caret - m_view.top()));
  }
  // The line under the caret, as a screen reader says the list's value.
  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Value && m_view.caret() < m_view.count())
      return platform::FromAnsi(m_view.text(m_view.caret()));
    return QAccessibleWidget::text(t);
  }

 private:
  ListView m_view;
  mutable std::vector<QAccessible::Id> m_rows;
};

// The parts both lists have alike; `count` and `selection` are their own.
template <typename List>
ListView ViewOf(List* list, std::function<std::uint32_t()> count,
                std::function<std::uint32_t()> selection) {
  // The callbacks ask the widget at each call, so the view needs no notice of scrolling or of new
  // contents.
  ListView view;
  view.widget = list;
  view.count = std::move(count);
  view.selection = std::move(selection);
  view.top = [list] { return list->top(); };
  view.caret = [list] { return list->caret(); };
  view.rows = [list] { return list->rows(); };
  view.text = [list](std::uint32_t line) { return list->LineText(line); };
  view.rect = [list](std::uint32_t line) { return list->LineRect(line); };
  return view;
}

// Qt takes over the object returned. For any other class the null lets Qt go on to its own
// interfaces.
QAccessibleInterface* Factory(const QString&, QObject* object) {
  if (auto* page = qobject_cast<TDictionaryPage*>(object)) return new EntryAccessible(page);
  if (auto* list = qobject_cast<search::TFastHugeListBox*>(object)) {
    return new ListAccessible(
        list, ViewOf(list, [list] { return list->GetCount(); }, [list] { return list->GetCurSel(); }),
        QStringLiteral("Headwords"));
  }
  if (auto* list = qobject_cast<search::TIndexedListBox*>(object)) {
    return new ListAccessible(
        list,
        ViewOf(list, [list] { return list->count(); },
               [list] { return static_cast<std::uint32_t>(list->GetCurSel()); }),
        QStringLiteral("Entries"));
  }
  return nullptr;
}

}  // namespace

void InstallAccessibility() {
  // A static local is initialised once, so each further window that calls this installs nothing
  // more.
  static const bool installed = [] {
    QAccessible::installFactory(Factory);
    return true;
  }();
  (void)installed;
}

}  // namespace veltrix::page
