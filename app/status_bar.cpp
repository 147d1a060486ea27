/*
 * Status text and hints share one label. SetStatusText stores the undecoded bytes and decodes them
 * with the m_utf8 value in force at that moment, while SetHintText decodes hints through FromAnsi
 * whatever that flag says and leaves the saved bytes alone.
 */
#include "app/status_bar.h"

#include <QLabel>

#include "platform/ansi_text.h"

namespace veltrix::app {

TmyStatusBar::TmyStatusBar(QWidget* parent) : QStatusBar(parent), m_message(new QLabel(this)) {
  QFont gadgetFont = font();
  gadgetFont.setPointSize(8);
  setFont(gadgetFont);
  setSizeGripEnabled(false);
  m_message->setFrameShape(QFrame::Panel);
  m_message->setFrameShadow(QFrame::Sunken);
  // Plain text keeps markup characters in an entry or hint literal.
  m_message->setTextFormat(Qt::PlainText);
  // The pane stops one pixel short of the bar's bottom edge.
  m_message->setContentsMargins(2, 0, 2, 1);
  addWidget(m_message, 1);
}

void TmyStatusBar::SetStatusText(const std::string& text) {
  m_saved = text;
  m_message->setText(platform::LeftToRightLine(platform::FromListText(text, m_utf8)));
}

void TmyStatusBar::SetHintText(const std::optional<std::string>& hint) {
  if (hint) {
    m_message->setText(platform::FromAnsi(*hint));
  } else if (m_saved) {
    // Decoded afresh, so a coding change made during the hint applies here.
    m_message->setText(platform::LeftToRightLine(platform::FromListText(*m_saved, m_utf8)));
  }
}

QString TmyStatusBar::messageText() const {
  return m_message->text();
}

}  // namespace veltrix::app
