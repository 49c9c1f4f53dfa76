#pragma once
// The Ruby code editor: QScintilla with our settings (font, gutter, wrapping,
// brace matching, padding) and a light and a dark colour scheme.

#include <Qsci/qsciscintilla.h>
#include <QColor>

class QsciLexerRuby;

namespace tavrel::ui {
struct ThemeColors;
}

namespace tavrel::ui {

class CodeEditor : public QsciScintilla {
  Q_OBJECT
 public:
  explicit CodeEditor(QWidget* parent = nullptr);

  // Colours of the window's theme; called again whenever the theme changes.
  void applyColors(const ThemeColors& colors);
  bool darkScheme() const { return dark_; }

  // Soft wrapping of long lines; off by default.
  void setSoftWrap(bool wrap);
  bool softWrap() const;

  // Replaces the whole text. Fast for long scripts: wrapping (when on) is switched
  // on afterwards, so Scintilla wraps the visible lines first and the rest lazily.
  void setDocumentText(const QString& text);

  // After setDocument: the Ruby lexer, which Scintilla keeps per document, is set on the new one.
  void refreshLexer();

  int firstVisibleDocLine() const;
  int visibleDocLineCount() const;
  void scrollToDocLine(int line);  // makes `line` the first visible one

 Q_SIGNALS:
  void viewScrolled();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  void updateGutterMarker();
  // The colours Scintilla keeps as styles, which setting the lexer resets.
  void applyStyleColors();

  QsciLexerRuby* lexer_;
  struct {
    QColor gutterBg, gutterText, braceBg, braceText, badBrace;
  } styleColors_;
  bool dark_ = true;
  int currentLineMarker_ = -1;
};

}  // namespace tavrel::ui
