#include "ui/system/system_view.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QSpinBox>
#include <QVBoxLayout>
#include <memory>

#include "model/system_names.h"
#include "model/system_settings.h"
#include "ui/assets/asset_field.h"
#include "ui/shell/i18n.h"
#include "ui/shell/project_context.h"
#include "ui/shell/project_model.h"
#include "ui/system/section_file.h"

namespace tavrel::ui {

using Kind = model::SystemField::Kind;

namespace {

QString labelKey(std::string_view key) {
  return QStringLiteral("system.field.") + QString::fromUtf8(key.data(), int(key.size()));
}

}  // namespace

SystemView::SystemView(ProjectModel* model, rpg::Engine engine, QWidget* parent)
    : SectionView(parent), model_(model), engine_(engine) {
  setObjectName(QStringLiteral("systemView"));
  auto* v = new QVBoxLayout(this);
  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  auto* body = new QWidget(scroll);
  form_ = new QFormLayout(body);
  scroll->setWidget(body);
  v->addWidget(scroll, 1);
  status_ = new QLabel(this);
  status_->setObjectName(QStringLiteral("systemStatus"));
  v->addWidget(status_);
  build();
  retranslate();
  connect(model_, &ProjectModel::documentsChanged, this, [this](const QStringList& files) {
    if (ready_ && files.contains(QString::fromLatin1(model::kSystemFile))) refresh();
  });
  connect(model_, &ProjectModel::modifiedChanged, this, [this] { Q_EMIT dirtyChanged(isDirty()); });
  QPointer<SystemView> self(this);
  model_->open(model::kSystemFile, [self](Result<const yaml::YamlDocument*> doc) {
    if (!self) return;
    if (!doc) {
      self->status_->setText(ui::tr("system.unreadable", {{"error", QString::fromStdString(doc.error())}}));
    } else {
      self->ready_ = true;
      self->refresh();
    }
    Q_EMIT self->loaded();
  });
}

QWidget* SystemView::create(const SectionViewContext& context, QWidget* parent) {
  const auto engine = rpg::engineFromName(context.project->engineType().toStdString());
  auto* view = new SystemView(context.model, engine.value_or(rpg::Engine::VxAce), parent);
  // Another view asked for one of the fields: it takes the focus once the form is filled.
  if (const auto& target = context.project->entryTarget();
      target && target->section == QLatin1String("System")) {
    const std::string field = target->field;
    context.project->setEntryTarget(std::nullopt);
    auto once = std::make_shared<QMetaObject::Connection>();
    *once = connect(view, &SystemView::loaded, view, [view, once, field] {
      QObject::disconnect(*once);
      if (QWidget* widget = view->fieldWidget(field)) widget->setFocus(Qt::OtherFocusReason);
    });
  }
  return view;
}

void SystemView::build() {
  for (const model::SystemField& f : model::systemFields(engine_)) {
    const std::string key(f.key);
    QWidget* w = nullptr;
    switch (f.kind) {
      case Kind::Text: {
        auto* edit = new QLineEdit(this);
        connect(edit, &QLineEdit::textEdited, this,
                [this, key](const QString& text) { setField(key, text.toStdString()); });
        w = edit;
        break;
      }
      case Kind::Int: {
        auto* spin = new QSpinBox(this);
        spin->setRange(0, 9999);
        connect(spin, &QSpinBox::valueChanged, this, [this, key](int value) {
          if (!filling_) setField(key, value);
        });
        w = spin;
        break;
      }
      case Kind::Bool: {
        auto* box = new QCheckBox(this);
        connect(box, &QCheckBox::toggled, this, [this, key](bool on) {
          if (!filling_) setField(key, on);
        });
        w = box;
        break;
      }
      case Kind::Audio:
      case Kind::Image: {
        AssetRequest request;
        request.type = QString::fromUtf8(f.assetType.data(), int(f.assetType.size()));
        request.engine = engine_;
        auto* field = new AssetField(model_, QString(), request, this);
        const bool audio = f.kind == Kind::Audio;
        connect(field, &AssetField::chosen, this,
                [this, key, audio](const QString& name, const QVariantMap& extra) {
                  if (!audio) {
                    setField(key, name.toStdString());
                    return;
                  }
                  nlohmann::ordered_json v{{"name", name.toStdString()}};
                  if (extra.contains(QStringLiteral("volume")))
                    v["volume"] = extra.value(QStringLiteral("volume")).toInt();
                  if (extra.contains(QStringLiteral("pitch")))
                    v["pitch"] = extra.value(QStringLiteral("pitch")).toInt();
                  setField(key, v);
                });
        w = field;
        break;
      }
    }
    w->setObjectName(QString::fromStdString("system_" + key));
    auto* label = new QLabel(this);
    form_->addRow(label, w);
    widgets_[key] = w;
    labels_[key] = label;
  }
}

void SystemView::retranslate() {
  for (auto& [key, label] : labels_) label->setText(ui::tr(labelKey(key).toUtf8().constData()));
}

void SystemView::refresh() {
  const yaml::YamlDocument* doc = model_->find(model::kSystemFile);
  const yaml::YamlNode* root = doc ? doc->root() : nullptr;
  if (!root || !root->isMapping()) return;
  filling_ = true;
  for (const model::SystemField& f : model::systemFields(engine_)) {
    const std::string key(f.key);
    const yaml::YamlNode* n = root->get(key);
    QWidget* w = widgets_[key];
    const bool scalar = n && n->isScalar() && !n->isNull();
    switch (f.kind) {
      case Kind::Text: {
        auto* edit = static_cast<QLineEdit*>(w);
        const QString text = scalar ? QString::fromStdString(n->text()) : QString();
        if (edit->text() != text) edit->setText(text);
        break;
      }
      case Kind::Int:
        static_cast<QSpinBox*>(w)->setValue(scalar ? static_cast<int>(n->asInt().value_or(0)) : 0);
        break;
      case Kind::Bool:
        static_cast<QCheckBox*>(w)->setChecked(scalar && n->asBool().value_or(false));
        break;
      case Kind::Image:
        static_cast<AssetField*>(w)->setValue(scalar ? QString::fromStdString(n->text()) : QString());
        break;
      case Kind::Audio: {
        auto* field = static_cast<AssetField*>(w);
        const yaml::YamlNode* name = n && n->isMapping() ? n->get("name") : nullptr;
        const yaml::YamlNode* volume = n && n->isMapping() ? n->get("volume") : nullptr;
        const yaml::YamlNode* pitch = n && n->isMapping() ? n->get("pitch") : nullptr;
        field->setValue(name && name->isScalar() ? QString::fromStdString(name->text()) : QString());
        field->setVolume(volume ? static_cast<int>(volume->asInt().value_or(100)) : 100);
        field->setPitch(pitch ? static_cast<int>(pitch->asInt().value_or(100)) : 100);
        break;
      }
    }
  }
  filling_ = false;
}

bool SystemView::setField(const std::string& key, const nlohmann::ordered_json& value) {
  const yaml::YamlDocument* doc = model_->find(model::kSystemFile);
  if (!doc) return false;
  auto edit = model::systemFieldEdit(*doc, model::kSystemFile, key, value, engine_);
  if (!edit) {
    status_->setText(ui::tr("system.editFailed", {{"error", QString::fromStdString(edit.error())}}));
    refresh();
    return false;
  }
  if (!*edit) return true;
  (*edit)->label = ui::tr("system.editLabel").toStdString();
  if (auto status = model_->apply(std::move(**edit)); !status) {
    status_->setText(ui::tr("system.editFailed", {{"error", QString::fromStdString(status.error())}}));
    refresh();
    return false;
  }
  return true;
}

QWidget* SystemView::fieldWidget(const std::string& key) const {
  auto it = widgets_.find(key);
  return it == widgets_.end() ? nullptr : it->second;
}

bool SystemView::isDirty() const {
  return model_->modified(model::kSystemFile);
}

void SystemView::save(std::function<void(bool ok)> done) {
  saveSectionFile(model_, model::kSystemFile, this, status_, &saveError_, "system", std::move(done));
}

bool SystemView::undo() {
  return undoSectionStep(model_, status_);
}

bool SystemView::redo() {
  return redoSectionStep(model_, status_);
}

}  // namespace tavrel::ui
