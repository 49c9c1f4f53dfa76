/*
 * Loads the English and Italian texts from the program's resources and answers tr() from them. The
 * catalogues are built once, at first use; tr turns Qt values into a LookupRequest and leaves the
 * choice of text to lookup. Localisation switches currentCode before it emits languageChanged, so
 * listeners that call tr again get the new language.
 */
#include "ui/shell/i18n.h"

#include <QFile>
#include <QtGlobal>
#include <map>

#include "ui/shell/model/catalogue.h"
#include "ui/shell/preferences.h"

// The resource file lives in a static library: its registration must be referenced
// explicitly, or the linker drops it.
static void initTavrelResources() {
  // Qt requires this macro outside any namespace, hence the global function around it.
  Q_INIT_RESOURCE(tavrel);
}

namespace tavrel::ui {

namespace {

struct Catalogues {
  std::map<QString, Catalogue> byCode;
  std::string modifier;

  Catalogues() {
    initTavrelResources();
    for (const char* code : {"en", "it"}) {
      QFile file(QStringLiteral(":/i18n/%1.json").arg(QLatin1String(code)));
      if (!file.open(QIODevice::ReadOnly)) {
        qWarning("Missing catalogue %s", code);
        // The empty entry keeps the code present: tr fetches "en" with at(), which would throw
        // without one.
        byCode.emplace(QLatin1String(code), Catalogue{});
        continue;
      }
      const QByteArray bytes = file.readAll();
      auto parsed = Catalogue::fromJson(std::string_view(bytes.constData(), bytes.size()));
      if (!parsed) qWarning("Catalogue %s: %s", code, parsed.error().c_str());
      byCode.emplace(QLatin1String(code), parsed ? std::move(parsed.value()) : Catalogue{});
    }
#ifdef Q_OS_MACOS
    modifier = "Cmd";
#else
    modifier = modifierNameFor(QSysInfo::productType().toStdString());
#endif
  }
};

Catalogues& catalogues() {
  static Catalogues instance;
  return instance;
}

QString currentCode = QStringLiteral("en");

}  // namespace

QString tr(const char* key, const QVariantMap& variables, const QString& defaultText) {
  Catalogues& all = catalogues();
  LookupRequest request;
  request.key = key;
  for (auto it = variables.cbegin(); it != variables.cend(); ++it) {
    request.variables.insert_or_assign(it.key().toStdString(), it.value().toString().toStdString());
    // A count goes in twice, as text for the placeholder and as a number. A value that does not
    // convert, such as "many", stays text.
    if (it.key() == QLatin1String("count")) {
      bool ok = false;
      const double count = it.value().toDouble(&ok);
      if (ok) request.count = count;
    }
  }
  // Tests for null, not for empty: an empty but non-null default still counts as given.
  if (!defaultText.isNull()) request.defaultText = defaultText.toStdString();
  auto current = all.byCode.find(currentCode);
  const Catalogue* currentCatalogue = current == all.byCode.end() ? nullptr : &current->second;
  return QString::fromStdString(
      lookup(currentCatalogue, all.byCode.at(QStringLiteral("en")), request, all.modifier));
}

Localisation::Localisation() {
  catalogues();
}

// Allocated once and not deleted, so code that runs late in shutdown still finds it.
Localisation& Localisation::instance() {
  static Localisation* localisation = new Localisation();
  return *localisation;
}

QString Localisation::language() const {
  return currentCode;
}

QStringList Localisation::availableLanguages() const {
  QStringList codes;
  for (const auto& [code, catalogue] : catalogues().byCode) codes.append(code);
  return codes;
}

// The preference is written even when the language stays the same; the signal is not sent then. A
// code without a catalogue, such as "fr", is stored as "en".
void Localisation::setLanguage(const QString& code) {
  const QString effective = catalogues().byCode.count(code) ? code : QStringLiteral("en");
  preferences::setLanguage(effective);
  if (effective == currentCode) return;
  currentCode = effective;
  Q_EMIT languageChanged(currentCode);
}

// Falls back like setLanguage but writes nothing back to the preferences.
void Localisation::loadStoredLanguage() {
  const QString stored = preferences::language();
  const QString effective = catalogues().byCode.count(stored) ? stored : QStringLiteral("en");
  if (effective == currentCode) return;
  currentCode = effective;
  Q_EMIT languageChanged(currentCode);
}

}  // namespace tavrel::ui
