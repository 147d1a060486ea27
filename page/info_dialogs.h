#pragma once
// The dictionary's information dialogs: the abbreviation key and the
// copyright information (each an entry document of the dictionary's archive
// in an entry view), the about box and the development-team box it hides.

#include <QDialog>

#include <functional>
#include <string>

#include "storage/archive.h"

class QLabel;

namespace veltrix::platform {
class MessageService;
}
namespace veltrix::document {
class TDictionaryPage;
}

namespace veltrix::page {

// Dialog resource numbers (also the dialogs' object names).
inline constexpr int kCopyrightDialogId = 6002;
inline constexpr int kAbbreviationDialogId = 6004;
inline constexpr int kDevelopmentTeamDialogId = 6008;
inline constexpr int kAboutDialogId = 8500;
inline constexpr int kAboutIconId = 1717;

// Entry 1 of abbrlist.tmz; modeless.
class TAbbreviationListDialog final : public QDialog {
  Q_OBJECT

 public:
  TAbbreviationListDialog(QWidget* parent, platform::MessageService& messages,
                          const std::string& dataDirectory, storage::TDataBase* archive);
  document::TDictionaryPage* page() const { return m_page; }

 private:
  document::TDictionaryPage* m_page = nullptr;
};

// Entry 2 of cpright.tmz on grey.
class TCopyrightDialog final : public QDialog {
  Q_OBJECT

 public:
  TCopyrightDialog(QWidget* parent, platform::MessageService& messages,
                   const std::string& dataDirectory, storage::TDataBase* archive);
  document::TDictionaryPage* page() const { return m_page; }

 private:
  document::TDictionaryPage* m_page = nullptr;
};

// The about box. A Shift- or Ctrl-double-click on its icon in each of three
// openings in a row opens the development-team box.
class TAboutDialog final : public QDialog {
  Q_OBJECT

 public:
  using ModalRunner = std::function<int(QDialog&)>;
  // `runner` runs the development-team box (null: its own event loop).
  TAboutDialog(QWidget* parent, ModalRunner runner = {});
  ~TAboutDialog() override;

  QLabel* icon() const { return m_icon; }
  // The counter shared by every about box of the run.
  static int hiddenBoxCounter();
  static void resetHiddenBoxCounter();

 protected:
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void IconDoubleClicked(Qt::KeyboardModifiers modifiers);

  ModalRunner m_runner;
  QLabel* m_icon = nullptr;
};

}  // namespace veltrix::page
