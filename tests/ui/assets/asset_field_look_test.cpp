// How an asset field reads: "(None)" in the window's own typeface, a name in
// the monospaced one.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontInfo>
#include <QLabel>

#include "core/command_surface.h"
#include "ui/assets/asset_field.h"
#include "ui/shell/core_client.h"
#include "ui/shell/i18n.h"
#include "ui/shell/project_model.h"

namespace tavrel::ui {
namespace {

QLabel* labelShowing(QWidget& field, const QString& text) {
  for (QLabel* l : field.findChildren<QLabel*>())
    if (l->text() == text) return l;
  return nullptr;
}

TEST(AssetFieldLook, NoneIsInTheWindowsTypefaceNotAFallbackSerif) {
  Localisation::instance().setLanguage("en");
  CoreClient client([surface = std::make_shared<core::CommandSurface>(core::makeCommandSurface())](
                        const std::string& name, const nlohmann::ordered_json& args,
                        const core::CallContext& ctx) { return surface->call(name, args, ctx); });
  ProjectModel model(&client);
  AssetField empty(&model, "Music", {.type = "bgm", .value = "", .volume = 80});
  AssetField named(&model, "Music", {.type = "bgm", .value = "Theme", .volume = 80});
  QLabel* none = labelShowing(empty, "(None)");
  QLabel* theme = labelShowing(named, "Theme");
  ASSERT_TRUE(none && theme);
  EXPECT_TRUE(none->font().italic());
  // The face actually drawn, not the one asked for: an empty family resolves to a serif.
  EXPECT_EQ(QFontInfo(none->font()).family().toStdString(), QFontInfo(empty.font()).family().toStdString());
  EXPECT_FALSE(theme->font().italic());
  EXPECT_EQ(theme->font().family(), "JetBrains Mono");
}

}  // namespace
}  // namespace tavrel::ui
