// The main window: the controls, the two pictures, the one job slot and its messages,
// the preview and the guides.
#pragma once

#include <QDateTime>
#include <QDialog>
#include <QEvent>
#include <QImage>
#include <QPoint>
#include <QString>
#include <QTimer>
#include <atomic>
#include <functional>
#include <map>
#include <span>
#include <string>

#include "app/platform.h"
#include "app/worker_thread.h"
#include "imaging/fit.h"
#include "imaging/image.h"
#include "imaging/kept_part.h"
#include "imaging/overview.h"
#include "imaging/prepare.h"
#include "prc/generate.h"

class QAction;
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
inline const char* const kPrepareFailedText = "Failed to prepare the picture!";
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
  std::function<Status(const std::string& path, int32_t targetDisplay,
                       const FitPlacement& placement, Image& fitted,
                       const std::atomic<bool>& cancel, FitInfo* info)>
      load = LoadFittedPicture;
  std::function<Status(Image& source, Image& prepared, const AdjustmentSettings& settings,
                       const std::atomic<bool>& cancel)>
      prepare = PreparePicture;
  std::function<GenerateResult(const Image& prepared, const GenerateRequest& request,
                               const std::atomic<bool>& cancel,
                               const std::function<void()>& onStep)>
      generate = GenerateDatabase;
  std::function<std::string()> workFolder = DefaultWorkFolder;
  std::function<Status(const std::string& path, Image& overview)> overview = LoadOverview;
};

class PreviewWidget;

// What the loaded picture was fitted for: a change of either means loading it again.
struct FitKey {
  int fitSize = 0;
  FitPlacement placement;
  friend bool operator==(const FitKey&, const FitKey&) = default;
};

class CAgendaBgDlg : public QDialog {
  Q_OBJECT

 public:
  explicit CAgendaBgDlg(PlatformServices* platform = nullptr, QWidget* parent = nullptr);
  ~CAgendaBgDlg() override;

  // Set before the window opens (start-up), read after it closed.
  int32_t m_targetDisplay = 0;
  // Where the open-file dialog starts: the folder of the last picture loaded.
  QString m_pictureFolder;

  // Replaces the core functions the jobs call; only while no job runs.
  void SetJobFunctions(JobFunctions jobs) { m_jobs = std::move(jobs); }

  // The control of a template id, or null.
  QWidget* GetDlgItem(int id) const;

  void ReadAdjustments(AdjustmentSettings& settings) const;
  void UpdateValueLabels();
  void ResetSliders();
  bool StartPreparation();

  // Loads a picture as Load Image does after its file dialog (also used for drops): the
  // job that prepares loads and fits it.
  void LoadPicture(const QString& path);

  // Which part of a picture larger than the square is kept, in pixels of its covering size
  // for the current target.
  FitPlacement Placement() const { return CurrentFitKey().placement; }
  const FitInfo& LoadedFit() const { return m_loadedFit; }
  // Moves the kept part by the given pixels (the picture moves that way on screen), within
  // the covering size; a preparation follows after the slider pause.
  void MovePicture(int dx, int dy);
  DialogUnits Units() const { return m_units; }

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
  void LayoutControls();
  bool PlaceControls(const DialogUnits& units);
  void BindControls();
  void SetPreparedImage(Image image);
  // Starts the one job: loading (when the picture must be fitted again), preparing, and
  // generating when `withGeneration` is set. Running out of memory while setting it up (the
  // request, the copy of the prepared picture) starts nothing and changes nothing.
  bool StartJob(const AdjustmentSettings& settings, bool withGeneration);
  GenerateRequest MakeGenerateRequest() const;
  bool CanGenerate() const;
  NamingScheme CurrentScheme() const;
  void OnCopyCommandLine();
  void UpdateButtons();
  void SetButtonEnabled(QPushButton* button, bool enabled);
  void UpdateTooltips();
  void ShowStatus(const QString& text, const QString& full = {});
  // The kept part's offset for the current target, in the status line.
  void ShowKeptPart();
  FitKey CurrentFitKey() const;
  // The picture must be read from its file: newly chosen, or fitted for another fit size or
  // kept part than the current ones.
  bool NeedsLoad() const;

  friend class PreviewWidget;
  bool CanMovePicture() const;
  void OnPreviewMouse(QMouseEvent* event);
  bool OnPreviewKey(QKeyEvent* event);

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
  DialogUnits m_units;

  // The loaded picture must be read from its file again (new picture, or a new fit).
  bool m_loadPending = false;
  FitKey m_sourceFit;   // what m_sourceImage was fitted for
  FitInfo m_loadedFit;  // what that fit did
  KeptPart m_kept;      // the kept part the user chose, in the picture's terms
  QPoint m_dragStart;   // where a drag of the preview began
  KeptPart m_dragBase;  // the kept part when that drag began
  bool m_dragging = false;
  bool m_busy = false;  // a job runs: Load Image and Generate wait
  // The button that had the focus when a job disabled it; it gets the focus back.
  QPushButton* m_parkedFocus = nullptr;

  // What a load of a new picture replaced, put back when that load fails.
  struct BeforeLoad {
    QString picturePath;
    int gamma = kSliderStart;
    int brightness = kSliderStart;
    int contrast = kSliderStart;
    KeptPart kept;
    AdjustmentSettings applied;
  };
  BeforeLoad m_beforeLoad;

  // The whole picture reduced, drawn under the exact preview while the kept part moves, so
  // what is pulled in shows before the new fit is ready; null for a picture that cannot move.
  QImage m_overview;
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
  PreviewWidget* m_preview = nullptr;
  QAction* m_copyCommand = nullptr;
  // The database this window wrote last, as it was then.
  struct WrittenFile {
    QString path;
    QDateTime modified;
    qint64 size = -1;
  };
  WrittenFile m_lastWritten;
  bool m_keptPartShown = false;  // the status line shows the kept part's offset
};

}  // namespace pictavo::app
