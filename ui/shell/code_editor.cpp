/*
 * Sets up a QScintilla widget for Ruby code and keeps its colours in step with the theme. The
 * constructor fixes font, lexer, margins and wrapping, then calls applyColors() last, because that
 * needs both the lexer and the marker number. applyColors() also stores the margin and brace
 * colours, so refreshLexer() can put them back after setting the lexer has reset them. The
 * scrolling methods translate between document lines and the display rows that wrapping makes of
 * them.
 */
#include "ui/shell/code_editor.h"

#include <Qsci/qscilexerruby.h>

#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollBar>

#include "ui/shell/theme.h"

namespace tavrel::ui {
namespace {

constexpr int kPadding = 12;  // px above and below the text

QFont codeFont() {
  // Scintilla takes one family name: the first one that is installed.
  QFont font;
  for (const char* family : {"JetBrains Mono", "SF Mono", "Menlo", "Cascadia Code", "Consolas",
                             "DejaVu Sans Mono", "Liberation Mono"}) {
    if (QFontDatabase::hasFamily(QString::fromLatin1(family))) {
      font.setFamily(QString::fromLatin1(family));
      break;
    }
  }
  // JetBrains Mono first, then the usual code fonts of each platform.
  font.setFamilies({"JetBrains Mono", "SF Mono", "Menlo", "Cascadia Code", "Consolas", "DejaVu Sans Mono",
                    "Liberation Mono", "monospace"});
  font.setStyleHint(QFont::Monospace);
  font.setFixedPitch(true);
  // No ligatures: "<=" and "!=" stay the two characters the file holds. Latin
  // text needs no shaping, and without it the font's ligature rules do not run.
  font.setStyleStrategy(QFont::PreferNoShaping);
  // 13 pixels; Scintilla takes sizes in points.
  const qreal dpi =
      QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->logicalDotsPerInchY() : 96;
  // Points are 1/72 inch: at 96 dpi the 13 pixels become 13 * 72 / 96 = 9.75 points.
  font.setPointSizeF(13.0 * 72.0 / dpi);
  return font;
}

}  // namespace

CodeEditor::CodeEditor(QWidget* parent) : QsciScintilla(parent), lexer_(new QsciLexerRuby(this)) {
  setUtf8(true);
  lexer_->setDefaultFont(codeFont());
  setLexer(lexer_);
  setFont(codeFont());

  // Gutter: line numbers, and a thin strip that marks the current line.
  setMarginType(0, NumberMargin);
  setMarginLineNumbers(0, true);
  // The width is measured from this sample text instead of being given in pixels.
  setMarginWidth(0, QStringLiteral("000000"));
  setMarginType(1, SymbolMargin);
  setMarginWidth(1, 4);
  setMarginSensitivity(1, false);
  currentLineMarker_ = markerDefine(FullRectangle);
  // A mask has one bit per marker number: marker 3 would give 1 << 3 = 8. Margin 1 shows just the
  // current-line marker, and the zero mask below keeps every marker out of the line numbers.
  setMarginMarkerMask(1, 1 << currentLineMarker_);
  setMarginMarkerMask(0, 0);
  setFolding(NoFoldStyle);

  setCaretLineVisible(true);
  setTabWidth(2);
  setIndentationsUseTabs(false);
  setIndentationGuides(false);
  setAutoIndent(true);
  // Code lines keep their own breaks; soft wrapping is the user's choice.
  setWrapMode(WrapNone);
  setWrapIndentMode(WrapIndentSame);
  setBraceMatching(SloppyBraceMatch);
  setEolMode(EolUnix);
  SendScintilla(SCI_SETENDATLASTLINE, 1);  // no scrolling past the last line
  SendScintilla(SCI_SETCARETPERIOD, 530);
  // The horizontal scroll range grows with the widest line shown so far.
  SendScintilla(SCI_SETSCROLLWIDTHTRACKING, 1);
  setFrameShape(QFrame::NoFrame);
  setViewportMargins(0, kPadding, 0, kPadding);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);

