#pragma once
// The Settings section: the mkxp-z runner settings of the open project (its
// mkxp.json, every unknown key kept) and the editor preferences (theme, accent,
// language), in two tabs.

#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "ui/shell/core_client.h"
#include "ui/shell/section_view.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QPushButton;
class QTabWidget;
class QTimer;

namespace tavrel::ui {

// The preference that makes the map canvas's right button capture tiles into
// the palette instead of erasing them (QSettings, false when unset).
inline constexpr const char* kRightButtonCapturesKey = "tavrel_right_button_capture";

class SettingsView : public SectionView {
  Q_OBJECT
 public:
  // How the view reaches the core; CoreClient::call in the window, a fake in tests.
  using CommandCaller =
      std::function<void(const QString& command, Json args, QObject* receiver,
                         CoreClient::ResultHandler onResult, CoreClient::ErrorHandler onError)>;
  static CommandCaller callerFor(CoreClient* client);

  enum class Tab { Mkxp = 0, Preferences = 1 };

  explicit SettingsView(CommandCaller caller, QWidget* parent = nullptr);

  // The open project and its engine type ("xp", "vx", "vxace", "unknown"); reads
  // mkxp.json again. An empty path leaves the runner form empty.
  void setProject(const QString& projectPath, const QString& engineType);
  // Whether an mkxp-z runner was found (playtest available with runner type mkxp-z).
  void setRunnerAvailable(bool available);
  bool runnerAvailable() const { return runnerAvailable_; }
  void reload();

  void showTab(Tab tab);
  Tab currentTab() const;

  void save(std::function<void(bool ok)> done) override;
  bool isDirty() const override;
  void retranslate() override;
  QString saveError() const override { return saveError_; }

  // The form's whole mkxp.json object as it would be written.
  const Json& config() const { return config_; }
  // The text written on save: the object indented by four spaces.
  static std::string configText(const Json& config);
  // The rgssVersion shown when the file does not give one.
  static int defaultRgssVersion(const QString& engineType);
  // The defaults of a project without mkxp.json.
  static Json defaultConfig(const QString& engineType);

 Q_SIGNALS:
  // The mkxp-z tab was chosen: the shell should check the playtest runner again.
  void playtestStatusRecheckRequested();

 private:
  enum class Source { None, Loading, File, Defaults, Unreadable };

  QWidget* buildMkxpTab();
  QWidget* buildPreferencesTab();
  void onTabChanged(int index);
  void loadConfig(const Json& object);
  void setValue(const char* key, Json value);
  void refreshForm();
  void refreshPreferences();
  void updateDirty();
  enum class StatusKind { None, Saved, SaveFailed };
  void setStatus(StatusKind kind, int timeoutMs);
  void showStatus();
  void checkRunner();

  CommandCaller call_;
  QString projectPath_;
  QString engineType_ = QStringLiteral("unknown");
  bool runnerAvailable_ = false;
  int generation_ = 0;

  Source source_ = Source::None;
  Json config_ = Json::object();
  std::optional<std::string> snapshot_;
  bool dirty_ = false;
  bool saving_ = false;
  std::vector<std::function<void(bool ok)>> pendingDone_;
  QString saveError_;
  QString readError_;                   // the core's text, shown as received
  const char* readErrorKey_ = nullptr;  // or our own reason, from the catalogue
  StatusKind status_ = StatusKind::None;
  bool updatingForm_ = false;

  // Widgets.
  QLabel* heading_ = nullptr;
  QLabel* subtitle_ = nullptr;
  QTabWidget* tabs_ = nullptr;
  QFrame* notice_ = nullptr;
  QLabel* noticeTitle_ = nullptr;
  QLabel* noticeText_ = nullptr;
  QPushButton* downloadButton_ = nullptr;
  QLabel* noProject_ = nullptr;
  QLabel* statusLabel_ = nullptr;
  QTimer* statusTimer_ = nullptr;
  QFrame* graphicsCard_ = nullptr;
  QFrame* engineCard_ = nullptr;
  QLabel* graphicsTitle_ = nullptr;
  QLabel* engineTitle_ = nullptr;
  QCheckBox* fullscreen_ = nullptr;
  QLabel* fullscreenHint_ = nullptr;
  QCheckBox* fixedAspect_ = nullptr;
  QLabel* fixedAspectHint_ = nullptr;
  QLabel* scalingLabel_ = nullptr;
  QLabel* scalingHint_ = nullptr;
  QComboBox* scaling_ = nullptr;
  QLabel* rgssLabel_ = nullptr;
  QLabel* rgssValue_ = nullptr;
  QCheckBox* enableSettings_ = nullptr;
  QLabel* enableSettingsHint_ = nullptr;
  QCheckBox* enableReset_ = nullptr;
  QLabel* enableResetHint_ = nullptr;
  QLabel* configFile_ = nullptr;

  QLabel* appearanceTitle_ = nullptr;
  QLabel* themeLabel_ = nullptr;
  QLabel* themeName_ = nullptr;
  QPushButton* lightButton_ = nullptr;
  QPushButton* darkButton_ = nullptr;
  QLabel* accentLabel_ = nullptr;
  QLabel* accentHint_ = nullptr;
  QPushButton* accentButtons_[3] = {nullptr, nullptr, nullptr};
  QLabel* languageTitle_ = nullptr;
  QLabel* languageLabel_ = nullptr;
  QLabel* languageHint_ = nullptr;
  QComboBox* language_ = nullptr;
  QLabel* mapsTitle_ = nullptr;
  QCheckBox* rightButtonCaptures_ = nullptr;
};

}  // namespace tavrel::ui
