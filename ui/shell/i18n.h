#pragma once
// Every visible text comes from the catalogue (resources/i18n/en.json, it.json).
//
//   ui::tr("header.saveButton")
//   ui::tr("app.savedChanges", {{"file", name}})
//   ui::tr("sidebar.count", {{"count", n}})     // picks key_one / key_other by count
//
// Call it qualified (ui::tr) inside QObject subclasses, where QObject::tr would
// otherwise hide it. `{{mod}}` is always available: "Cmd" on macOS, "Ctrl" elsewhere.

#include <QObject>
#include <QString>
#include <QVariantMap>

namespace tavrel::ui {

// Current language → English → `defaultText` (when given) → the key itself.
QString tr(const char* key, const QVariantMap& variables = {}, const QString& defaultText = {});

// The current language and its change notification. Changing the language
// stores it under the preference key `tavrel_language`; a stored code without a
// catalogue gives English.
class Localisation : public QObject {
  Q_OBJECT
 public:
  static Localisation& instance();

  QString language() const;
  QStringList availableLanguages() const;  // "en", "it"
  void setLanguage(const QString& code);
  // Reads the stored preference (called once at start-up, before the first paint).
  void loadStoredLanguage();

 Q_SIGNALS:
  void languageChanged(const QString& code);

 private:
  Localisation();
};

}  // namespace tavrel::ui
