#pragma once
// Interface preferences that persist between runs, kept in QSettings under the
// keys tavrel_theme, tavrel_primary_color, tavrel_language and
// tavrel_recent_projects. Storage that cannot be read behaves as empty; writes
// that fail are dropped silently.

#include <QString>
#include <QStringList>

namespace tavrel::ui {

enum class ThemeMode { Dark, Light };

namespace preferences {

inline constexpr int kMaxRecentProjects = 6;

// "light" selects the light theme; any other or missing value gives dark.
ThemeMode theme();
void setTheme(ThemeMode mode);

// "blue", "purple" or "red"; any other or missing value gives "blue".
QString accent();
void setAccent(const QString& accent);

// The stored language code, or "en" when none is stored.
QString language();
void setLanguage(const QString& code);

// Most recent first, at most six, no duplicates, no blank entries.
QStringList recentProjects();
// Trims the path; a blank path changes nothing. Puts it first, drops other equal
// entries, keeps six.
void addRecentProject(const QString& path);
void removeRecentProject(const QString& path);
void clearRecentProjects();

// The list rules on their own (no storage): the stored JSON text → the list.
QStringList parseRecentProjects(const QString& storedJson);
QStringList withRecentProject(QStringList list, const QString& path);

}  // namespace preferences
}  // namespace tavrel::ui
