#pragma once
// The main frame's status bar: one text pane. The dictionary window's status
// line is kept as the saved text; a menu or control hint replaces it while it
// is shown, and the saved text comes back when the hint goes away.

#include <QStatusBar>

#include <optional>
#include <string>

class QLabel;

namespace veltrix::app {

class TmyStatusBar final : public QStatusBar {
  Q_OBJECT

 public:
  explicit TmyStatusBar(QWidget* parent = nullptr);

  // Keeps `text` (code-page 1252, or UTF-8 after SetStatusTextCoding(true))
  // as the saved text and shows it.
  void SetStatusText(const std::string& text);
  void SetStatusTextCoding(bool utf8) { m_utf8 = utf8; }
  // With a text, shows it without touching the saved text; with none, shows
  // the saved text again (and changes nothing when there is none yet).
  void SetHintText(const std::optional<std::string>& hint);

  // What the pane shows.
  QString messageText() const;
  const std::optional<std::string>& savedText() const { return m_saved; }

 private:
  QLabel* m_message;
  std::optional<std::string> m_saved;
  bool m_utf8 = false;
};

}  // namespace veltrix::app