  connect(this, &QsciScintilla::cursorPositionChanged, this, [this](int, int) { updateGutterMarker(); });
  connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int) { Q_EMIT viewScrolled(); });
  applyColors(Theme::instance().colors());
}

// Pushes one theme's colours into the lexer, the editor and the stored style colours. It can be
// repeated at any time, since each call sets every colour anew.
void CodeEditor::applyColors(const ThemeColors& c) {
  dark_ = c.mode == ThemeMode::Dark;
  // Filled by position: a field added or moved here needs the same change in the initialiser
  // below, or colours shift silently to the wrong role.
  struct {
    QColor background, text, gutterBg, gutterText, caretLine, caret, selection, comment, keyword, string,
        number, symbol, constant, variable, regex, op, method, braceBg, braceText, badBrace;
  } s{c.editorBackground, c.editorText,      c.editorGutter, c.editorGutterText, c.editorCurrentLine,
      c.editorText,       c.editorSelection, c.codeComment,  c.codeKeyword,      c.codeString,
      c.codeNumber,       c.codeSymbol,      c.codeConstant, c.codeVariable,     c.codeRegex,
      c.codeOperator,     c.codeMethod,      c.accentSoft,   c.accentText,       c.danger};
  lexer_->setDefaultPaper(s.background);
  lexer_->setDefaultColor(s.text);
  // Style -1 means every style, so these calls come before the per-style colours, which they would
  // otherwise overwrite.
  lexer_->setPaper(s.background, -1);
  lexer_->setColor(s.text, -1);
  lexer_->setFont(codeFont(), -1);
  lexer_->setColor(s.comment, QsciLexerRuby::Comment);
  lexer_->setColor(s.comment, QsciLexerRuby::POD);
  lexer_->setColor(s.keyword, QsciLexerRuby::Keyword);
  lexer_->setColor(s.keyword, QsciLexerRuby::DemotedKeyword);
  for (int style : {QsciLexerRuby::DoubleQuotedString, QsciLexerRuby::SingleQuotedString,
                    QsciLexerRuby::HereDocument, QsciLexerRuby::PercentStringq, QsciLexerRuby::PercentStringQ,
                    QsciLexerRuby::PercentStringw, QsciLexerRuby::Backticks, QsciLexerRuby::PercentStringx})
    lexer_->setColor(s.string, style);
  lexer_->setColor(s.number, QsciLexerRuby::Number);
  lexer_->setColor(s.symbol, QsciLexerRuby::Symbol);
  lexer_->setColor(s.constant, QsciLexerRuby::ClassName);
  lexer_->setColor(s.constant, QsciLexerRuby::ModuleName);
  lexer_->setColor(s.variable, QsciLexerRuby::InstanceVariable);
  lexer_->setColor(s.variable, QsciLexerRuby::ClassVariable);
  lexer_->setColor(s.variable, QsciLexerRuby::Global);
  lexer_->setColor(s.method, QsciLexerRuby::FunctionMethodName);
  lexer_->setColor(s.regex, QsciLexerRuby::Regex);
  lexer_->setColor(s.regex, QsciLexerRuby::PercentStringr);
  lexer_->setColor(s.op, QsciLexerRuby::Operator);
  lexer_->setColor(s.text, QsciLexerRuby::Identifier);
  lexer_->setColor(s.badBrace, QsciLexerRuby::Error);

  setPaper(s.background);
  setColor(s.text);
  // Stored before applyStyleColors(), which reads this copy and not the theme.
  styleColors_ = {s.gutterBg, s.gutterText, s.braceBg, s.braceText, s.badBrace};
  applyStyleColors();
  setCaretForegroundColor(s.caret);
  setCaretLineBackgroundColor(s.caretLine);
  setSelectionBackgroundColor(s.selection);
  setSelectionForegroundColor(s.text);
  setMarkerBackgroundColor(c.accent, currentLineMarker_);
  setMarkerForegroundColor(c.accent, currentLineMarker_);
  // The padding above and below the text shows the editor's own background.
  setStyleSheet(QStringLiteral("QsciScintilla { background: %1; border: none; }").arg(s.background.name()));
  recolor();
  updateGutterMarker();
}

