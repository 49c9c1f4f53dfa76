/*
 * Builds the settings page: one tab edits the project's mkxp.json, the other changes theme,
 * accent, language and a map option, which take effect at once and never count as unsaved. A new
 * project goes through a reload that shows the defaults, reads the file through the injected
 * command caller and then fills the form from the answer. A control's signal puts its value into
 * the JSON held in memory, and comparing that JSON's text with the last loaded or saved text
 * decides whether the view is dirty. Saving writes the whole object back. A generation counter,
 * raised by each reload, lets answers that belong to an earlier project be told apart from current
 * ones.
 */
#include "ui/shell/settings_view.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QSettings>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include "ui/shell/i18n.h"
#include "ui/shell/icons.h"
#include "ui/shell/shell_desktop_services.h"
#include "ui/shell/theme.h"

#ifndef TAVREL_MKXPZ_DOWNLOAD_URL
// A build may define its own value; it must be a plain string literal, because QStringLiteral
// takes it at compile time.
#define TAVREL_MKXPZ_DOWNLOAD_URL "https://github.com/mkxp-z/mkxp-z/releases"
#endif

namespace tavrel::ui {

namespace {

// Relative to the project folder: the same name goes to the read and write commands and into the
// line under the form.
constexpr const char* kConfigFile = "mkxp.json";
// The index ties three things together: the accent name given to Theme, the text key in
// kAccentKeys and the button in accentButtons_. Keep both arrays in the same order.
constexpr const char* kAccents[3] = {"blue", "purple", "red"};
constexpr const char* kAccentKeys[3] = {"settings.colorBlue", "settings.colorPurple", "settings.colorRed"};

// An empty role leaves the property unset. Plain text is forced so that an error message or path
// holding something like <b> is shown as written and not read as markup.
QLabel* makeLabel(const QString& role, QWidget* parent, const char* objectName = nullptr) {
  auto* label = new QLabel(parent);
  if (!role.isEmpty()) label->setProperty("role", role);
  label->setTextFormat(Qt::PlainText);
  if (objectName) label->setObjectName(QLatin1String(objectName));
  return label;
}

// Hands the title label back through `title` with no text; retranslate() fills it in. The card's
// own layout must stay a QVBoxLayout, since addRow() casts to that without checking.
QFrame* makeCard(QWidget* parent, QLabel** title, const char* iconName, const char* objectName) {
  auto* card = new QFrame(parent);
  card->setProperty("role", "card");
  card->setObjectName(QLatin1String(objectName));
  auto* layout = new QVBoxLayout(card);
  layout->setContentsMargins(20, 16, 20, 18);
  layout->setSpacing(14);
  auto* header = new QHBoxLayout();
  header->setSpacing(8);
  auto* glyph = new QLabel(card);
  // The colour is baked into the pixmap, so a theme change has to paint it again. The label is
  // also the connection's context object, which ends the connection when the label is destroyed.
  auto paint = [glyph, name = QString::fromLatin1(iconName)] {
    glyph->setPixmap(iconPixmap(name, 18, Theme::instance().colors().accentText, glyph->devicePixelRatioF()));
  };
  paint();
  QObject::connect(&Theme::instance(), &Theme::changed, glyph, paint);
  header->addWidget(glyph);
  *title = makeLabel(QStringLiteral("cardTitle"), card);
  header->addWidget(*title);
  header->addStretch(1);
  layout->addLayout(header);
  auto* divider = new QFrame(card);
  divider->setProperty("role", "divider");
  layout->addWidget(divider);
  return card;
}

// A setting row: title and hint on the left, the control on the right.
void addRow(QFrame* card, QWidget* titleWidget, QLabel* hint, QWidget* control) {
  auto* row = new QHBoxLayout();
  row->setSpacing(16);
  auto* texts = new QVBoxLayout();
  texts->setSpacing(2);
  texts->addWidget(titleWidget);
  if (hint) {
    hint->setWordWrap(true);
    // Under a check box the hint lines up with the box's text, not the box.
    if (qobject_cast<QCheckBox*>(titleWidget)) hint->setContentsMargins(26, 0, 0, 0);
    texts->addWidget(hint);
  }
  row->addLayout(texts, 1);
  if (control) row->addWidget(control, 0, Qt::AlignVCenter | Qt::AlignRight);
  // An unchecked cast: `card` has to come from makeCard().
  static_cast<QVBoxLayout*>(card->layout())->addLayout(row);
}

// Draws at double density: the pixmap has 28x28 real pixels but is painted in 14x14 units, so the
// 12-unit circle starting at 1 leaves a margin of one unit on each side.
QIcon colourDot(const QColor& colour) {
  QPixmap pm(QSize(14, 14) * 2);
  pm.setDevicePixelRatio(2);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(colour);
  p.drawEllipse(QRectF(1, 1, 12, 12));
  return QIcon(pm);
}

// The content grows with the window up to 760 and the trailing spacer takes whatever is left. In a
// page 1000 wide the form is 760 wide at the left with 240 empty beside it.
QWidget* scrollPage(QWidget* content, QWidget* parent) {
  auto* scroll = new QScrollArea(parent);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* page = new QWidget(scroll);
  auto* outer = new QHBoxLayout(page);
  outer->setContentsMargins(0, 20, 0, 24);
  outer->addWidget(content, 1);
  content->setMaximumWidth(760);
  outer->addStretch(0);
  scroll->setWidget(page);
  return scroll;
}

// Tells "no file yet" from a real read failure by the start of the error text, case included. The
// wording must match what the read command reports; otherwise a project without mkxp.json would
// end up as Unreadable with its form disabled.
bool isMissingFileError(const QString& error) {
  return error.startsWith(QLatin1String("File does not exist"));
}

}  // namespace

// The returned function keeps the bare pointer, so `client` must outlive the view that uses it.
// Going through a function lets the view work with any other caller, or with an empty one, which
// reload() treats like having no project.
SettingsView::CommandCaller SettingsView::callerFor(CoreClient* client) {
  return [client](const QString& command, Json args, QObject* receiver, CoreClient::ResultHandler onResult,
                  CoreClient::ErrorHandler onError) {
    client->call(command, std::move(args), receiver, std::move(onResult), std::move(onError));
  };
}

int SettingsView::defaultRgssVersion(const QString& engineType) {
  // mkxp-z runs a game in the mode this names: XP data needs RGSS1 and VX Ace
  // data RGSS3; a VX game (or one not yet detected) gets RGSS2.
  if (engineType == QLatin1String("xp")) return 1;
  if (engineType == QLatin1String("vxace")) return 3;
  return 2;
}

// Serves as the starting content when there is no file and as the fallback for single keys in
// refreshForm(). That method looks its four flags up in a const object, where a missing key is
// undefined behaviour, so those keys must stay here as booleans.
Json SettingsView::defaultConfig(const QString& engineType) {
  Json config = Json::object();
  config["rgssVersion"] = defaultRgssVersion(engineType);
  config["fullscreen"] = true;
  config["fixedAspectRatio"] = true;
  config["smoothScaling"] = 2;
  config["enableReset"] = false;
  config["enableSettings"] = true;
  return config;
}

// The one text form used both for writing and for finding changes. Since the two sides of a
// comparison are made here, the spacing of the file on disk never counts as an edit; a save
// rewrites the file with an indent of four.
std::string SettingsView::configText(const Json& config) {
  return config.dump(4);
}

SettingsView::SettingsView(CommandCaller caller, QWidget* parent)
    : SectionView(parent), call_(std::move(caller)) {
  setObjectName(QStringLiteral("settingsView"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(32, 28, 32, 0);
  layout->setSpacing(4);
  heading_ = makeLabel(QStringLiteral("heading"), this, "settingsHeading");
  subtitle_ = makeLabel(QStringLiteral("subtitle"), this, "settingsSubtitle");
  layout->addWidget(heading_);
  layout->addWidget(subtitle_);
  layout->addSpacing(16);

  tabs_ = new QTabWidget(this);
  tabs_->setObjectName(QStringLiteral("settingsTabs"));
  tabs_->setDocumentMode(false);
  // Tabs are addressed by int(Tab::...) everywhere else, so the order of these two calls must
  // match the values of the enum.
  tabs_->addTab(buildMkxpTab(), QString());
  tabs_->addTab(buildPreferencesTab(), QString());
  // Chosen before currentChanged is connected, so building the view does not start a runner check.
  tabs_->setCurrentIndex(int(Tab::Preferences));
  layout->addWidget(tabs_, 1);
  connect(tabs_, &QTabWidget::currentChanged, this, &SettingsView::onTabChanged);

  statusTimer_ = new QTimer(this);
  statusTimer_->setSingleShot(true);
  connect(statusTimer_, &QTimer::timeout, this, [this] { setStatus(StatusKind::None, 0); });

  connect(&Localisation::instance(), &Localisation::languageChanged, this, &SettingsView::retranslate);
  connect(&Theme::instance(), &Theme::changed, this, &SettingsView::refreshPreferences);

  // These calls reach into widgets of both tabs, so they must come after both have been built.
  retranslate();
  refreshForm();
  refreshPreferences();
}

// Creates the controls without texts or values: retranslate() supplies the former and
// refreshForm() the latter.
QWidget* SettingsView::buildMkxpTab() {
  auto* content = new QWidget();
  auto* layout = new QVBoxLayout(content);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(16);

  // Runner missing: what it is and where to get it.
  notice_ = new QFrame(content);
  notice_->setObjectName(QStringLiteral("mkxpNotice"));
  notice_->setProperty("role", "notice");
  auto* noticeLayout = new QHBoxLayout(notice_);
  noticeLayout->setContentsMargins(18, 16, 18, 16);
  noticeLayout->setSpacing(14);
  auto* warnGlyph = new QLabel(notice_);
  auto paintWarn = [warnGlyph] {
    warnGlyph->setPixmap(iconPixmap(QStringLiteral("warning"), 22, Theme::instance().colors().warning,
                                    warnGlyph->devicePixelRatioF()));
  };
  paintWarn();
  connect(&Theme::instance(), &Theme::changed, warnGlyph, paintWarn);
  noticeLayout->addWidget(warnGlyph, 0, Qt::AlignTop);
  auto* noticeTexts = new QVBoxLayout();
  noticeTexts->setSpacing(4);
  noticeTitle_ = makeLabel(QStringLiteral("cardTitle"), notice_, "mkxpNoticeTitle");
  noticeText_ = makeLabel(QStringLiteral("muted"), notice_, "mkxpNoticeText");
  noticeText_->setWordWrap(true);
  noticeTexts->addWidget(noticeTitle_);
  noticeTexts->addWidget(noticeText_);
  noticeTexts->addSpacing(6);
  downloadButton_ = new QPushButton(notice_);
  downloadButton_->setObjectName(QStringLiteral("downloadMkxpButton"));
  downloadButton_->setProperty("role", "primary");
  downloadButton_->setIcon(icon(QStringLiteral("download"), QColor(Qt::white)));
  downloadButton_->setCursor(Qt::PointingHandCursor);
  noticeTexts->addWidget(downloadButton_, 0, Qt::AlignLeft);
  noticeLayout->addLayout(noticeTexts, 1);
  connect(downloadButton_, &QPushButton::clicked, this,
          [] { desktop::openUrl(QUrl(QStringLiteral(TAVREL_MKXPZ_DOWNLOAD_URL))); });
  layout->addWidget(notice_);

  noProject_ = makeLabel(QStringLiteral("muted"), content, "settingsNoProject");
  layout->addWidget(noProject_);

  // Graphics & Display.
  graphicsCard_ = makeCard(content, &graphicsTitle_, "monitor", "graphicsCard");
  fullscreen_ = new QCheckBox(graphicsCard_);
  fullscreen_->setObjectName(QStringLiteral("fullscreenCheck"));
  fullscreenHint_ = makeLabel(QStringLiteral("muted"), graphicsCard_);
  addRow(graphicsCard_, fullscreen_, fullscreenHint_, nullptr);
  fixedAspect_ = new QCheckBox(graphicsCard_);
  fixedAspect_->setObjectName(QStringLiteral("fixedAspectRatioCheck"));
  fixedAspectHint_ = makeLabel(QStringLiteral("muted"), graphicsCard_);
  addRow(graphicsCard_, fixedAspect_, fixedAspectHint_, nullptr);
  scalingLabel_ = makeLabel(QString(), graphicsCard_);
  scalingHint_ = makeLabel(QStringLiteral("muted"), graphicsCard_);
  scaling_ = new QComboBox(graphicsCard_);
  scaling_->setObjectName(QStringLiteral("smoothScalingCombo"));
  // The item index is the stored smoothScaling value, 0 to 2. The empty entries must exist before
  // retranslate() names them by index.
  scaling_->addItems({QString(), QString(), QString()});
  scaling_->setMinimumWidth(200);
  addRow(graphicsCard_, scalingLabel_, scalingHint_, scaling_);
  layout->addWidget(graphicsCard_);

  // Engine & Keybindings.
  engineCard_ = makeCard(content, &engineTitle_, "sports_esports", "engineCard");
  rgssLabel_ = makeLabel(QString(), engineCard_);
  // A label and not an input: the version is displayed from the config, and no control here
  // changes it.
  rgssValue_ = makeLabel(QStringLiteral("badge"), engineCard_, "rgssVersionValue");
  addRow(engineCard_, rgssLabel_, nullptr, rgssValue_);
  enableSettings_ = new QCheckBox(engineCard_);
  enableSettings_->setObjectName(QStringLiteral("enableSettingsCheck"));
  enableSettingsHint_ = makeLabel(QStringLiteral("muted"), engineCard_);
  addRow(engineCard_, enableSettings_, enableSettingsHint_, nullptr);
  enableReset_ = new QCheckBox(engineCard_);
  enableReset_->setObjectName(QStringLiteral("enableResetCheck"));
  enableResetHint_ = makeLabel(QStringLiteral("muted"), engineCard_);
  addRow(engineCard_, enableReset_, enableResetHint_, nullptr);
  layout->addWidget(engineCard_);

  auto* footer = new QHBoxLayout();
  configFile_ = makeLabel(QStringLiteral("muted"), content, "settingsConfigFile");
  configFile_->setWordWrap(true);
  footer->addWidget(configFile_, 1);
  statusLabel_ = makeLabel(QStringLiteral("status"), content, "settingsStatus");
  statusLabel_->setWordWrap(true);
  statusLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  footer->addWidget(statusLabel_, 1);
  layout->addLayout(footer);
  layout->addStretch(1);

  // The keys must be spelled as in refreshForm(). toggled also fires when code sets a box, which
  // is why refreshForm() raises updatingForm_ and setValue() returns while it is set.
  connect(fullscreen_, &QCheckBox::toggled, this, [this](bool on) { setValue("fullscreen", on); });
  connect(fixedAspect_, &QCheckBox::toggled, this, [this](bool on) { setValue("fixedAspectRatio", on); });
  connect(enableSettings_, &QCheckBox::toggled, this, [this](bool on) { setValue("enableSettings", on); });
  connect(enableReset_, &QCheckBox::toggled, this, [this](bool on) { setValue("enableReset", on); });
  connect(scaling_, &QComboBox::currentIndexChanged, this, [this](int index) {
    // The index is -1 when the box has no current item, which is not a value to store.
    if (index >= 0) setValue("smoothScaling", index);
  });
  return scrollPage(content, this);
}

// The controls here write straight to Theme, Localisation or QSettings and bypass config_, so they
// work without a project and need no save. The theme and accent buttons do not mark themselves;
// Theme's changed signal leads to refreshPreferences(), which does.
QWidget* SettingsView::buildPreferencesTab() {
  auto* content = new QWidget();
  auto* layout = new QVBoxLayout(content);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(16);

  auto* appearance = makeCard(content, &appearanceTitle_, "palette", "appearanceCard");
  themeLabel_ = makeLabel(QString(), appearance);
  themeName_ = makeLabel(QStringLiteral("muted"), appearance, "themeName");
  auto* themeButtons = new QWidget(appearance);
  auto* themeRow = new QHBoxLayout(themeButtons);
  themeRow->setContentsMargins(0, 0, 0, 0);
  themeRow->setSpacing(6);
  lightButton_ = new QPushButton(themeButtons);
  lightButton_->setObjectName(QStringLiteral("lightThemeButton"));
  lightButton_->setIcon(icon(QStringLiteral("light_mode")));
  darkButton_ = new QPushButton(themeButtons);
  darkButton_->setObjectName(QStringLiteral("darkThemeButton"));
  darkButton_->setIcon(icon(QStringLiteral("dark_mode")));
  for (QPushButton* b : {lightButton_, darkButton_}) {
    b->setCursor(Qt::PointingHandCursor);
    b->setMinimumWidth(96);
    themeRow->addWidget(b);
  }
  addRow(appearance, themeLabel_, themeName_, themeButtons);
  connect(lightButton_, &QPushButton::clicked, this, [] { Theme::instance().setMode(ThemeMode::Light); });
  connect(darkButton_, &QPushButton::clicked, this, [] { Theme::instance().setMode(ThemeMode::Dark); });

  accentLabel_ = makeLabel(QString(), appearance);
  accentHint_ = makeLabel(QStringLiteral("muted"), appearance);
  auto* accentButtons = new QWidget(appearance);
  auto* accentRow = new QHBoxLayout(accentButtons);
  accentRow->setContentsMargins(0, 0, 0, 0);
  accentRow->setSpacing(6);
  for (int i = 0; i < 3; ++i) {
    auto* b = new QPushButton(accentButtons);
    b->setObjectName(QStringLiteral("accentButton_%1").arg(QLatin1String(kAccents[i])));
    b->setIcon(colourDot(Theme::accentShade(QLatin1String(kAccents[i]), 500)));
    b->setCursor(Qt::PointingHandCursor);
    b->setMinimumWidth(88);
    accentRow->addWidget(b);
    accentButtons_[i] = b;
    // `i` is captured by value because the lambda runs long after the loop has ended.
    connect(b, &QPushButton::clicked, this, [i] { Theme::instance().setAccent(QLatin1String(kAccents[i])); });
  }
  addRow(appearance, accentLabel_, accentHint_, accentButtons);
  layout->addWidget(appearance);

  auto* languageCard = makeCard(content, &languageTitle_, "translate", "languageCard");
  languageLabel_ = makeLabel(QString(), languageCard);
  languageHint_ = makeLabel(QStringLiteral("muted"), languageCard);
  language_ = new QComboBox(languageCard);
  language_->setObjectName(QStringLiteral("languageCombo"));
  language_->setMinimumWidth(200);
  // The item data is the language code passed to Localisation and looked up again by
  // refreshPreferences(). retranslate() names the items by position, so English stays at 0 and
  // Italian at 1.
  language_->addItem(QString(), QStringLiteral("en"));
  language_->addItem(QString(), QStringLiteral("it"));
  addRow(languageCard, languageLabel_, languageHint_, language_);
  // activated fires for a choice by the user and not for setCurrentIndex(), so
  // refreshPreferences() can move the selection without setting the language again.
  connect(language_, &QComboBox::activated, this,
          [this](int index) { Localisation::instance().setLanguage(language_->itemData(index).toString()); });
  layout->addWidget(languageCard);

  auto* mapsCard = makeCard(content, &mapsTitle_, "map", "mapsCard");
  rightButtonCaptures_ = new QCheckBox(mapsCard);
  rightButtonCaptures_->setObjectName(QStringLiteral("rightButtonCaptures"));
  // Set before toggled is connected, so showing the stored choice does not write it back. Without
  // a stored value the box starts unchecked.
  rightButtonCaptures_->setChecked(
      QSettings().value(QString::fromLatin1(kRightButtonCapturesKey), false).toBool());
  addRow(mapsCard, rightButtonCaptures_, nullptr, nullptr);
  connect(rightButtonCaptures_, &QCheckBox::toggled, this,
          [](bool on) { QSettings().setValue(QString::fromLatin1(kRightButtonCapturesKey), on); });
  layout->addWidget(mapsCard);
  layout->addStretch(1);
  return scrollPage(content, this);
}

// Moving to the mkxp-z tab from the other one also runs onTabChanged(), and with it the runner
// check.
void SettingsView::showTab(Tab tab) {
  tabs_->setCurrentIndex(int(tab));
}

SettingsView::Tab SettingsView::currentTab() const {
  return tabs_->currentIndex() == int(Tab::Mkxp) ? Tab::Mkxp : Tab::Preferences;
}

// Each switch to the mkxp-z tab looks again, so a runner installed in the meantime is noticed. The
// signal lets a listener renew its own status, while checkRunner() updates the notice in this
// view.
void SettingsView::onTabChanged(int index) {
  if (index != int(Tab::Mkxp)) return;
  Q_EMIT playtestStatusRecheckRequested();
  checkRunner();
}

// Asks whether the project can be run with mkxp-z and shows or hides the notice accordingly. A
// failed call is logged and leaves the notice as it was.
void SettingsView::checkRunner() {
  if (projectPath_.isEmpty() || !call_) return;
  const int generation = generation_;
  call_(
      QStringLiteral("check_playtest_status"), Json{{"projectPath", projectPath_.toStdString()}}, this,
      [this, generation](const Json& status) {
        // The project was reloaded while the call was under way, so the answer may be about
        // another one.
        if (generation != generation_ || !status.is_object()) return;
        const bool available = status.value("available", false);
        // Being available is not enough. With available true and runner_type "mkxp-z" the notice
        // goes away; with another type, or with the key absent or null, it is shown.
        const auto type = status.find("runner_type");
        const bool mkxp = type != status.end() && type->is_string() && type->get<std::string>() == "mkxp-z";
        setRunnerAvailable(available && mkxp);
      },
      [](const QString& error) { qWarning().noquote() << "check_playtest_status failed:" << error; });
}

// The engine type must be stored before reload(), which builds the defaults from it. An empty type
// becomes "unknown" and so gets RGSS version 2. An empty path leaves the view in the None state.
void SettingsView::setProject(const QString& projectPath, const QString& engineType) {
  projectPath_ = projectPath;
  engineType_ = engineType.isEmpty() ? QStringLiteral("unknown") : engineType;
  reload();
}

void SettingsView::setRunnerAvailable(bool available) {
  runnerAvailable_ = available;
  notice_->setVisible(!available);
}

// Drops the edits in the form without writing them and starts again from the defaults. The form is
// filled twice: at once, with its cards disabled while loading, and again when the read has
// answered.
void SettingsView::reload() {
  // Raised before the new call takes its copy, so answers to earlier reads and runner checks no
  // longer match.
  ++generation_;
  snapshot_.reset();
  readError_.clear();
  readErrorKey_ = nullptr;
  saveError_.clear();
  config_ = defaultConfig(engineType_);
  source_ = projectPath_.isEmpty() || !call_ ? Source::None : Source::Loading;
  if (dirty_) {
    dirty_ = false;
    Q_EMIT dirtyChanged(false);
  }
  setStatus(StatusKind::None, 0);
  refreshForm();
  if (source_ == Source::None) return;

  const int generation = generation_;
  call_(
      QStringLiteral("read_project_file"),
      Json{{"projectPath", projectPath_.toStdString()}, {"relativePath", kConfigFile}}, this,
      [this, generation](const Json& result) {
        if (generation != generation_) return;
        // Parsing is told not to throw and gives a discarded value for bad text; a result that is
        // no string is treated alike. Text such as [1, 2] parses but is no object, so it gets the
        // other message.
        Json parsed = result.is_string() ? Json::parse(result.get<std::string>(), nullptr, false)
                                         : Json(Json::value_t::discarded);
        if (parsed.is_discarded() || !parsed.is_object()) {
          // Never offer to overwrite a file we could not understand.
          qWarning().noquote() << "mkxp.json is not a JSON object; showing the defaults";
          source_ = Source::Unreadable;
          readErrorKey_ = parsed.is_discarded() ? "settings.configInvalidJson" : "settings.configNotObject";
        } else {
          loadConfig(parsed);
        }
        setStatus(StatusKind::None, 0);
        refreshForm();
      },
      [this, generation](const QString& error) {
        if (generation != generation_) return;
        // A missing file is a normal start: the form becomes usable with the defaults, and nothing
        // is unsaved until a value changes.
        if (isMissingFileError(error)) {
          qDebug().noquote() << "No mkxp.json; showing the defaults";
          source_ = Source::Defaults;
        } else {
          qWarning().noquote() << "Could not read mkxp.json:" << error;
          source_ = Source::Unreadable;
          // This text comes from the read command and has no catalogue key. The null key makes
          // showStatus() use the text itself.
          readError_ = error;
          readErrorKey_ = nullptr;
        }
        setStatus(StatusKind::None, 0);
        refreshForm();
      });
}

// Keeps the whole object, including keys without a control here, so that a save writes them back.
// The snapshot is made from the parsed object and not from the file's raw text, so a freshly
// loaded config compares equal.
void SettingsView::loadConfig(const Json& object) {
  source_ = Source::File;
  config_ = object;
  snapshot_ = configText(config_);
}

// Entry point for every form control. Changes are ignored while refreshForm() is filling the form
// and in the states without an editable config: None, Loading and Unreadable.
void SettingsView::setValue(const char* key, Json value) {
  if (updatingForm_) return;
  if (source_ == Source::Loading || source_ == Source::None || source_ == Source::Unreadable) return;
  if (source_ == Source::Defaults && !snapshot_) {
    // No file yet: the defaults are the baseline, so only a real change is unsaved.
    snapshot_ = configText(config_);
  }
  // Must follow the snapshot above. With the default fullscreen true, switching it off gives a
  // text that differs from the snapshot, and switching it on again makes both equal, so the view
  // is clean once more. Stored first, the edit would become part of its own baseline.
  config_[key] = std::move(value);
  updateDirty();
}

// Without a snapshot nothing can be dirty. The signal goes out when the state flips and not for
// each edit.
void SettingsView::updateDirty() {
  const bool dirty = snapshot_.has_value() && configText(config_) != *snapshot_;
  if (dirty == dirty_) return;
  dirty_ = dirty;
  Q_EMIT dirtyChanged(dirty_);
}

bool SettingsView::isDirty() const {
  return dirty_;
}

// Calls `done` at once with true when there is nothing to write; otherwise it is called when the
// write has answered. An empty `done` is allowed.
void SettingsView::save(std::function<void(bool ok)> done) {
  if (saving_) {
    // One write at a time: a second request learns the outcome of the one under way.
    if (done) pendingDone_.push_back(std::move(done));
    return;
  }
  if (!dirty_ || !call_) {
    if (done) done(true);
    return;
  }
  saving_ = true;
  if (done) pendingDone_.push_back(std::move(done));
  // Takes the list out before calling anything. saving_ is already false by then, so a callback
  // may call save() again; its own entry then goes into the fresh list and not into the one being
  // walked.
  auto finish = [this](bool ok) {
    auto callbacks = std::move(pendingDone_);
    pendingDone_.clear();
    for (auto& callback : callbacks) callback(ok);
  };
  const std::string text = configText(config_);
  const int generation = generation_;
  call_(
      QStringLiteral("write_project_file"),
      Json{{"projectPath", projectPath_.toStdString()}, {"relativePath", kConfigFile}, {"content", text}},
      this,
      [this, text, generation, finish](const Json&) {
        saving_ = false;
        // If another project was loaded during the write, the source, snapshot and status now
        // belong to that one and stay untouched. The waiting callers still get their answer.
        if (generation == generation_) {
          source_ = Source::File;
          // The baseline is the text that was sent, not the current config_. If smoothScaling went
          // from 2 to 1 during the write, the snapshot holds 2 and config_ holds 1, so
          // updateDirty() keeps the view dirty.
          snapshot_ = text;
          saveError_.clear();
          updateDirty();
          setStatus(StatusKind::Saved, 3000);
        }
        finish(true);
      },
      [this, finish](const QString& error) {
        // The snapshot and dirty flag are left alone, so the edits stay unsaved and can be saved
        // again. The error is stored before setStatus(), which puts it into the message.
        saving_ = false;
        saveError_ = error;
        setStatus(StatusKind::SaveFailed, 0);
        finish(false);
      });
}

// Stops the timer first, so that the timeout of an earlier message cannot wipe a newer one. A
// timeout of 0 keeps the message until the next call; a successful save passes 3000 and disappears
// after three seconds.
void SettingsView::setStatus(StatusKind kind, int timeoutMs) {
  status_ = kind;
  statusTimer_->stop();
  if (kind != StatusKind::None && timeoutMs > 0) statusTimer_->start(timeoutMs);
  showStatus();
}

// Builds the line anew from the stored state, so retranslate() can call it to show the same
// message in another language. A read error has the lowest rank: it appears while there is no save
// message.
void SettingsView::showStatus() {
  QString shown;
  bool error = false;
  switch (status_) {
    case StatusKind::Saved:
      shown = ui::tr("settings.saved");
      break;
    case StatusKind::SaveFailed:
      shown = ui::tr("settings.saveFailed", {{"error", saveError_}});
      error = true;
      break;
    case StatusKind::None:
      if (source_ == Source::Unreadable) {
        // A catalogue key is translated at each display and so follows the language; otherwise the
        // stored error text is shown unchanged.
        shown = ui::tr("settings.configUnreadable",
                       {{"error", readErrorKey_ ? ui::tr(readErrorKey_) : readError_}});
        error = true;
      }
      break;
  }
  statusLabel_->setText(shown);
  statusLabel_->setVisible(!shown.isEmpty());
  const QString role = error ? QStringLiteral("statusError") : QStringLiteral("status");
  // Style sheet rules that depend on a property are not applied again when it changes, so the
  // label is unpolished and polished. An unchanged role skips that work.
  if (statusLabel_->property("role").toString() != role) {
    statusLabel_->setProperty("role", role);
    statusLabel_->style()->unpolish(statusLabel_);
    statusLabel_->style()->polish(statusLabel_);
  }
}

// Copies config_ into the controls without changing config_. updatingForm_ must be cleared again
// on the way out, or setValue() would go on ignoring the user's edits.
void SettingsView::refreshForm() {
  updatingForm_ = true;
  const Json defaults = defaultConfig(engineType_);
  auto flag = [&](const char* key) {
    const auto it = config_.find(key);
    // A missing key or one of the wrong type shows the default. For "fullscreen": "yes" the box is
    // checked, while the string stays in config_ until the box is toggled.
    return it != config_.end() && it->is_boolean() ? it->get<bool>() : defaults[key].get<bool>();
  };
  fullscreen_->setChecked(flag("fullscreen"));
  fixedAspect_->setChecked(flag("fixedAspectRatio"));
  enableSettings_->setChecked(flag("enableSettings"));
  enableReset_->setChecked(flag("enableReset"));
  int scaling = 1;  // what a file without the key shows
  // Anything other than a whole number from 0 to 2 shows entry 1. A stored 7 is displayed as 1 but
  // stays 7 in config_ unless the user picks another entry.
  if (auto it = config_.find("smoothScaling"); it != config_.end() && it->is_number_integer()) {
    const auto value = it->get<long long>();
    if (value >= 0 && value <= 2) scaling = int(value);
  }
  scaling_->setCurrentIndex(scaling);
  // While loading, or when the file could not be read, the cards are visible but disabled; without
  // a project they are hidden and the noProject_ label takes their place.
  const bool usable = source_ == Source::File || source_ == Source::Defaults;
  graphicsCard_->setEnabled(usable);
  engineCard_->setEnabled(usable);
  graphicsCard_->setVisible(source_ != Source::None);
  engineCard_->setVisible(source_ != Source::None);
  noProject_->setVisible(source_ == Source::None);
  configFile_->setVisible(source_ != Source::None);
  updatingForm_ = false;
  // Some texts depend on the state just loaded: the version badge, the config file line and the
  // status line.
  retranslate();
}

// Reads the current choices back from Theme and Localisation and keeps no copy, so a change made
// elsewhere is shown as well. Buttons are polished again because their look depends on the
// "selected" property.
void SettingsView::refreshPreferences() {
  const Theme& theme = Theme::instance();
  auto mark = [](QPushButton* b, bool on) {
    if (b->property("selected").toBool() == on) return;
    b->setProperty("selected", on);
    b->style()->unpolish(b);
    b->style()->polish(b);
  };
  mark(lightButton_, theme.mode() == ThemeMode::Light);
  mark(darkButton_, theme.mode() == ThemeMode::Dark);
  for (int i = 0; i < 3; ++i) mark(accentButtons_[i], theme.accent() == QLatin1String(kAccents[i]));
  themeName_->setText(ui::tr(theme.mode() == ThemeMode::Dark ? "settings.themeDark" : "settings.themeLight"));
  // findData() gives -1 for a language that is not in the list; the first entry, English, is shown
  // then.
  const int languageIndex = language_->findData(Localisation::instance().language());
  language_->setCurrentIndex(languageIndex < 0 ? 0 : languageIndex);
}

// Sets the visible texts again from the catalogue. It also runs at the end of refreshForm(), so it
// must work in each source state and leave config_ alone.
void SettingsView::retranslate() {
  heading_->setText(ui::tr("settings.title"));
  subtitle_->setText(ui::tr("settings.subtitle"));
  tabs_->setTabText(int(Tab::Mkxp), ui::tr("settings.tabMkxp"));
  tabs_->setTabText(int(Tab::Preferences), ui::tr("settings.tabPreferences"));
  tabs_->setTabIcon(int(Tab::Mkxp), icon(QStringLiteral("sports_esports")));
  tabs_->setTabIcon(int(Tab::Preferences), icon(QStringLiteral("tune")));

  noticeTitle_->setText(ui::tr("settings.mkxpNotFoundTitle"));
  noticeText_->setText(ui::tr("settings.mkxpNotFoundDescription"));
  downloadButton_->setText(ui::tr("settings.downloadMkxp"));
  notice_->setVisible(!runnerAvailable_);
  noProject_->setText(ui::tr("settings.noProject"));

  graphicsTitle_->setText(ui::tr("settings.graphicsTitle"));
  fullscreen_->setText(ui::tr("settings.fullscreen"));
  fullscreenHint_->setText(ui::tr("settings.fullscreenDescription"));
  fixedAspect_->setText(ui::tr("settings.fixedAspectRatio"));
  fixedAspectHint_->setText(ui::tr("settings.fixedAspectRatioDescription"));
  scalingLabel_->setText(ui::tr("settings.scalingFilter"));
  scalingHint_->setText(ui::tr("settings.scalingFilterDescription"));
  scaling_->setItemText(0, ui::tr("settings.scalingNearest"));
  scaling_->setItemText(1, ui::tr("settings.scalingBilinear"));
  scaling_->setItemText(2, ui::tr("settings.scalingSmooth"));

  engineTitle_->setText(ui::tr("settings.engineTitle"));
  rgssLabel_->setText(ui::tr("settings.rgssVersion"));
  // A whole number in the config wins over the default for the engine type.
  long long version = defaultRgssVersion(engineType_);
  if (auto it = config_.find("rgssVersion"); it != config_.end() && it->is_number_integer())
    version = it->get<long long>();
  QString engine;
  // Versions 1 to 3 have a named engine: 3 looks up "settings.rgssEngine3". Any other number, say
  // 5, has no such key and is shown as "RGSS5". The temporary byte array lives until the end of
  // the statement, so its pointer is valid during the call.
  if (version >= 1 && version <= 3)
    engine = ui::tr(QStringLiteral("settings.rgssEngine%1").arg(version).toLatin1().constData());
  rgssValue_->setText(engine.isEmpty()
                          ? QStringLiteral("RGSS%1").arg(version)
                          : ui::tr("settings.rgssVersionValue", {{"version", version}, {"engine", engine}}));
  enableSettings_->setText(ui::tr("settings.enableSettings"));
  enableSettingsHint_->setText(ui::tr("settings.enableSettingsDescription"));
  enableReset_->setText(ui::tr("settings.enableReset"));
  enableResetHint_->setText(ui::tr("settings.enableResetDescription"));
  configFile_->setText(source_ == Source::Loading
                           ? ui::tr("settings.loading")
                           : ui::tr("settings.configFile", {{"file", QString::fromLatin1(kConfigFile)}}));

  appearanceTitle_->setText(ui::tr("settings.appearanceTitle"));
  themeLabel_->setText(ui::tr("settings.theme"));
  lightButton_->setText(ui::tr("settings.themeLight"));
  darkButton_->setText(ui::tr("settings.themeDark"));
  accentLabel_->setText(ui::tr("settings.primaryColor"));
  accentHint_->setText(ui::tr("settings.primaryColorDescription"));
  for (int i = 0; i < 3; ++i) accentButtons_[i]->setText(ui::tr(kAccentKeys[i]));
  languageTitle_->setText(ui::tr("settings.languageTitle"));
  mapsTitle_->setText(ui::tr("mapShadows.mapsCard"));
  rightButtonCaptures_->setText(ui::tr("mapShadows.rightButtonCaptures"));
  languageLabel_->setText(ui::tr("settings.language"));
  languageHint_->setText(ui::tr("settings.languageDescription"));
  language_->setItemText(0, ui::tr("settings.languageEnglish"));
  language_->setItemText(1, ui::tr("settings.languageItalian"));
  // The theme name beside the buttons is translated text too, and it is set there.
  refreshPreferences();
  showStatus();
}

}  // namespace tavrel::ui
