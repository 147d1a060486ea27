// The floor a Qt reader cannot go below, for start_vs_bare.sh: a bare Qt
// Widgets window with what a reader's first screen needs and nothing more, a
// main window with a word box and a text widget showing a fixed entry. Return
// in the word box puts another fixed text in the text widget (a key and the
// repaint it causes, nothing looked up).
//
//   bare_window [WIDTH HEIGHT]
//
// Once the text has been painted it prints, on standard output,
//   page=X,Y,W,H wordbox=X,Y,W,H
// the screen rectangles of the text widget's viewport and of the word box, in
// the form the reader's timing log gives them.

#include <QApplication>
#include <QEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QRect>
#include <QTextBrowser>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// About what a short dictionary entry holds: a headword, a pronunciation, a
// few numbered senses.
const char* const kEntries[] = {
    "<p><b>dictionary</b> (dic'tion*a*ry), <i>n.</i>; <i>pl.</i> dictionaries.</p>"
    "<p>1. A book containing the words of a language, arranged alphabetically, with "
    "explanations of their meanings; a lexicon; a vocabulary; a wordbook.</p>"
    "<p>2. Hence, a book containing the words belonging to any system or province of "
    "knowledge, arranged alphabetically.</p>",
    "<p><b>whale</b> (whale), <i>n.</i></p>"
    "<p>1. Any aquatic mammal of the order Cetacea, especially any one of the large "
    "species, some of which become more than a hundred feet long.</p>"
    "<p>2. A very large person or thing.</p>",
};

// Prints the rectangles once, after the first paint of the text.
class FirstPaint : public QObject {
 public:
  FirstPaint(QWidget* page, QWidget* wordBox) : m_page(page), m_wordBox(wordBox) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (!m_done && watched == m_page && event->type() == QEvent::Paint) {
      m_done = true;
      QTimer::singleShot(0, this, [this] {
        std::printf("page=%s wordbox=%s\n", Place(m_page).c_str(), Place(m_wordBox).c_str());
        std::fflush(stdout);
      });
    }
    return false;
  }

 private:
  static std::string Place(const QWidget* widget) {
    const QRect r(widget->mapToGlobal(QPoint(0, 0)), widget->size());
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + "," + std::to_string(r.width()) +
           "," + std::to_string(r.height());
  }

  QWidget* m_page;
  QWidget* m_wordBox;
  bool m_done = false;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  int width = 640, height = 480;
  if (argc == 3) {
    width = std::atoi(argv[1]);
    height = std::atoi(argv[2]);
    if (width < 100 || width > 10000 || height < 100 || height > 10000) {
      std::fputs("usage: bare_window [WIDTH HEIGHT]\n", stderr);
      return 2;
    }
  }
  QMainWindow window;
  auto* central = new QWidget(&window);
  auto* layout = new QVBoxLayout(central);
  auto* wordBox = new QLineEdit(central);
  auto* text = new QTextBrowser(central);
  layout->addWidget(wordBox);
  layout->addWidget(text);
  window.setCentralWidget(central);
  text->setHtml(QString::fromUtf8(kEntries[0]));
  int shown = 0;
  QObject::connect(wordBox, &QLineEdit::returnPressed, text, [text, &shown] {
    shown = 1 - shown;
    text->setHtml(QString::fromUtf8(kEntries[shown]));
  });
  FirstPaint firstPaint(text->viewport(), wordBox);
  text->viewport()->installEventFilter(&firstPaint);
  window.resize(width, height);
  window.show();
  wordBox->setFocus();
  return QApplication::exec();
}