// The marker is removed from all lines first, so at most one line carries it.
void CodeEditor::updateGutterMarker() {
  markerDeleteAll(currentLineMarker_);
  int line, index;
  getCursorPosition(&line, &index);
  if (line >= 0) markerAdd(line, currentLineMarker_);
}

void CodeEditor::setSoftWrap(bool wrap) {
  setWrapMode(wrap ? WrapWord : WrapNone);
}

bool CodeEditor::softWrap() const {
  return wrapMode() != WrapNone;
}

// Saves the wrap mode and restores it afterwards, so softWrap() gives the same answer before and
// after the call.
void CodeEditor::setDocumentText(const QString& text) {
  const WrapMode wrap = wrapMode();
  setWrapMode(WrapNone);
  setText(text);
  setWrapMode(wrap);
}

void CodeEditor::applyStyleColors() {
  setMarginsBackgroundColor(styleColors_.gutterBg);
  setMarginsForegroundColor(styleColors_.gutterText);
  setMarginsFont(codeFont());
  setMatchedBraceBackgroundColor(styleColors_.braceBg);
  setMatchedBraceForegroundColor(styleColors_.braceText);
  setUnmatchedBraceForegroundColor(styleColors_.badBrace);
}

// The order matters: setLexer() resets the margin and brace styles, so their colours go on after
// it.
void CodeEditor::refreshLexer() {
  setLexer(lexer_);
  applyStyleColors();
}

int CodeEditor::firstVisibleDocLine() const {
  auto* self = const_cast<CodeEditor*>(this);
  long visible = self->SendScintilla(SCI_GETFIRSTVISIBLELINE);
  return static_cast<int>(self->SendScintilla(SCI_DOCLINEFROMVISIBLE, static_cast<unsigned long>(visible)));
}

// Subtracts the top document line from the one just below the screen. Without wrapping, top row 10
// and 40 rows on screen give 50 - 10 = 40. Wrapped lines lower the number; the result is at least
// 1, even when a single line fills the screen.
int CodeEditor::visibleDocLineCount() const {
  auto* self = const_cast<CodeEditor*>(this);
  long first = self->SendScintilla(SCI_GETFIRSTVISIBLELINE);
  long onScreen = self->SendScintilla(SCI_LINESONSCREEN);
  long lastDoc = self->SendScintilla(SCI_DOCLINEFROMVISIBLE, static_cast<unsigned long>(first + onScreen));
  return std::max(1, static_cast<int>(lastDoc) - firstVisibleDocLine());
}

// A negative line counts as 0. The line is turned into its first display row, because the scroll
// message expects rows.
void CodeEditor::scrollToDocLine(int line) {
  long visible = SendScintilla(SCI_VISIBLEFROMDOCLINE, static_cast<unsigned long>(std::max(0, line)));
  SendScintilla(SCI_SETFIRSTVISIBLELINE, static_cast<unsigned long>(visible));
}

// A new size changes which lines are visible, so listeners are told as for a scroll.
void CodeEditor::resizeEvent(QResizeEvent* event) {
  QsciScintilla::resizeEvent(event);
  Q_EMIT viewScrolled();
}

// One scroll can be reported both here and through the scroll bar's valueChanged, so listeners
// must accept repeated signals.
void CodeEditor::scrollContentsBy(int dx, int dy) {
  QsciScintilla::scrollContentsBy(dx, dy);
  Q_EMIT viewScrolled();
}

}  // namespace tavrel::ui
