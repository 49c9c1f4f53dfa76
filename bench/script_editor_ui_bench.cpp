// Opening a long script in the code editor: setting the text, laying it out,
// painting the first screen and drawing the minimap. Runs offscreen.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QString>

#include "ui/shell/code_editor.h"
#include "ui/shell/minimap.h"

namespace {

// Produces a repeating block of six lines: a comment, a class, a method, a drawing call and two
// closing lines. 10000 lines are 1666 full blocks and four more lines, so that script stops inside
// an open method.
QString longScript(int lines) {
  QString text;
  // Reserving about 48 characters per line keeps the string from being reallocated again and again
  // while it grows.
  text.reserve(lines * 48);
  for (int i = 0; i < lines; ++i) {
    switch (i % 6) {
      case 0:
        text += QStringLiteral("# Section %1: window helpers\n").arg(i);
        break;
      case 1:
        text += QStringLiteral("class Window_Item%1 < Window_Selectable\n").arg(i);
        break;
      case 2:
        text += QStringLiteral("  def refresh(index = %1)\n").arg(i % 97);
        break;
      case 3:
        text += QStringLiteral("    draw_text(4, 0, 120, 24, \"Item #{index}\", 2) if @data[:item]\n");
        break;
      case 4:
        text += QStringLiteral("  end\n");
        break;
      default:
        text += QStringLiteral("end\n");
        break;
    }
  }
  return text;
}

void BM_OpenScript(benchmark::State& state) {
  const QString text = longScript(static_cast<int>(state.range(0)));
  tavrel::ui::CodeEditor editor;
  // The minimap holds a pointer to the editor, so it is declared second and is destroyed first.
  tavrel::ui::Minimap minimap(&editor);
  editor.resize(900, 700);
  minimap.resize(96, 700);
  editor.show();
  for (auto _ : state) {
    // Clearing first makes every pass start from an empty document instead of replacing a text
    // with an identical one.
    editor.setDocumentText(QString());
    editor.setDocumentText(text);
    // A repaint draws at once, while an update would only queue the work. The event loop run at
    // the end of the pass then handles whatever was still posted.
    editor.repaint();
    minimap.refresh();
    minimap.repaint();
    QApplication::processEvents();
  }
  state.SetLabel(std::to_string(state.range(0)) + " lines");
}
BENCHMARK(BM_OpenScript)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_MinimapOnly(benchmark::State& state) {
  const QString text = longScript(static_cast<int>(state.range(0)));
  tavrel::ui::CodeEditor editor;
  tavrel::ui::Minimap minimap(&editor);
  editor.setDocumentText(text);
  // The text is set once before the loop and the widgets are not shown, so this leaves out
  // document layout and screen painting requested by the benchmark.
  for (auto _ : state) minimap.refresh();
}
BENCHMARK(BM_MinimapOnly)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
