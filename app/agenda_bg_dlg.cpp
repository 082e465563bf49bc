#include "app/agenda_bg_dlg.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QSlider>
#include <QUrl>
#include <QValidator>

#include <chrono>
#include <memory>
#include <new>
#include <utility>

#include "app/about_dlg.h"
#include "app/app_icon.h"
#include "app/main_dialog_controls.h"
#include "app/preview_widget.h"
#include "app/screen_image.h"
#include "prc/generate_naming.h"
#include "prc/help_text.h"
#include "session/preview_controls.h"

namespace pictavo::app {
namespace {

// The radio button of each target display.
constexpr std::pair<TargetDisplay, int> kTargetButtons[] = {
    {TargetDisplay::kT3, IDC_TARGET_T3},
    {TargetDisplay::kTE, IDC_TARGET_TE},
    {TargetDisplay::kBoth, IDC_TARGET_BOTH}};

// Keeps the Name within what the database name holds for the chosen scheme: typing stops
// there (the tooltip says why) instead of the name being cut inside the database.
class NameValidator final : public QValidator {
 public:
  NameValidator(const QCheckBox* t3AgendaBg, QObject* parent)
      : QValidator(parent), t3AgendaBg_(t3AgendaBg) {}
  State validate(QString& input, int&) const override {
    const std::optional<int> most = MaxNameLength(
        t3AgendaBg_->isChecked() ? NamingScheme::kT3AgendaBg : NamingScheme::kDatebook);
    return !most || NameLength(input.toStdString()) <= *most ? Acceptable : Invalid;
  }

 private:
  const QCheckBox* t3AgendaBg_;
};

// Where a group's frame line runs, from the group's top edge: styles draw it between the
// title and the contents, so just above the contents is the lowest it can be.
int GroupFrameTop(const QGroupBox* group) { return group->contentsRect().top() - 1; }

// What a preparation job hands back (see PreparedOutcome).
class PreviewReadyEvent final : public QEvent {
 public:
  explicit PreviewReadyEvent(PreparedOutcome preparedOutcome)
      : QEvent(WM_PREVIEW_READY), outcome(std::move(preparedOutcome)) {}
  PreparedOutcome outcome;
  // Set last by the job: reading it first orders everything above before the window's
  // reads, also when the job goes on and cannot be joined yet.
  std::atomic<bool> complete{false};
};

// The overview that follows a new picture's preview.
class OverviewReadyEvent final : public QEvent {
 public:
  OverviewReadyEvent(Image overviewMade, bool generation)
      : QEvent(WM_OVERVIEW_READY),
        overview(std::move(overviewMade)),
        generationFollows(generation) {}
  Image overview;
  const bool generationFollows;
  // As PreviewReadyEvent's.
  std::atomic<bool> complete{false};
};

class GenerateDoneEvent final : public QEvent {
 public:
  explicit GenerateDoneEvent(GenerateResult generateResult)
      : QEvent(WM_GENERATE_DONE), result(std::move(generateResult)) {}
  GenerateResult result;
};

// Posting allocates; without memory there is nothing better to do than drop the message.
void PostToWindow(QObject* window, QEvent* event) {
  if (event != nullptr) QCoreApplication::postEvent(window, event);
}

// The job's events as the window's private messages, posted from the job's thread.
class PostedJobEvents final : public JobEvents {
 public:
  explicit PostedJobEvents(QObject* window) : window_(window) {}
  void Prepared(PreparedOutcome outcome) override {
    generationFollows_ = outcome.generationFollows;
    auto* ready = new (std::nothrow) PreviewReadyEvent(std::move(outcome));
    if (ready == nullptr) return;
    ready->complete.store(true, std::memory_order_release);
    PostToWindow(window_, ready);
  }
  void OverviewMade(Image overview) override {
    auto* ready = new (std::nothrow) OverviewReadyEvent(std::move(overview), generationFollows_);
    if (ready == nullptr) return;
    ready->complete.store(true, std::memory_order_release);
    PostToWindow(window_, ready);
  }
  void Step() override { PostToWindow(window_, new (std::nothrow) QEvent(WM_GENERATE_STEP)); }
  void Generated(GenerateResult result) override {
    PostToWindow(window_, new (std::nothrow) GenerateDoneEvent(std::move(result)));
  }

