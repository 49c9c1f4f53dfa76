/*
 * Builds the two lookup functions that let rpg/ code fetch translated text as std::string without
 * touching Qt: both copy the variables into a QVariantMap and call ui::tr, and differ in how they
 * answer a key that has no text.
 */
#include "ui/events/event_texts.h"

#include <QVariantMap>

#include "ui/shell/i18n.h"

namespace tavrel::ui {

rpg::MoveTextLookup catalogueLookup() {
  return [](std::string_view key,
            const std::vector<std::pair<std::string, std::string>>& vars) -> std::optional<std::string> {
    QVariantMap values;
    for (const auto& [name, value] : vars)
      values.insert(QString::fromStdString(name), QString::fromStdString(value));
    // A default no catalogue text can be tells a missing key from a found one.
    const QString missing = QStringLiteral("\x01");
    const QString text = ui::tr(std::string(key).c_str(), values, missing);
    if (text == missing) return std::nullopt;
    return text.toStdString();
  };
}

rpg::TextLookup commandTextLookup() {
  return [](std::string_view key, const rpg::TextVariables& vars) -> std::string {
    QVariantMap values;
    for (const auto& [name, value] : vars)
      values.insert(QString::fromStdString(name), QString::fromStdString(value));
    // A string_view need not end in a null byte, so the key is copied before c_str() is passed on.
    const std::string k(key);
    return ui::tr(k.c_str(), values, QString::fromStdString(k)).toStdString();
  };
}

}  // namespace tavrel::ui
