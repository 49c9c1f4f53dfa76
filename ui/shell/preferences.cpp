/*
 * Keeps a few interface settings as strings in QSettings, opened anew for each access, so nothing
 * is cached in memory. The setters store what they are given, and the readers turn missing or
 * unknown values into defaults. The recent projects are one JSON text: a change reads the list,
 * applies the list rules and writes it back whole.
 */
#include "ui/shell/preferences.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSettings>

namespace tavrel::ui::preferences {

namespace {

constexpr const char* kThemeKey = "tavrel_theme";
constexpr const char* kAccentKey = "tavrel_primary_color";
constexpr const char* kLanguageKey = "tavrel_language";
constexpr const char* kRecentKey = "tavrel_recent_projects";

// A default QSettings finds its storage by the application's organisation and application names,
// so these have to be set before the first call.
QString readString(const char* key) {
  QSettings settings;
  if (settings.status() != QSettings::NoError) return {};
  return settings.value(key).toString();
}

void writeString(const char* key, const QString& value) {
  QSettings settings;
  settings.setValue(key, value);
  settings.sync();
}

void storeRecent(const QStringList& list) {
  writeString(
      kRecentKey,
      QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(list)).toJson(QJsonDocument::Compact)));
}

}  // namespace

ThemeMode theme() {
  return readString(kThemeKey) == "light" ? ThemeMode::Light : ThemeMode::Dark;
}

void setTheme(ThemeMode mode) {
  writeString(kThemeKey, mode == ThemeMode::Light ? "light" : "dark");
}

QString accent() {
  const QString stored = readString(kAccentKey);
  return stored == "purple" || stored == "red" ? stored : QStringLiteral("blue");
}

// The name is stored unchecked; accent() gives blue for one it does not know.
void setAccent(const QString& accentName) {
  writeString(kAccentKey, accentName);
}

QString language() {
  const QString stored = readString(kLanguageKey);
  return stored.isEmpty() ? QStringLiteral("en") : stored;
}

void setLanguage(const QString& code) {
  writeString(kLanguageKey, code);
}

QStringList parseRecentProjects(const QString& storedJson) {
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(storedJson.toUtf8(), &error);
  // Damaged text counts as an empty list, so the next addRecentProject replaces it with a list of
  // one.
  if (error.error != QJsonParseError::NoError || !doc.isArray()) return {};
  QStringList list;
  for (const QJsonValue& value : doc.array()) {
    if (!value.isString()) continue;
    const QString path = value.toString();
    // A hand-edited or older list may hold repeats or too many entries: the
    // first occurrence wins and the list keeps its limit.
    if (path.trimmed().isEmpty() || list.contains(path)) continue;
    list.append(path);
    if (list.size() == kMaxRecentProjects) break;
  }
  return list;
}

// Given A, B, C and the path " B ", the result is B, A, C. Paths are compared exactly, so two
// spellings of one folder stay two entries.
QStringList withRecentProject(QStringList list, const QString& path) {
  const QString trimmed = path.trimmed();
  if (trimmed.isEmpty()) return list;
  list.removeAll(trimmed);
  list.prepend(trimmed);
  while (list.size() > kMaxRecentProjects) list.removeLast();
  return list;
}

QStringList recentProjects() {
  return parseRecentProjects(readString(kRecentKey));
}

void addRecentProject(const QString& path) {
  if (path.trimmed().isEmpty()) return;
  storeRecent(withRecentProject(recentProjects(), path));
}

// The path is matched as given, without trimming, and storage is written only when something was
// removed.
void removeRecentProject(const QString& path) {
  QStringList list = recentProjects();
  if (list.removeAll(path) > 0) storeRecent(list);
}

void clearRecentProjects() {
  QSettings settings;
  settings.remove(kRecentKey);
  settings.sync();
}

}  // namespace tavrel::ui::preferences