 private:
  QObject* window_;
  bool generationFollows_ = false;
};

}  // namespace

CAgendaBgDlg::CAgendaBgDlg(PlatformServices* platform, QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      m_platform(platform != nullptr ? platform : &DefaultPlatform()) {
  setObjectName("IDD_MAIN_DIALOG");
  setWindowTitle(QString::fromLatin1(kApplicationDisplayName));
  setWindowIcon(AppIcon());
  setAcceptDrops(true);

  m_sliderTimer.setSingleShot(true);
  // Precise, so the pause is never cut short.
  m_sliderTimer.setTimerType(Qt::PreciseTimer);
  m_sliderTimer.setInterval(kSliderPauseMs);
  connect(&m_sliderTimer, &QTimer::timeout, this, &CAgendaBgDlg::OnTimer);

  CreateControls();
  LayoutControls();
  BindControls();
}

CAgendaBgDlg::~CAgendaBgDlg() {
  // A job outliving the close wait still uses this window's cancel flag and posts to it:
  // it is finished off here, before any member goes away.
  m_cancel = true;
  m_job.Join();
}

void CAgendaBgDlg::CreateControls() {
  // The dialog font is the platform's default family at the classic 8 points.
  QFont dialogFont = QApplication::font();
  if (dialogFont.pointSizeF() > kDialogFontPoints) dialogFont.setPointSizeF(kDialogFontPoints);
  setFont(dialogFont);

  m_targetGroup = new QButtonGroup(this);
  m_targetGroup->setExclusive(true);
  for (const ControlTemplate& t : MainDialogControls()) {
    QWidget* w = MakeControl(t, this);
    w->setObjectName(QString::fromLatin1(t.name));
    if (t.kind == ControlKind::kRadio)
      m_targetGroup->addButton(static_cast<QRadioButton*>(w), t.id);
    m_controls[t.id] = w;
  }
  // Groups lie beneath everything: they frame the controls, never take their input.
  for (const ControlTemplate& t : MainDialogControls()) {
    if (t.kind == ControlKind::kGroupBox) m_controls[t.id]->lower();
  }
  // A child above the Preview group, so that the group's own panel never paints over the
  // picture.
  m_preview = new PreviewWidget(QPoint(kPreviewLeft, kPreviewTop), this);
  m_preview->raise();
  QWidget* previous = m_preview;
  for (int id : MainDialogTabOrder()) {
    setTabOrder(previous, m_controls[id]);
    previous = m_controls[id];
  }

  m_gammaSlider = static_cast<QSlider*>(m_controls[IDC_GAMMA_SLIDER]);
  m_brightnessSlider = static_cast<QSlider*>(m_controls[IDC_BRIGHTNESS_SLIDER]);
  m_contrastSlider = static_cast<QSlider*>(m_controls[IDC_CONTRAST_SLIDER]);
  m_gammaValue = static_cast<QLabel*>(m_controls[IDC_GAMMA_VALUE]);
  m_brightnessValue = static_cast<QLabel*>(m_controls[IDC_BRIGHTNESS_VALUE]);
  m_contrastValue = static_cast<QLabel*>(m_controls[IDC_CONTRAST_VALUE]);
  m_maskCheck = static_cast<QCheckBox*>(m_controls[IDC_MASK_CHECK]);
  m_guidesCheck = static_cast<QCheckBox*>(m_controls[IDC_GUIDES_CHECK]);
  m_t3AgendaBgCheck = static_cast<QCheckBox*>(m_controls[IDC_T3AGENDABG_CHECK]);
  m_loadButton = static_cast<QPushButton*>(m_controls[IDC_LOAD_BUTTON]);
  m_generateButton = static_cast<QPushButton*>(m_controls[IDC_GENERATE_BUTTON]);
  m_aboutButton = static_cast<QPushButton*>(m_controls[IDC_ABOUT_BUTTON]);
  m_nameEdit = static_cast<QLineEdit*>(m_controls[IDC_NAME_EDIT]);
  m_progress = static_cast<QProgressBar*>(m_controls[IDC_PROGRESS]);
  m_targetT3 = static_cast<QRadioButton*>(m_controls[IDC_TARGET_T3]);
  m_targetTE = static_cast<QRadioButton*>(m_controls[IDC_TARGET_TE]);
  m_targetBoth = static_cast<QRadioButton*>(m_controls[IDC_TARGET_BOTH]);
  m_statusText = static_cast<QLabel*>(m_controls[IDC_STATUS_TEXT]);
  m_statusText->setWordWrap(true);
  m_statusText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  m_statusText->setTextInteractionFlags(Qt::TextSelectableByMouse);
}

void CAgendaBgDlg::LayoutControls() {
  auto* previewGroup = static_cast<QGroupBox*>(m_controls[IDC_PREVIEW_GROUP]);
  DialogFontMetrics metrics;
  metrics.units = DialogUnits::ForFont(font());
  metrics.textWidth = [this](const ControlTemplate& t) {
    return m_controls[t.id]->sizeHint().width();
  };
  metrics.groupFrameTop = GroupFrameTop(previewGroup);
  m_layout = LayOutMainDialog(metrics);
  for (const auto& [id, rect] : m_layout.rects) m_controls[id]->setGeometry(rect);
  setFixedSize(m_layout.size);
}

void CAgendaBgDlg::BindControls() {
  for (QSlider* slider : {m_gammaSlider, m_brightnessSlider, m_contrastSlider}) {
    // Every move by mouse or keyboard is a notification; positions set by the program
    // are not.
    connect(slider, &QSlider::actionTriggered, this, [this](int) { OnHScroll(); });
    connect(slider, &QSlider::sliderReleased, this, &CAgendaBgDlg::OnHScroll);
  }
  connect(m_maskCheck, &QCheckBox::clicked, this, &CAgendaBgDlg::OnMaskClicked);
  connect(m_guidesCheck, &QCheckBox::clicked, this, &CAgendaBgDlg::OnGuidesClicked);
  for (QRadioButton* radio : {m_targetT3, m_targetTE, m_targetBoth}) {
    connect(radio, &QRadioButton::clicked, this, &CAgendaBgDlg::OnTargetClicked);
    connect(radio, &QRadioButton::toggled, this, &CAgendaBgDlg::UpdateTargetTabStop);
  }
  connect(m_loadButton, &QPushButton::clicked, this, &CAgendaBgDlg::OnLoadImage);
  connect(m_aboutButton, &QPushButton::clicked, this, &CAgendaBgDlg::OnAbout);
  connect(m_generateButton, &QPushButton::clicked, this, &CAgendaBgDlg::OnGenerate);
  connect(m_preview, &PreviewWidget::DragStarted, this, &CAgendaBgDlg::OnPreviewDragStarted);
  connect(m_preview, &PreviewWidget::Dragged, this, &CAgendaBgDlg::OnPreviewDragged);
  connect(m_preview, &PreviewWidget::DragFinished, this, &CAgendaBgDlg::OnPreviewDragFinished);
  connect(m_preview, &PreviewWidget::Nudged, this, &CAgendaBgDlg::OnPreviewNudged);
  m_nameEdit->setValidator(new NameValidator(m_t3AgendaBgCheck, m_nameEdit));
  connect(m_nameEdit, &QLineEdit::textChanged, this, [this] {
    SyncName();
    UpdateButtons();
    UpdateTooltips();
    ShowNameProblem();
  });
  connect(m_t3AgendaBgCheck, &QCheckBox::toggled, this, [this] {
    SyncName();
    UpdateButtons();
    UpdateTooltips();
    ShowNameProblem();
  });
  auto* open = new QShortcut(QKeySequence::Open, this);
  connect(open, &QShortcut::activated, this, [this] {
    if (m_loadButton->isEnabled()) OnLoadImage();
  });
  for (const ControlTip& tip : MainDialogTips()) {
    m_controls[tip.id]->setToolTip(tr(tip.text));
  }
  UpdateTooltips();
}

void CAgendaBgDlg::SetSettings(const WindowSettings& settings) {
  m_session.SetTarget(settings.targetDisplay);
  m_pictureFolder = settings.pictureFolder;
}

WindowSettings CAgendaBgDlg::Settings() const { return {m_session.Target(), m_pictureFolder}; }

QString CAgendaBgDlg::PicturePath() const {
  return QFile::decodeName(QByteArray::fromStdString(m_session.PicturePath()));
}

QWidget* CAgendaBgDlg::GetDlgItem(int id) const {
  auto it = m_controls.find(id);
  return it == m_controls.end() ? nullptr : it->second;
}

void CAgendaBgDlg::showEvent(QShowEvent* event) {
  if (!m_initialised) {
    m_initialised = true;
    OnInitDialog();
  }
  QDialog::showEvent(event);
}

void CAgendaBgDlg::OnInitDialog() {
  // Where the platform offers no window menu the About entry lives in the window's
  // context menu.
  auto* separator = new QAction(this);
  separator->setSeparator(true);
  auto* about = new QAction(tr(kAboutMenuText), this);
  about->setObjectName("IDM_ABOUTBOX");
  connect(about, &QAction::triggered, this, &CAgendaBgDlg::OnAbout);
  auto* help = new QAction(tr(kHelpMenuText), this);
  help->setObjectName("IDM_HELP");
  help->setShortcut(QKeySequence::HelpContents);
  connect(help, &QAction::triggered, this, &CAgendaBgDlg::OnHelp);
  addAction(separator);
  addAction(help);
  addAction(about);
  setContextMenuPolicy(Qt::ActionsContextMenu);
  setWindowIcon(AppIcon());
  // The preview's own menu: the command line that repeats what Generate would write.
  m_copyCommand = new QAction(tr("Copy as &command line"), m_preview);
  m_copyCommand->setObjectName("IDM_COPY_COMMAND_LINE");
  connect(m_copyCommand, &QAction::triggered, this, &CAgendaBgDlg::OnCopyCommandLine);
  m_preview->addAction(m_copyCommand);
  m_preview->addAction(separator);
  m_preview->addAction(about);
  m_preview->setContextMenuPolicy(Qt::ActionsContextMenu);

  for (QSlider* slider : {m_gammaSlider, m_brightnessSlider, m_contrastSlider}) {
    slider->setRange(kSliderMin, kSliderMax);
    slider->setValue(kSliderStart);
  }
  m_t3AgendaBgCheck->setChecked(true);
  SyncName();
  // The gamma slider has the focus at the start, though the preview comes before it in the
  // tab order: the arrow keys first tune gamma, not the kept part.
  m_gammaSlider->setFocus(Qt::OtherFocusReason);
  m_progress->setRange(0, kProgressMax);
  m_progress->setValue(0);
  m_progress->setEnabled(false);
  UpdateValueLabels();
  // A stored number outside the three checks none of them.
  for (const auto& [target, id] : kTargetButtons) {
    if (target == m_session.Target()) m_targetGroup->button(id)->setChecked(true);
  }
  UpdateTargetTabStop();
  UpdateButtons();
}

void CAgendaBgDlg::UpdateTargetTabStop() {
  // As in every toolkit: Tab reaches the group at its checked button (the first when none
  // is), the arrow keys move within it (QAbstractButton's own handling of an exclusive
  // group, which checks the button it moves to).
  QAbstractButton* stop = m_targetGroup->checkedButton();
  if (stop == nullptr) stop = m_targetT3;
  for (QAbstractButton* radio : m_targetGroup->buttons()) {
    radio->setFocusPolicy(radio == stop ? Qt::StrongFocus : Qt::ClickFocus);
  }
}

void CAgendaBgDlg::ReadAdjustments(AdjustmentSettings& settings) const {
  // The thumb position: during a move it is ahead of value().
  settings.gamma = GammaFromPosition(m_gammaSlider->sliderPosition());
  settings.brightness = BrightnessFromPosition(m_brightnessSlider->sliderPosition());
  settings.contrast = ContrastFromPosition(m_contrastSlider->sliderPosition());
  settings.mask = m_maskCheck->isChecked();
  settings.targetDisplay = m_session.Target();
}

void CAgendaBgDlg::UpdateValueLabels() {
  const SliderValueTexts texts =
      SliderValueTextsFor(m_gammaSlider->sliderPosition(), m_brightnessSlider->sliderPosition(),
                          m_contrastSlider->sliderPosition());
  m_gammaValue->setText(QString::fromStdString(texts.gamma));
  m_brightnessValue->setText(QString::fromStdString(texts.brightness));
  m_contrastValue->setText(QString::fromStdString(texts.contrast));
}

void CAgendaBgDlg::ResetSliders() {
  for (QSlider* slider : {m_gammaSlider, m_brightnessSlider, m_contrastSlider}) {
    slider->setValue(kSliderStart);
  }
  UpdateValueLabels();
}

void CAgendaBgDlg::OnHScroll() {
  m_sliderTimer.start();  // restarts a pending pause
  UpdateValueLabels();
}

void CAgendaBgDlg::OnTimer() { StartPreparation(); }

void CAgendaBgDlg::OnMaskClicked() { StartPreparation(); }

void CAgendaBgDlg::OnGuidesClicked() { UpdatePreview(); }

void CAgendaBgDlg::OnTargetClicked() {
  for (const auto& [target, id] : kTargetButtons) {
    if (m_targetGroup->button(id)->isChecked()) m_session.SetTarget(target);
  }
  // The kept part is remembered in the picture's terms: the new fit shows the same part,
  // and nothing here changes the user's choice. Its offset, when shown, is the new fit's.
  if (m_keptPartShown && m_session.LoadedFit().fitted) ShowKeptPart();
  // A picture fitted for the other fit size is fitted again from its file at once.
  if (m_session.TargetNeedsWork()) {
    StartPreparation();
  } else if (m_guidesCheck->isChecked()) {
    UpdatePreview();
  }
}

void CAgendaBgDlg::OnAbout() {
  CAboutDlg about(this);
  about.exec();
}

void CAgendaBgDlg::OnHelp() {
  QMessageBox box(QMessageBox::Information, tr("Pictavo Help"), QString::fromStdString(HelpText()),
                  QMessageBox::Ok, this);
  box.setObjectName("IDD_HELP");
  box.exec();
}

void CAgendaBgDlg::OnLoadImage() {
  const QString path =
      m_platform->GetOpenFileName(this, QString::fromLatin1(kOpenFilter), m_pictureFolder);
  if (path.isEmpty()) return;
  LoadPicture(path);
}

void CAgendaBgDlg::LoadPicture(const QString& path) {
  // What the load replaces comes back if it fails.
  m_session.ChoosePicture(
      QFile::encodeName(path).toStdString(),
      SliderPositions{m_gammaSlider->sliderPosition(), m_brightnessSlider->sliderPosition(),
                      m_contrastSlider->sliderPosition()});
  ResetSliders();
  // Loading happens in the job; a job still running picks this up when it ends.
  StartPreparation();
}

void CAgendaBgDlg::MovePicture(int dx, int dy) {
  bool changed = false;
  if (!m_session.Move(dx, dy, &changed)) return;
  ShowKeptPart();
  if (changed) UpdatePreview();
}

void CAgendaBgDlg::ShowKeptPart() {
  const FitPlacement kept = m_session.Placement();
  ShowStatus(tr("Kept part at %1,%2").arg(kept.x.offset).arg(kept.y.offset),
             tr("The kept part starts %1 columns and %2 rows into the picture as fitted "
                "(pictavo-cli generate --offset %1,%2)")
                 .arg(kept.x.offset)
                 .arg(kept.y.offset));
  m_keptPartShown = true;
}

void CAgendaBgDlg::OnPreviewDragStarted() { m_session.BeginDrag(); }

void CAgendaBgDlg::OnPreviewDragged(QPoint moved) {
  bool changed = false;
  if (!m_session.DragTo(moved.x(), moved.y(), &changed)) return;
  ShowKeptPart();
  if (changed) UpdatePreview();
}

void CAgendaBgDlg::OnPreviewDragFinished() { StartPreparation(); }

void CAgendaBgDlg::OnPreviewNudged(int dx, int dy) {
  MovePicture(dx, dy);
  // Like a slider: the picture is fitted again once the keys pause.
  if (m_sliderTimer.isActive() || m_session.FitDiffers()) m_sliderTimer.start();
}

NamingScheme CAgendaBgDlg::CurrentScheme() const {
  return m_t3AgendaBgCheck->isChecked() ? NamingScheme::kT3AgendaBg : NamingScheme::kDatebook;
}

void CAgendaBgDlg::SyncName() {
  m_session.SetName(m_nameEdit->text().toStdString());
  m_session.SetScheme(CurrentScheme());
}

void CAgendaBgDlg::OnCopyCommandLine() {
  if (!m_session.CanGenerate()) return;
  // What Generate would write now: the sliders as they stand, the kept part as chosen.
  AdjustmentSettings settings;
  ReadAdjustments(settings);
  std::string command;
  try {
    command = m_session.CommandLine(settings);
  } catch (const std::bad_alloc&) {
    return;
  }
  QGuiApplication::clipboard()->setText(QString::fromStdString(command));
  ShowStatus(tr("Command line copied"), QString::fromStdString(command));
}

void CAgendaBgDlg::UpdateButtons() {
  SetButtonEnabled(m_loadButton, !m_session.IsBusy());
  // Generate is taken while a refit or preparation runs (it waits for it), not while a
  // database is written or a press already waits.
  SetButtonEnabled(m_generateButton,
                   !m_session.IsGenerating() && !m_session.IsWaiting() && m_session.CanGenerate());
  if (m_copyCommand != nullptr) m_copyCommand->setEnabled(m_session.CanGenerate());
}

void CAgendaBgDlg::SetButtonEnabled(QPushButton* button, bool enabled) {
  if (!enabled && focusWidget() == button) {
    // A disabled button would hand the focus on to the next control, where the next Space
    // meant for the button would act (and untick T3AgendaBG); the focus waits with nobody
    // and comes back to the button with it.
    m_parkedFocus = button;
    button->clearFocus();
  }
  button->setEnabled(enabled);
  if (enabled && m_parkedFocus == button) {
    m_parkedFocus = nullptr;
    if (focusWidget() == nullptr) button->setFocus(Qt::OtherFocusReason);
  }
}

void CAgendaBgDlg::UpdateTooltips() {
  const std::string name =
      m_nameEdit->text().isEmpty() ? std::string("<Name>") : m_nameEdit->text().toStdString();
  m_t3AgendaBgCheck->setToolTip(
      tr("Ticked: %1.pdb, for the T3AgendaBG program\nNot ticked: %2.pdb, the handheld's own "
         "agenda background")
          .arg(QString::fromStdString(FileBaseFor(NamingScheme::kT3AgendaBg, name)),
               QString::fromStdString(FileBaseFor(NamingScheme::kDatebook, name))));
  const std::optional<int> most = MaxNameLength(CurrentScheme());
  m_nameEdit->setToolTip(
      most ? tr("Name of the background; it becomes part of the file name.\nAt most %1 "
                "characters: with T3AgendaBG the Name is part of the database\nname, which "
                "holds 31, and the handheld tells backgrounds apart by it")
                 .arg(*most)
           : tr(kNameTip));
  m_preview->setToolTip(
      m_session.CanMove()
          ? tr("Drag the picture, or use the arrow keys, to choose the part that is kept")
          : QString());
}

void CAgendaBgDlg::ShowNameProblem() {
  const QString name = m_nameEdit->text();
  const Status s = m_session.CheckName();
  if (!name.isEmpty() && !s) {
    // Why Generate is off, in the status line; the core's reason, as a sentence.
    QString reason = QString::fromStdString(s.reason());
    if (!reason.isEmpty()) reason[0] = reason[0].toUpper();
    // Broken into lines at spaces, so the narrow status line shows all of it.
    const QFontMetrics metrics(m_statusText->font());
    QStringList lines;
    for (const QString& word : reason.split(' ')) {
      if (!lines.isEmpty() &&
          metrics.horizontalAdvance(lines.back() + ' ' + word) <= m_statusText->width()) {
        lines.back() += ' ' + word;
      } else {
        lines << word;
      }
    }
    ShowStatus(lines.join('\n'), reason);
    m_nameProblemShown = true;
  } else if (m_nameProblemShown) {
    ShowStatus(QString());
    m_nameProblemShown = false;
  }
}

void CAgendaBgDlg::ShowStatus(const QString& text, const QString& full, const QString& note) {
  m_nameProblemShown = false;  // whatever it said is replaced
  // Long paths are shortened in the middle, line by line, so nothing runs off the window;
  // the whole text stays in the tooltip.
  const QFontMetrics metrics(m_statusText->font());
  QStringList lines = text.split('\n');
  for (QString& line : lines) {
    line = metrics.elidedText(line, Qt::ElideMiddle, m_statusText->width());
  }
  if (!note.isEmpty()) lines.append(QStringLiteral("\n") + note);
  m_statusText->setText(lines.join('\n'));
  m_keptPartShown = false;
  m_statusText->setToolTip(full.isEmpty() ? text : full);
}

bool CAgendaBgDlg::StartPreparation() {
  if (m_job.IsSet()) {
    if (m_job.IsRunning()) return false;
    m_job.Join();
  }
  AdjustmentSettings settings;
  ReadAdjustments(settings);
  if (!m_session.NeedsPreparation(settings)) return false;
  return StartJob(settings);
}

GenerateRequest CAgendaBgDlg::MakeGenerateRequest() const {
  return m_session.Request(m_jobs.workFolder());
}

bool CAgendaBgDlg::StartJob(const AdjustmentSettings& settings) {
  return StartJobFor(settings, m_session.CurrentFitKey(), nullptr);
}

bool CAgendaBgDlg::StartGeneration(const GeneratePress& press, bool waited) {
  if (!StartJobFor(press.settings, press.fitKey, &press.request)) return false;
  m_session.Generating(press, waited);  // its scheme and Name word the help after it
  return true;
}

bool CAgendaBgDlg::StartJobFor(const AdjustmentSettings& settings, const FitKey& fitKey,
                               const GenerateRequest* request) {
  std::shared_ptr<JobWork> work;
  try {
    work = m_session.PlanJob(settings, fitKey, request, m_sliderTimer.isActive());
  } catch (const std::bad_alloc&) {
    return false;
  }
  if (work->prepare) m_sliderTimer.stop();
  m_session.HandOver(*work);

  const bool started = m_job.Start([this, work, jobs = m_jobs] {
    PostedJobEvents events(this);
    RunJob(*work, jobs, m_cancel, events);
  });
  if (!started) {
    m_session.TakeBack(*work);
    return false;
  }
  m_session.Started(*work);
  UpdateButtons();
  if (work->load) {
    if (work->newPicture) ShowStatus(tr("Loading %1...").arg(QFileInfo(PicturePath()).fileName()));
    m_preview->setCursor(Qt::BusyCursor);
  }
  if (work->generate) {
    m_progress->setEnabled(true);
    if (!work->load) ShowStatus(QString());
    emit GenerationStarted();
  }
  if (work->prepare) emit PreparationStarted();
  return true;
}

void CAgendaBgDlg::OnPreviewReady(QEvent* event) {
  auto* posted = static_cast<PreviewReadyEvent*>(event);
  (void)posted->complete.load(std::memory_order_acquire);  // always set: see the event
  PreparedOutcome& ready = posted->outcome;
  // The job posted this as its last act, unless it goes on to make the overview or to
  // generate: its thread is ending, so it is treated as ended (and joining makes all it
  // wrote visible here).
  if (!ready.generationFollows && !ready.overviewFollows) m_job.Join();
  // Drawn for the screen before the session takes it; a failed load keeps what is shown.
  QImage picture;
  if (!ready.LoadFailed() && ready.prepared.IsValid()) {
    picture = RenderForScreen(ready.prepared, kPreviewSize, kPreviewSize);
  }
  const PictureSession::Arrival arrival = m_session.TakePrepared(ready);
  if (ready.loaded) {
    m_preview->unsetCursor();
    if (ready.newPicture) ShowStatus(QString());
    if (arrival.loadFailed) {
      OnLoadFailed(ready, arrival);
      return;
    }
    ShowLoadedFit(ready);
  }
  m_previewPicture = std::move(picture);
  UpdatePreview();
  if (ready.generationFollows) return;  // the buttons come back when the database is done
  UpdateButtons();
  emit PreviewReady();
  const Status& prepared = ready.prepareStatus;
  // Before the box below, which may let the overview in.
  m_preparedBeforeOverview = prepared.ok();
  const bool overviewFollows = ready.overviewFollows;
  if (!prepared.ok() && prepared.kind() != StatusKind::kCancelled && !m_cancel) {
    m_platform->MessageBox(this, tr(kPrepareFailedText), QString::fromStdString(prepared.reason()));
  }
  // The job ends with its overview, and what follows it waits for that.
  if (!overviewFollows) OnWorkEnded(prepared.ok());
}

void CAgendaBgDlg::OnOverviewReady(QEvent* event) {
  auto* posted = static_cast<OverviewReadyEvent*>(event);
  (void)posted->complete.load(std::memory_order_acquire);  // always set: see the event
  if (!posted->generationFollows) m_job.Join();
  // Drawn for the screen before the session takes it, as the preview is.
  Image& overview = posted->overview;
  m_overview = overview.IsValid() ? RenderForScreen(overview, overview.width(), overview.height())
                                  : QImage();
  m_session.TakeOverview(std::move(overview));
  UpdatePreview();  // a move under way pulls in the picture from now on
  if (posted->generationFollows) return;
  UpdateButtons();
  emit OverviewReady();
  OnWorkEnded(m_preparedBeforeOverview);
}

void CAgendaBgDlg::OnWorkEnded(bool workSucceeded) {
  if (m_cancel) return;
  if (!RunWaitingGeneration(workSucceeded)) StartPreparation();
}

bool CAgendaBgDlg::RunWaitingGeneration(bool workSucceeded) {
  const std::optional<GeneratePress> press = m_session.TakeWaiting();
  if (!press) return false;
  ShowGenerateWaiting(false);
  if (!workSucceeded || !m_session.PreparedImage().IsValid()) {
    UpdateButtons();
    return false;
  }
  if (!StartGeneration(*press, true)) {
    UpdateButtons();
    ReportGenerationNotStarted();
    return false;
  }
  return true;
}

void CAgendaBgDlg::ShowGenerateWaiting(bool waiting) {
  m_generateButton->setText(waiting ? tr("Waiting...") : tr("Generate"));
  if (waiting) {
    ShowStatus(tr("Generate waits\nfor the preview"),
               tr("Generate waits for the preview, then writes the database"));
  }
  UpdateButtons();
}

void CAgendaBgDlg::OnLoadFailed(const PreparedOutcome& ready,
                                const PictureSession::Arrival& arrival) {
  // Nothing that was loaded changes: the picture, its fit and the preview stayed (the job
  // loaded into its own), and the sliders are put back with the rest.
  if (arrival.restoreSliders) {
    m_gammaSlider->setValue(arrival.restoreSliders->gamma);
    m_brightnessSlider->setValue(arrival.restoreSliders->brightness);
    m_contrastSlider->setValue(arrival.restoreSliders->contrast);
    UpdateValueLabels();
  }
  UpdatePreview();
  if (!ready.generationFollows) {
    RunWaitingGeneration(false);  // the picture it was pressed for is not there
    UpdateButtons();
  }
  UpdateTooltips();
  emit PreviewReady();
  // The reason names the picture itself.
  if (!m_cancel) {
    m_platform->MessageBox(this, tr(kLoadFailedText),
                           QString::fromStdString(ready.loadStatus.reason()));
  }
}

void CAgendaBgDlg::ShowLoadedFit(PreparedOutcome& ready) {
  // The picture replaced was another: a move pulls in nothing until this one's overview
  // comes.
  if (ready.newPicture) m_overview = QImage();
  const QString path = PicturePath();
  const QFileInfo file(path);
  if (ready.newPicture && ready.fit.partlyReadable()) {
    // One short line each, so the narrow status line cuts none of them.
    ShowStatus(tr("%1\nonly partly readable:\n%2")
                   .arg(file.fileName(), QString::fromStdString(ready.fit.damage)),
               tr("%1: only partly readable (%2); what could be read is shown")
                   .arg(path, QString::fromStdString(ready.fit.damage)));
  }
  m_pictureFolder = file.absolutePath();
  setWindowTitle(tr("%1 - %2").arg(QString::fromLatin1(kApplicationDisplayName), file.fileName()));
  UpdateTooltips();
}

void CAgendaBgDlg::OnGenerate() {
  // One database at a time: a press while one is written, or while one waits, does nothing
  // (the button is off then).
  if (m_session.IsGenerating() || m_session.IsWaiting()) return;
  if (!m_session.CanGenerate()) return;
  // An existing database is replaced only when the user says so, unless it is the one this
  // window wrote last, untouched since: generating again is then what the user asks for.
  const QString output =
      QFile::decodeName(QByteArray::fromStdString(OutputPathFor(MakeGenerateRequest())));
  const QFileInfo existing(output);
  const bool ownLast = existing.absoluteFilePath() == m_lastWritten.path &&
                       existing.lastModified() == m_lastWritten.modified &&
                       existing.size() == m_lastWritten.size;
  if (existing.exists() && !ownLast &&
      !m_platform->Ask(this, tr("%1 already exists.").arg(QFileInfo(output).fileName()),
                       tr("Replace it with the new background?\n%1").arg(output), tr("Replace"))) {
    return;
  }
  // What the window shows is what is written: adjustments still waiting for the slider
  // pause, or changed since the last preparation, are applied first by the same job.
  GeneratePress press;
  ReadAdjustments(press.settings);
  try {
    press.fitKey = m_session.CurrentFitKey();
    press.request = MakeGenerateRequest();
  } catch (const std::bad_alloc&) {
    ReportGenerationNotStarted();
    return;
  }
  if (m_session.IsBusy()) {
    // A refit or preparation runs (the question above may have let one start): the press
    // is carried out when it ends, with what the window shows now.
    m_session.Wait(std::move(press));
    ShowGenerateWaiting(true);
    emit GenerationWaiting();
    return;
  }
  if (m_job.IsSet()) m_job.Join();
  if (!StartGeneration(press, false)) ReportGenerationNotStarted();
}

// A press is never lost without a word: when no job can start (no memory, no thread), the
// user hears it and may press again.
void CAgendaBgDlg::ReportGenerationNotStarted() {
  m_platform->MessageBox(
      this, tr(kGenerateFailedText),
      tr("The work could not be started (no memory or no thread was left); press Generate again."));
}

void CAgendaBgDlg::OnGenerateStep() {
  int next = m_progress->value() + 1;
  if (next > m_progress->maximum()) next = m_progress->minimum();
  m_progress->setValue(next);
}

void CAgendaBgDlg::OnGenerateDone(QEvent* event) {
  m_job.Join();
  const GenerateResult result = std::move(static_cast<GenerateDoneEvent*>(event)->result);
  AdjustmentSettings now;
  ReadAdjustments(now);
  const bool changedSincePress = m_session.GenerationEnded(now);
  UpdateButtons();
  m_progress->setEnabled(false);
  m_progress->setValue(0);
  emit GenerationDone();
  if (m_cancel) return;
  // A Generate that waited wrote what was shown at the press; what changed since is
  // prepared now.
  if (changedSincePress) StartPreparation();
  if (result.cancelled()) return;
  if (result.status.ok()) {
    const QString path = QString::fromStdString(result.outputPath);
    const QFileInfo written(path);
    m_lastWritten = WrittenFile{written.absoluteFilePath(), written.lastModified(), written.size()};
    ShowStatus(tr("Database written:\n%1\nin %2")
                   .arg(QFileInfo(path).fileName(), QFileInfo(path).absolutePath()),
               path,
               QString::fromStdString(AfterGenerateText(m_session.LastRequest().scheme,
                                                        QFileInfo(path).fileName().toStdString(),
                                                        m_session.LastRequest().name)));
  } else {
    // The reason names the file it is about; the picture is not it.
    m_platform->MessageBox(this, tr(kGenerateFailedText),
                           QString::fromStdString(result.status.reason()));
  }
}

bool CAgendaBgDlg::event(QEvent* event) {
  switch (static_cast<int>(event->type())) {
    case WM_PREVIEW_READY:
      OnPreviewReady(event);
      return true;
    case WM_OVERVIEW_READY:
      OnOverviewReady(event);
      return true;
    case WM_GENERATE_DONE:
      OnGenerateDone(event);
      return true;
    case WM_GENERATE_STEP:
      OnGenerateStep();
      return true;
    default:
      return QDialog::event(event);
  }
}

void CAgendaBgDlg::StopJob() {
  m_sliderTimer.stop();
  if (m_cancel.exchange(true)) return;  // already stopped once
  if (m_job.IsSet() && m_job.WaitFor(std::chrono::milliseconds(kCloseWaitMs))) m_job.Join();
  // A job still running now is joined by the destructor.
}

void CAgendaBgDlg::OnClose() { StopJob(); }

void CAgendaBgDlg::closeEvent(QCloseEvent* event) {
  OnClose();
  QDialog::closeEvent(event);
}

void CAgendaBgDlg::done(int result) {
  // Escape ends the window without a close event: it stops the job as well.
  StopJob();
  QDialog::done(result);
}

void CAgendaBgDlg::keyPressEvent(QKeyEvent* event) {
  if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
    switch (event->key()) {
      case Qt::Key_Return:
      case Qt::Key_Enter:
        // Enter never ends the window: it presses the push button that has the focus, and
        // Generate from the Name field; elsewhere it does nothing.
        if (auto* button = qobject_cast<QPushButton*>(focusWidget())) {
          if (button->isEnabled()) button->click();
        } else if (focusWidget() == m_nameEdit) {
          if (m_generateButton->isEnabled()) m_generateButton->click();
        }
        return;
      case Qt::Key_Escape:
        reject();
        return;
      default:
        break;
    }
  }
  QDialog::keyPressEvent(event);
}

void CAgendaBgDlg::dragEnterEvent(QDragEnterEvent* event) {
  const QMimeData* mime = event->mimeData();
  // A drop loads like Load Image, so it is refused while Load Image is unavailable.
  if (m_loadButton->isEnabled() && mime->hasUrls() && mime->urls().size() == 1 &&
      mime->urls().front().isLocalFile()) {
    event->acceptProposedAction();
  }
}

void CAgendaBgDlg::dropEvent(QDropEvent* event) {
  const QMimeData* mime = event->mimeData();
  if (!m_loadButton->isEnabled() || !mime->hasUrls() || mime->urls().size() != 1) return;
  const QUrl url = mime->urls().front();
  if (!url.isLocalFile()) return;
  event->acceptProposedAction();
  LoadPicture(url.toLocalFile());
}

void CAgendaBgDlg::UpdatePreview() {
  PreviewContent content;
  content.picture = m_previewPicture;
  // While the user moves the kept part, the picture follows at once; the new fit replaces
  // it when it is ready.
  if (const std::optional<MovingView> moving = m_session.Moving()) {
    content.shift = moving->shift;
    content.overview = m_overview;
    content.overviewAt = QPoint(-moving->placement.x.offset, -moving->placement.y.offset);
    content.cover = QSize(moving->cover.width, moving->cover.height);
  }
  if (m_guidesCheck->isChecked()) content.guides = GuideAreasFor(m_session.Target());
  content.movable = m_session.CanMove();
  m_preview->Show(std::move(content));
}

}  // namespace pictavo::app
