// The main window: the controls, the two pictures, the one job slot and its messages,
// the preview and the guides.
#pragma once

#include <QDialog>
#include <QEvent>
#include <QImage>
#include <QString>
#include <QTimer>
#include <atomic>
#include <functional>
#include <map>
#include <span>
#include <string>

#include "app/platform.h"
#include "app/worker_thread.h"
#include "imaging/image.h"
#include "imaging/prepare.h"
#include "prc/generate.h"

class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSlider;

namespace pictavo::app {

// Dialog, control, string and command ids of the window.
constexpr int IDD_MAIN_DIALOG = 102;
constexpr int IDS_ABOUTBOX = 101;
constexpr int IDS_LOAD_FAILED = 102;
constexpr int IDM_ABOUTBOX = 16;
constexpr int IDC_ABOUT_BUTTON = 1001;
constexpr int IDC_PREVIEW_GROUP = 1002;
constexpr int IDC_ADJUST_GROUP = 1003;
constexpr int IDC_GAMMA_SLIDER = 1004;
constexpr int IDC_GAMMA_VALUE = 1005;
constexpr int IDC_GAMMA_LABEL = 1006;
constexpr int IDC_BRIGHTNESS_SLIDER = 1007;
constexpr int IDC_BRIGHTNESS_VALUE = 1008;
constexpr int IDC_BRIGHTNESS_LABEL = 1009;
constexpr int IDC_CONTRAST_SLIDER = 1010;
constexpr int IDC_CONTRAST_VALUE = 1011;
constexpr int IDC_CONTRAST_LABEL = 1012;
constexpr int IDC_MASK_CHECK = 1014;
constexpr int IDC_LOAD_BUTTON = 1015;
constexpr int IDC_NAME_EDIT = 1016;
constexpr int IDC_NAME_LABEL = 1017;
constexpr int IDC_GENERATE_BUTTON = 1018;
constexpr int IDC_T3AGENDABG_CHECK = 1019;
constexpr int IDC_PROGRESS = 1020;
constexpr int IDC_OUTPUT_GROUP = 1021;
constexpr int IDC_INPUT_GROUP = 1022;
constexpr int IDC_TARGET_LABEL = 1025;
constexpr int IDC_TARGET_T3 = 1026;
constexpr int IDC_TARGET_TE = 1027;
constexpr int IDC_TARGET_BOTH = 1028;
constexpr int IDC_GUIDES_CHECK = 1029;
// Not in the classic template: where the path of a written database is shown.
constexpr int IDC_STATUS_TEXT = 1030;

// The private messages the worker posts to the window.
constexpr QEvent::Type WM_PREVIEW_READY = static_cast<QEvent::Type>(QEvent::User + 1);
constexpr QEvent::Type WM_GENERATE_DONE = static_cast<QEvent::Type>(QEvent::User + 2);
constexpr QEvent::Type WM_GENERATE_STEP = static_cast<QEvent::Type>(QEvent::User + 3);

inline const char* const kAboutMenuText = "&About Pictavo...";
inline const char* const kLoadFailedText = "Failed to load image!";
inline const char* const kBusyText = "Oops! Background thread is still running!";
inline const char* const kOpenFilter = "All Supported Files (*.jpg *.jpeg *.gif *.png *.bmp)";

// Fixed preview geometry in client pixels.
constexpr int kPreviewLeft = 15;
constexpr int kPreviewTop = 22;

constexpr int kSliderPauseMs = 500;
constexpr int kCloseWaitMs = 5000;
constexpr int kProgressMax = 10;

// One guide frame: client rectangle (right and bottom exclusive) and its label.
struct GuideFrame {
  int left, top, right, bottom;
  const char* label;
};
// The frames drawn for a target display value, in drawing order.
std::span<const GuideFrame> GuideFramesFor(int targetDisplay);

// The core functions the jobs run; tests may wrap them.
struct JobFunctions {
  std::function<void(Image& source, Image& prepared, const AdjustmentSettings& settings,
                     const std::atomic<bool>& cancel)>
      prepare = PreparePicture;
  std::function<GenerateResult(const Image& prepared, const GenerateRequest& request,
                               const std::atomic<bool>& cancel,
                               const std::function<void()>& onStep)>
      generate = GenerateDatabase;
  std::function<std::string()> workFolder = DefaultWorkFolder;
};

class CAgendaBgDlg : public QDialog {
  Q_OBJECT

