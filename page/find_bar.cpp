/*
 * Builds the bar and turns keys and clicks into signals, doing no searching itself: the owner
 * reads Text() and reports back through ShowCount. Keys arrive by two paths. The filter on the
 * field sees them before the field does, and keyPressEvent takes an Esc that reaches the bar
 * itself.
 */
#include "page/find_bar.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

#include <string>

#include "platform/ansi_text.h"

namespace veltrix::page {

TFindBar::TFindBar(QWidget* parent)
    : QWidget(parent),
      m_edit(new QLineEdit(this)),
      m_count(new QLabel(this)),
      m_previous(new QToolButton(this)),
      m_next(new QToolButton(this)),
      m_close(new QToolButton(this)) {
  setObjectName(QStringLiteral("findBar"));
  setAutoFillBackground(true);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(4, 2, 4, 2);
  layout->setSpacing(4);
  auto* label = new QLabel(QStringLiteral("Find:"), this);
  label->setBuddy(m_edit);
  m_edit->setAccessibleName(QStringLiteral("Find in entry"));
  m_previous->setText(QStringLiteral("\u25B2"));
  m_previous->setToolTip(QStringLiteral("Previous (Shift+F3)"));
  m_previous->setAccessibleName(QStringLiteral("Previous"));
  m_next->setText(QStringLiteral("\u25BC"));
  m_next->setToolTip(QStringLiteral("Next (F3)"));
  m_next->setAccessibleName(QStringLiteral("Next"));
  m_close->setText(QStringLiteral("\u2715"));
  m_close->setToolTip(QStringLiteral("Close (Esc)"));
  m_close->setAccessibleName(QStringLiteral("Close"));
  for (QToolButton* button : {m_previous, m_next, m_close}) {
    button->setAutoRaise(true);
    // Clicking a button leaves the keyboard focus in the field, so typing and Enter go on working
    // there.
    button->setFocusPolicy(Qt::NoFocus);
  }
  layout->addWidget(label);
  layout->addWidget(m_edit, 1);
  layout->addWidget(m_previous);
  layout->addWidget(m_next);
  layout->addWidget(m_count);
  layout->addWidget(m_close);
  m_edit->installEventFilter(this);
  // Fires for text set by code as well as for typed text, as QLineEdit::textChanged does.
  connect(m_edit, &QLineEdit::textChanged, this, [this] { emit textChanged(); });
  connect(m_previous, &QToolButton::clicked, this, [this] { emit findRequested(false); });
  connect(m_next, &QToolButton::clicked, this, [this] { emit findRequested(true); });
  connect(m_close, &QToolButton::clicked, this, [this] { emit closeRequested(); });
  ShowCount(0, 0);
}

void TFindBar::ShowCount(std::size_t current, std::size_t count) {
  // Without matches `current` is ignored; otherwise 2 and 5 give "3 of 5".
  m_count->setText(count == 0 ? QStringLiteral("0 of 0")
                              : QStringLiteral("%1 of %2").arg(current + 1).arg(count));
}

std::string TFindBar::Text() const {
  return platform::ToAnsi(m_edit->text());
}

bool TFindBar::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_edit && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      // Only Shift is tested, so the keypad's Enter, which carries a modifier of its own, still
      // searches forward.
      emit findRequested(!(key->modifiers() & Qt::ShiftModifier));
      // Returning true ends the key's way here; otherwise the field would handle it as well.
      return true;
    }
    if (key->key() == Qt::Key_Escape) {
      emit closeRequested();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void TFindBar::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    emit closeRequested();
    return;
  }
  QWidget::keyPressEvent(event);
}

}  // namespace veltrix::page
