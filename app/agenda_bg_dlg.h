// The main window: the wiring of its controls (app/main_dialog_template.h, laid out by
// app/main_dialog_layout.h), the preview's drawing, the one job slot (the session's jobs,
// session/picture_job.h, on app/worker_thread.h) and its messages, and the handlers. What
// the picture session is and what runs next is the session's (session/picture_session.h).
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

#include "app/main_dialog_layout.h"
#include "app/main_dialog_template.h"
#include "app/platform.h"
#include "app/window_settings.h"
#include "app/worker_thread.h"
#include "imaging/image.h"
#include "imaging/prepare/fit.h"
#include "imaging/prepare/prepare.h"
#include "prc/generate.h"
#include "session/picture_job.h"
#include "session/picture_session.h"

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
constexpr QEvent::Type WM_OVERVIEW_READY = static_cast<QEvent::Type>(QEvent::User + 4);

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
  FitPlacement Placement() const { return m_session.Placement(); }
  const FitInfo& LoadedFit() const { return m_session.LoadedFit(); }
  // Moves the kept part by the given pixels (the picture moves that way on screen), within
  // the covering size; a preparation follows after the slider pause.
  void MovePicture(int dx, int dy);
  DialogUnits Units() const { return m_layout.units; }

  const Image& SourceImage() const { return m_session.SourceImage(); }
  const Image& PreparedImage() const { return m_session.PreparedImage(); }
  const AdjustmentSettings& AppliedSettings() const { return m_session.AppliedSettings(); }
  QString PicturePath() const;
  bool IsJobRunning() const { return m_job.IsRunning(); }
  bool IsSliderPauseRunning() const { return m_sliderTimer.isActive(); }

 signals:
  // Emitted on the window's thread when a job has been started or has reported back.
  void PreparationStarted();
  void PreviewReady();
  // The drag overview of a new picture that can move came after its preview; unless a
  // generation follows, the job has ended.
  void OverviewReady();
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
  // Starts the one job: loading (when the picture must be fitted again) and preparing.
  // Running out of memory while setting it up (the copy of the prepared picture) starts
  // nothing and changes nothing.
  bool StartJob(const AdjustmentSettings& settings);
  // The job for what `press` holds: loading and preparing as its fit and settings need,
  // then generating its request; `waited` when the press waited for other work.
  bool StartGeneration(const GeneratePress& press, bool waited);
  void ReportGenerationNotStarted();
  bool StartJobFor(const AdjustmentSettings& settings, const FitKey& fitKey,
                   const GenerateRequest* request);
  // The waiting Generate, once the work it waited for has ended (dropped when that work
  // failed); false when none waited.
  bool RunWaitingGeneration(bool workSucceeded);
  void ShowGenerateWaiting(bool waiting);
  // A load failed: what it replaced comes back and the box says why.
  void OnLoadFailed(const PreparedOutcome& ready, const PictureSession::Arrival& arrival);
  // A load succeeded: the window shows its name (its overview follows).
  void ShowLoadedFit(PreparedOutcome& ready);
  void OnOverviewReady(QEvent* event);
  // A job's loading and preparing (and its overview) are over and no generation follows:
  // a waiting Generate runs, or whatever changed meanwhile is prepared.
  void OnWorkEnded(bool workSucceeded);
  GenerateRequest MakeGenerateRequest() const;
  NamingScheme CurrentScheme() const;
  // The Name and scheme as typed and ticked, into the session.
  void SyncName();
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
  void OnPreviewDragStarted();
  void OnPreviewDragged(QPoint moved);
  void OnPreviewDragFinished();
  void OnPreviewNudged(int dx, int dy);

  PlatformServices* m_platform;
  JobFunctions m_jobs;
  PictureSession m_session;
  // Where the open-file dialog starts: the folder of the last picture loaded.
  QString m_pictureFolder;

  WorkerThread m_job;
  std::atomic<bool> m_cancel{false};
  // The preparation of the job whose overview is still to come went well.
  bool m_preparedBeforeOverview = false;
  QTimer m_sliderTimer;
  bool m_initialised = false;
  MainDialogLayout m_layout;

  // The button that had the focus when a job disabled it; it gets the focus back.
  QPushButton* m_parkedFocus = nullptr;
  bool m_nameProblemShown = false;  // the status line holds ShowNameProblem's reason

  // The whole picture reduced, drawn under the exact preview while the kept part moves, so
  // what is pulled in shows before the new fit is ready; null for a picture that cannot move,
  // and until the job of a new picture has made it (it follows the preview).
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
  bool m_keptPartShown = false;  // the status line shows the kept part's offset
};

}  // namespace pictavo::app
