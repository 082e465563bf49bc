// The main window: the wiring of its controls (app/main_dialog_template.h, laid out by
// app/main_dialog_layout.h), the two pictures, the one job slot (app/job_controller.h on
// app/worker_thread.h) and its messages, and the handlers.
#pragma once

#include <QDateTime>
#include <QDialog>
#include <QEvent>
#include <QImage>
#include <QPoint>
#include <QString>
#include <QTimer>
#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "app/job_controller.h"
#include "app/main_dialog_layout.h"
#include "app/main_dialog_template.h"
#include "app/platform.h"
#include "app/window_settings.h"
#include "app/worker_thread.h"
#include "imaging/fit.h"
#include "imaging/image.h"
#include "imaging/kept_part.h"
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

// The private messages the worker posts to the window.
constexpr QEvent::Type WM_PREVIEW_READY = static_cast<QEvent::Type>(QEvent::User + 1);
constexpr QEvent::Type WM_GENERATE_DONE = static_cast<QEvent::Type>(QEvent::User + 2);
constexpr QEvent::Type WM_GENERATE_STEP = static_cast<QEvent::Type>(QEvent::User + 3);

inline const char* const kAboutMenuText = "&About Pictavo...";
inline const char* const kHelpMenuText = "&Help";
inline const char* const kLoadFailedText = "Failed to load image!";
inline const char* const kPrepareFailedText = "Failed to prepare the picture!";
inline const char* const kGenerateFailedText = "Failed to generate the database!";
inline const char* const kOpenFilter = "All Supported Files (*.jpg *.jpeg *.gif *.png *.bmp)";

constexpr int kCloseWaitMs = 5000;
constexpr int kProgressMax = 10;

class PreviewWidget;

class CAgendaBgDlg : public QDialog {
  Q_OBJECT

 public:
  explicit CAgendaBgDlg(PlatformServices* platform = nullptr, QWidget* parent = nullptr);
  ~CAgendaBgDlg() override;

  // Set before the window opens (start-up), read after it closed.
  void SetSettings(const WindowSettings& settings);
  WindowSettings Settings() const;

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
  DialogUnits Units() const { return m_layout.units; }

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
  // Generate was pressed while a refit or preparation ran: it waits for that work.
  void GenerationWaiting();

 public slots:
  void OnAbout();
  // F1 or the menu entry: the help the page shows too.
  void OnHelp();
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
  void UpdateTargetTabStop();
  void OnPreviewReady(QEvent* event);
  void OnGenerateDone(QEvent* event);
  void OnGenerateStep();
  void OnClose();
  void StopJob();

  void CreateControls();
  void LayoutControls();
  void BindControls();
  // Shows the preview as the window's state has it: the picture, moved while the kept
  // part moves, and the guides for the current target when they are on.
  void UpdatePreview();
  void SetPreparedImage(Image image);
  // Starts the one job: loading (when the picture must be fitted again) and preparing.
  // Running out of memory while setting it up (the copy of the prepared picture) starts
  // nothing and changes nothing.
  bool StartJob(const AdjustmentSettings& settings);
  // What Generate was pressed with: the settings, the fit and the request as shown then.
  struct GeneratePress {
    AdjustmentSettings settings;
    FitKey fitKey;
    GenerateRequest request;
  };
  // The job for what `press` holds: loading and preparing as its fit and settings need,
  // then generating its request.
  bool StartGeneration(const GeneratePress& press);
  bool StartJobFor(const AdjustmentSettings& settings, const FitKey& fitKey,
                   const GenerateRequest* request);
  // What that job is to do, from the window's state (may throw std::bad_alloc).
  std::shared_ptr<JobWork> PlanJob(const AdjustmentSettings& settings, const FitKey& fitKey,
                                   const GenerateRequest* request) const;
  // The waiting Generate, once the work it waited for has ended (dropped when that work
  // failed); false when none waited.
  bool RunWaitingGeneration(bool workSucceeded);
  void ShowGenerateWaiting(bool waiting);
  // A load failed: what it replaced comes back and the box says why.
  void OnLoadFailed(const PreparedOutcome& ready);
  // A load succeeded: the window takes its fit, overview and name.
  void TakeLoadedFit(PreparedOutcome& ready);
  GenerateRequest MakeGenerateRequest() const;
  bool CanGenerate() const;
  NamingScheme CurrentScheme() const;
  void OnCopyCommandLine();
  void UpdateButtons();
  void SetButtonEnabled(QPushButton* button, bool enabled);
  void UpdateTooltips();
  // `note` follows the lines of `text` as a paragraph, wrapped rather than shortened.
  void ShowStatus(const QString& text, const QString& full = {}, const QString& note = {});
  // The reason a Name typed is refused, in the status line, for as long as it is.
  void ShowNameProblem();
  // The kept part's offset for the current target, in the status line.
  void ShowKeptPart();
  FitKey CurrentFitKey() const;
  // The picture must be read from its file: newly chosen, or fitted for another fit size or
  // kept part than the current ones.
  bool NeedsLoad() const;
  bool NeedsLoadFor(const FitKey& fitKey) const;

  bool CanMovePicture() const;
  void OnPreviewDragStarted();
  void OnPreviewDragged(QPoint moved);
  void OnPreviewDragFinished();
  void OnPreviewNudged(int dx, int dy);

  PlatformServices* m_platform;
  JobFunctions m_jobs;
  TargetDisplay m_targetDisplay = TargetDisplay::kT3;
  // Where the open-file dialog starts: the folder of the last picture loaded.
  QString m_pictureFolder;

  Image m_sourceImage;
  Image m_preparedImage;
  AdjustmentSettings m_appliedSettings;
  WorkerThread m_job;
  QString m_picturePath;
  std::atomic<bool> m_cancel{false};
  QTimer m_sliderTimer;
  bool m_initialised = false;
  MainDialogLayout m_layout;

  // The loaded picture must be read from its file again (new picture, or a new fit).
  bool m_loadPending = false;
  FitKey m_sourceFit;   // what m_sourceImage was fitted for
  FitInfo m_loadedFit;  // what that fit did
  KeptPart m_kept;      // the kept part the user chose, in the picture's terms
  KeptPart m_dragBase;  // the kept part when a drag of the preview began
  bool m_busy = false;  // a job runs: Load Image and Generate wait
  // The button that had the focus when a job disabled it; it gets the focus back.
  QPushButton* m_parkedFocus = nullptr;
  bool m_nameProblemShown = false;   // the status line holds ShowNameProblem's reason
  bool m_generating = false;         // the running job generates
  bool m_loadingNewPicture = false;  // the running job reads a newly chosen picture
  // Generate pressed while a refit or preparation ran; carried out when it ends.
  std::optional<GeneratePress> m_waitingGenerate;
  // A generation that waited: after it, what changed since the press is prepared.
  std::optional<GeneratePress> m_generatedPress;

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
  QImage m_previewPicture;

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
  GenerateRequest m_lastGenerate;  // what the last Generate asked for: its help names them
  bool m_keptPartShown = false;    // the status line shows the kept part's offset
};

}  // namespace pictavo::app
