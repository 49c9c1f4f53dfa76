#pragma once
// The dialog behind an asset field: the files of the type's folders grouped by
// name, a filter, "(None)" and a typed custom name, and a preview pane for the
// selection (the picture on a checkerboard, a character sheet whose frames are
// chosen by clicking, or the sound with volume and pitch).

#include <QImage>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariantMap>
#include <vector>

#include "rpg/schema.h"
#include "ui/assets/model/character_sheet.h"
#include "ui/assets/model/picker_list.h"
#include "ui/shell/shell_dialog_stack.h"

class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QSlider;
class QStackedWidget;
class QToolButton;
class QScrollArea;

namespace tavrel::ui {

class AudioPreview;
class ProjectAssets;
class ProjectModel;
class ShellSpinner;
class CheckerImageView;
class CharacterSheetView;
class AnimatedFrameView;
class PickerRowsModel;

// What a field hands its picker (and a picker reports back).
struct AssetRequest {
  QString type{};         // "bgm", "character", ...
  QStringList folders{};  // empty: the type's own folders
  rpg::Engine engine = rpg::Engine::VxAce;
  QString value{};  // the chosen name, "" for none
  int volume = 100;
  int pitch = 100;
  int characterIndex = 0;
  int direction = 2;
  int pattern = 1;
  QString title{};  // empty: from the type

  QStringList effectiveFolders() const;
  bool isAudio() const;
};

// Direction and pattern names shown under character previews.
QString directionLabel(int direction);
QString patternLabel(int pattern);

class AssetPickerDialog : public ShellDialog {
  Q_OBJECT
 public:
  AssetPickerDialog(ProjectModel* model, AssetRequest request, QWidget* parent = nullptr);
  ~AssetPickerDialog() override;

  // The working selection.
  const QString& selectedName() const { return name_; }
  int volume() const { return volume_; }
  int pitch() const { return pitch_; }
  const assets::CharacterFrame& frame() const { return frame_; }
  QVariantMap extra() const;

  // What the list shows, for tests and keyboard use.
  bool isListing() const { return listing_; }
  const assets::PickerList& list() const { return list_; }
  const std::vector<assets::PickerRow>& rows() const { return rows_; }
  QListView* listView() const { return listView_; }
  QLineEdit* filterEdit() const { return filter_; }
  QString titleText() const;
  QString subtitleText() const;
  QString emptyText() const;    // "" while rows are shown
  QString midiNote() const;     // "" when hidden
  QString footerText() const;   // "Selected: ..."
  QString previewInfo() const;  // name and size line(s) of the preview pane
  AudioPreview* audio() const { return audio_; }
  CharacterSheetView* sheetView() const { return sheetView_; }
  QSlider* volumeSlider() const { return volumeSlider_; }
  QSlider* pitchSlider() const { return pitchSlider_; }

  void selectRow(int row);
  void chooseRow(int row);                   // select and confirm
  void togglePreview(int row);               // the row's Preview/Stop button
  QRect previewButtonRectOf(int row) const;  // where that button sits in the list's viewport
  void setZoom(int zoom);                    // 1 or 2
  void chooseFrameAtCell(assets::Cell cell, bool confirm);

 Q_SIGNALS:
  void chosen(const QString& name, const QVariantMap& extra);
  // The list or a preview finished loading (for tests).
  void listed();
  void previewLoaded();

 protected:
  void showEvent(QShowEvent* event) override;
  void done(int result) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void build();
  void reset();
  void startListing();
  void applyFilter();
  void updateEmptyText();
  void showSelection();
  void loadImagePreview(const assets::AssetEntry* entry);
  void updateCharacterInfo();
  void updateFooter();
  void playEntry(const assets::AssetEntry& entry);
  void updatePlayButtons();
  const assets::AssetEntry* selectedEntry() const;
  bool singleSheet() const;
  void confirm();

  ProjectModel* model_;
  ProjectAssets* assets_;
  AssetRequest request_;
  QStringList folders_;
  bool audioType_;

  QString name_;
  int volume_ = 100;
  int pitch_ = 100;
  assets::CharacterFrame frame_;
  int zoom_ = 1;

  assets::PickerList list_;
  std::vector<assets::PickerRow> rows_;
  bool listing_ = false;
  quint64 listGeneration_ = 0;
  quint64 previewGeneration_ = 0;
  QImage previewImage_;
  bool previewMissing_ = false;
  bool previewLoading_ = false;

  QLabel* title_ = nullptr;
  QLabel* subtitle_ = nullptr;
  QLineEdit* filter_ = nullptr;
  QToolButton* clearFilter_ = nullptr;
  QLabel* midiNote_ = nullptr;
  ShellSpinner* spinner_ = nullptr;
  QListView* listView_ = nullptr;
  PickerRowsModel* rowsModel_ = nullptr;
  QLabel* empty_ = nullptr;
  QStackedWidget* panes_ = nullptr;
  // Image pane.
  QLabel* imageName_ = nullptr;
  QLabel* imageSize_ = nullptr;
  QPushButton* zoom1_ = nullptr;
  QPushButton* zoom2_ = nullptr;
  CheckerImageView* imageView_ = nullptr;
  QLabel* imageEmpty_ = nullptr;
  // Character pane.
  QLabel* sheetHeading_ = nullptr;
  QLabel* sheetSize_ = nullptr;
  QPushButton* sheetZoom1_ = nullptr;
  QPushButton* sheetZoom2_ = nullptr;
  CharacterSheetView* sheetView_ = nullptr;
  QLabel* sheetStatus_ = nullptr;
  AnimatedFrameView* frameView_ = nullptr;
  QLabel* frameName_ = nullptr;
  QLabel* frameIndex_ = nullptr;
  QLabel* frameDirection_ = nullptr;
  QLabel* framePattern_ = nullptr;
  // Audio pane.
  QLabel* audioName_ = nullptr;
  QLabel* audioPath_ = nullptr;
  QPushButton* audioPlay_ = nullptr;
  QSlider* volumeSlider_ = nullptr;
  QLabel* volumeValue_ = nullptr;
  QSlider* pitchSlider_ = nullptr;
  QLabel* pitchValue_ = nullptr;
  // Footer.
  QLabel* selectedValue_ = nullptr;
  QPushButton* selectButton_ = nullptr;

  AudioPreview* audio_ = nullptr;
  QString playingName_;
};

}  // namespace tavrel::ui