 public:
  explicit CAgendaBgDlg(PlatformServices* platform = nullptr, QWidget* parent = nullptr);
  ~CAgendaBgDlg() override;

  // Set before the window opens (start-up), read after it closed.
  int32_t m_targetDisplay = 0;

  // Replaces the core functions the jobs call; only while no job runs.
  void SetJobFunctions(JobFunctions jobs) { m_jobs = std::move(jobs); }

  // The control of a template id, or null.
  QWidget* GetDlgItem(int id) const;

  void ReadAdjustments(AdjustmentSettings& settings) const;
  void UpdateValueLabels();
  void ResetSliders();
  bool StartPreparation();

  // Loads a picture as Load Image does after its file dialog (also used for drops).
  void LoadPicture(const QString& path);

  const Image& SourceImage() const { return m_sourceImage; }
  const Image& PreparedImage() const { return m_preparedImage; }
  const AdjustmentSettings& AppliedSettings() const { return m_appliedSettings; }
  const QString& PicturePath() const { return m_picturePath; }
  bool IsJobRunning() const { return m_job.IsRunning(); }
  bool IsSliderPauseRunning() const { return m_sliderTimer.isActive(); }

 signals:
  // Emitted on the window's thread when a job has been started or has reported back.
  void PreparationStarted();
  void PreviewReady();
  void GenerationStarted();
  void GenerationDone();

 public slots:
  void OnAbout();
  void OnLoadImage();
  void OnGenerate();

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void done(int result) override;

 private:
  void OnInitDialog();
  void OnHScroll();
  void OnTimer();
  void OnMaskClicked();
  void OnGuidesClicked();
  void OnTargetClicked();
  void OnPreviewReady(QEvent* event);
  void OnGenerateDone(QEvent* event);
  void OnGenerateStep();
  void OnClose();
  void OnPaint(QPainter& painter);
  void DrawGuides(QPainter& painter);
  void StopJob();

  void CreateControls();
  void SetPreparedImage(Image image);

  PlatformServices* m_platform;
  JobFunctions m_jobs;

  Image m_sourceImage;
  Image m_preparedImage;
  AdjustmentSettings m_appliedSettings;
  WorkerThread m_job;
  QString m_picturePath;
  std::atomic<bool> m_cancel{false};
  QTimer m_sliderTimer;
  bool m_initialised = false;

  // The prepared picture as drawn for the screen, rebuilt when the picture changes.
  QImage m_previewCache;
  bool m_previewCacheValid = false;

  std::map<int, QWidget*> m_controls;
  QSlider* m_gammaSlider = nullptr;
  QSlider* m_brightnessSlider = nullptr;
  QSlider* m_contrastSlider = nullptr;
  QLabel* m_gammaValue = nullptr;
  QLabel* m_brightnessValue = nullptr;
  QLabel* m_contrastValue = nullptr;
  QCheckBox* m_maskCheck = nullptr;
  QCheckBox* m_guidesCheck = nullptr;
  QCheckBox* m_t3AgendaBgCheck = nullptr;
  QPushButton* m_loadButton = nullptr;
  QPushButton* m_generateButton = nullptr;
  QPushButton* m_aboutButton = nullptr;
  QLineEdit* m_nameEdit = nullptr;
  QProgressBar* m_progress = nullptr;
  QRadioButton* m_targetT3 = nullptr;
  QRadioButton* m_targetTE = nullptr;
  QRadioButton* m_targetBoth = nullptr;
  QButtonGroup* m_targetGroup = nullptr;
  QLabel* m_statusText = nullptr;
};

}  // namespace pictavo::app
