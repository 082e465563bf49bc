#include "app/agenda_bg_dlg.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QUrl>
#include <qdrawutil.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <new>
#include <utility>

#include "app/about_dlg.h"
#include "app/app_icon.h"
#include "app/screen_image.h"
#include "imaging/image_io.h"

namespace pictavo::app {
namespace {

enum class ControlKind {
  kGroupBox,
  kSlider,
  kValueLabel,
  kStatic,
  kCheckBox,
  kPushButton,
  kEdit,
  kProgress,
  kRadio,
};

struct ControlTemplate {
  int id;
  const char* name;
  ControlKind kind;
  const char* text;
  int x, y, width, height;  // dialog units
};

// The window's controls in template order, which is also the tab order.
constexpr ControlTemplate kMainDialogControls[] = {
    {IDC_PREVIEW_GROUP, "IDC_PREVIEW_GROUP", ControlKind::kGroupBox, "Preview", 7, 4, 326, 308},
    {IDC_ADJUST_GROUP, "IDC_ADJUST_GROUP", ControlKind::kGroupBox, "Image Adjustments", 7, 316,
     326, 94},
    {IDC_GAMMA_SLIDER, "IDC_GAMMA_SLIDER", ControlKind::kSlider, "", 51, 330, 138, 21},
    {IDC_GAMMA_VALUE, "IDC_GAMMA_VALUE", ControlKind::kValueLabel, "1.00", 191, 335, 29, 12},
    {IDC_GAMMA_LABEL, "IDC_GAMMA_LABEL", ControlKind::kStatic, "Gamma", 16, 337, 24, 8},
    {IDC_BRIGHTNESS_SLIDER, "IDC_BRIGHTNESS_SLIDER", ControlKind::kSlider, "", 51, 359, 138,
     21},
    {IDC_BRIGHTNESS_VALUE, "IDC_BRIGHTNESS_VALUE", ControlKind::kValueLabel, "1.00", 191, 364,
     29, 12},
    {IDC_BRIGHTNESS_LABEL, "IDC_BRIGHTNESS_LABEL", ControlKind::kStatic, "Brightness", 16, 366,
     34, 8},
    {IDC_CONTRAST_SLIDER, "IDC_CONTRAST_SLIDER", ControlKind::kSlider, "", 51, 386, 138, 21},
    {IDC_CONTRAST_VALUE, "IDC_CONTRAST_VALUE", ControlKind::kValueLabel, "1.00", 191, 391, 29,
     12},
    {IDC_CONTRAST_LABEL, "IDC_CONTRAST_LABEL", ControlKind::kStatic, "Contrast", 16, 393, 29, 8},
    {IDC_MASK_CHECK, "IDC_MASK_CHECK", ControlKind::kCheckBox, "Mask Invisible Areas", 233, 336,
     81, 10},
    {IDC_LOAD_BUTTON, "IDC_LOAD_BUTTON", ControlKind::kPushButton, "Load Image", 343, 66, 77,
     14},
    {IDC_NAME_EDIT, "IDC_NAME_EDIT", ControlKind::kEdit, "", 342, 114, 77, 14},
    {IDC_NAME_LABEL, "IDC_NAME_LABEL", ControlKind::kStatic, "Name:", 342, 104, 22, 8},
    {IDC_GENERATE_BUTTON, "IDC_GENERATE_BUTTON", ControlKind::kPushButton, "Generate", 343, 149,
     77, 14},
    {IDC_T3AGENDABG_CHECK, "IDC_T3AGENDABG_CHECK", ControlKind::kCheckBox, "T3AgendaBG", 368,
     132, 57, 10},
    {IDC_PROGRESS, "IDC_PROGRESS", ControlKind::kProgress, "", 343, 169, 77, 14},
    {IDC_OUTPUT_GROUP, "IDC_OUTPUT_GROUP", ControlKind::kGroupBox, "Output", 338, 93, 87, 100},
    {IDC_ABOUT_BUTTON, "IDC_ABOUT_BUTTON", ControlKind::kPushButton, "About", 343, 200, 77, 14},
    {IDC_INPUT_GROUP, "IDC_INPUT_GROUP", ControlKind::kGroupBox, "Input", 338, 4, 87, 84},
    {IDC_TARGET_LABEL, "IDC_TARGET_LABEL", ControlKind::kStatic, "Target Display:", 344, 18, 50,
     8},
    {IDC_TARGET_T3, "IDC_TARGET_T3", ControlKind::kRadio, "T3 / 480x480", 343, 29, 59, 10},
    {IDC_TARGET_TE, "IDC_TARGET_TE", ControlKind::kRadio, "TE / 320x320", 343, 39, 59, 10},
    {IDC_TARGET_BOTH, "IDC_TARGET_BOTH", ControlKind::kRadio, "Both", 343, 49, 31, 10},
    {IDC_GUIDES_CHECK, "IDC_GUIDES_CHECK", ControlKind::kCheckBox, "Show Guides", 233, 348, 57,
     10},
    // Beyond the classic template, below the About button: the last database written.
    {IDC_STATUS_TEXT, "IDC_STATUS_TEXT", ControlKind::kStatic, "", 338, 222, 87, 64},
};

constexpr int kDialogWidthUnits = 432;
constexpr int kDialogHeightUnits = 420;
constexpr double kDialogFontPoints = 8.0;

constexpr GuideFrame kTeGuides[] = {
    {15, 22, 335, 342, "TE"},
};
constexpr GuideFrame kT3Guides[] = {
    {15, 22, 335, 342, "TE / T3 Portrait"},
    {15, 340, 335, 470, "T3 DIA Portrait"},
    {333, 22, 463, 342, "T3 Landscape"},
};

QRect FromDialogUnits(int x, int y, int width, int height) {
  return QRect(DialogUnitsToPixelsX(x), DialogUnitsToPixelsY(y), DialogUnitsToPixelsX(width),
               DialogUnitsToPixelsY(height));
}

// What a preparation job hands back: the source as the fit left it and the new prepared
// picture, both whole.
class PreviewReadyEvent final : public QEvent {
 public:
  PreviewReadyEvent(Image sourceImage, Image preparedImage)
      : QEvent(WM_PREVIEW_READY),
        source(std::move(sourceImage)),
        prepared(std::move(preparedImage)) {}
  Image source;
  Image prepared;
};

class GenerateDoneEvent final : public QEvent {
 public:
  explicit GenerateDoneEvent(GenerateResult generateResult)
      : QEvent(WM_GENERATE_DONE), result(std::move(generateResult)) {}
  GenerateResult result;
};

// The pictures a job works on: its own, so the window never reads one being written.
struct PreparationWork {
  Image source;
  Image prepared;
};

struct GenerationWork {
  Image prepared;
  GenerateRequest request;
};

// Posting allocates; without memory there is nothing better to do than drop the message.
void PostToWindow(QObject* window, QEvent* event) {
  if (event != nullptr) QCoreApplication::postEvent(window, event);
}

}  // namespace

std::span<const GuideFrame> GuideFramesFor(int targetDisplay) {
  if (targetDisplay == kTargetTE) return kTeGuides;
  return kT3Guides;
}

CAgendaBgDlg::CAgendaBgDlg(PlatformServices* platform, QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      m_platform(platform != nullptr ? platform : &DefaultPlatform()) {
  setObjectName("IDD_MAIN_DIALOG");
  setWindowTitle(tr("Pictavo"));
  setWindowIcon(AppIcon());
  setFixedSize(DialogUnitsToPixelsX(kDialogWidthUnits), DialogUnitsToPixelsY(kDialogHeightUnits));
  setAcceptDrops(true);
  m_appliedSettings.gamma = 0.0f;
  m_appliedSettings.brightness = 0;
  m_appliedSettings.contrast = 0;
  m_appliedSettings.mask = false;

  m_sliderTimer.setSingleShot(true);
  // Precise, so the pause is never cut short.
  m_sliderTimer.setTimerType(Qt::PreciseTimer);
  m_sliderTimer.setInterval(kSliderPauseMs);
  connect(&m_sliderTimer, &QTimer::timeout, this, &CAgendaBgDlg::OnTimer);

  CreateControls();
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

  QWidget* previous = nullptr;
  m_targetGroup = new QButtonGroup(this);
  m_targetGroup->setExclusive(true);
  for (const ControlTemplate& t : kMainDialogControls) {
    QWidget* w = nullptr;
    const QString text = QString::fromUtf8(t.text);
    switch (t.kind) {
      case ControlKind::kGroupBox:
        w = new QGroupBox(text, this);
        break;
      case ControlKind::kSlider: {
        auto* slider = new QSlider(Qt::Horizontal, this);
        slider->setTickPosition(QSlider::TicksAbove);
        slider->setTickInterval(1);
        slider->setSingleStep(1);
        slider->setPageStep((kSliderMax - kSliderMin) / 5);
        // Every move by mouse or keyboard is a notification; positions set by the
        // program are not.
        connect(slider, &QSlider::actionTriggered, this, [this](int) { OnHScroll(); });
        connect(slider, &QSlider::sliderReleased, this, &CAgendaBgDlg::OnHScroll);
        w = slider;
        break;
      }
      case ControlKind::kValueLabel: {
        auto* label = new QLabel(text, this);
        label->setAlignment(Qt::AlignCenter);
        label->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
        w = label;
        break;
      }
      case ControlKind::kStatic: {
        auto* label = new QLabel(text, this);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        w = label;
        break;
      }
      case ControlKind::kCheckBox:
        w = new QCheckBox(text, this);
        break;
      case ControlKind::kPushButton: {
        auto* button = new QPushButton(text, this);
        // Enter is handled by the window itself (see keyPressEvent).
        button->setAutoDefault(false);
        w = button;
        break;
      }
      case ControlKind::kEdit:
        w = new QLineEdit(text, this);
        break;
      case ControlKind::kProgress: {
        auto* bar = new QProgressBar(this);
        bar->setTextVisible(false);
        w = bar;
        break;
      }
      case ControlKind::kRadio: {
        auto* radio = new QRadioButton(text, this);
        radio->setFocusPolicy(Qt::ClickFocus);  // no tab stop
        m_targetGroup->addButton(radio, t.id);
        w = radio;
        break;
      }
    }
    w->setObjectName(QString::fromLatin1(t.name));
    w->setGeometry(FromDialogUnits(t.x, t.y, t.width, t.height));
    if (w->focusPolicy() & Qt::TabFocus) {
      if (previous != nullptr) setTabOrder(previous, w);
      previous = w;
    }
    m_controls[t.id] = w;
  }

  // Fonts wider than the classic one would clip the texts of labels, check boxes and
  // radio buttons; they may grow, within their group or the window.
  for (const ControlTemplate& t : kMainDialogControls) {
    if (t.kind != ControlKind::kStatic && t.kind != ControlKind::kCheckBox &&
        t.kind != ControlKind::kRadio) {
      continue;
    }
    QWidget* w = m_controls[t.id];
    int left = 0;
    int limit = width();
    for (const ControlTemplate& g : kMainDialogControls) {
      const QRect group = m_controls[g.id]->geometry();
      if (g.kind == ControlKind::kGroupBox && group.contains(w->pos())) {
        left = std::max(left, group.left() + DialogUnitsToPixelsX(4));
        limit = std::min(limit, group.right() - 1);
      }
    }
    const int wanted = w->sizeHint().width();
    if (wanted <= w->width()) continue;
    // Grows to the right; what would cross the group's edge moves left instead.
    const int x = std::max(left, std::min(w->x(), limit - wanted));
    w->setGeometry(x, w->y(), std::min(wanted, limit - x), w->height());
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
  m_statusText->setTextInteractionFlags(Qt::TextSelectableByMouse);

  connect(m_maskCheck, &QCheckBox::clicked, this, &CAgendaBgDlg::OnMaskClicked);
  connect(m_guidesCheck, &QCheckBox::clicked, this, &CAgendaBgDlg::OnGuidesClicked);
  for (QRadioButton* radio : {m_targetT3, m_targetTE, m_targetBoth}) {
    connect(radio, &QRadioButton::clicked, this, &CAgendaBgDlg::OnTargetClicked);
  }
  connect(m_loadButton, &QPushButton::clicked, this, &CAgendaBgDlg::OnLoadImage);
  connect(m_aboutButton, &QPushButton::clicked, this, &CAgendaBgDlg::OnAbout);
  connect(m_generateButton, &QPushButton::clicked, this, &CAgendaBgDlg::OnGenerate);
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
  addAction(separator);
  addAction(about);
  setContextMenuPolicy(Qt::ActionsContextMenu);
  setWindowIcon(AppIcon());

  for (QSlider* slider : {m_gammaSlider, m_brightnessSlider, m_contrastSlider}) {
    slider->setRange(kSliderMin, kSliderMax);
    slider->setValue(kSliderStart);
  }
  m_t3AgendaBgCheck->setChecked(true);
  m_progress->setRange(0, kProgressMax);
  m_progress->setValue(0);
  m_progress->setEnabled(false);
  UpdateValueLabels();
  if (m_targetDisplay >= kTargetT3 && m_targetDisplay <= kTargetBoth) {
    m_targetGroup->button(IDC_TARGET_T3 + m_targetDisplay)->setChecked(true);
  }
}

void CAgendaBgDlg::ReadAdjustments(AdjustmentSettings& settings) const {
  // The thumb position: during a move it is ahead of value().
  settings.gamma = GammaFromPosition(m_gammaSlider->sliderPosition());
  settings.brightness = BrightnessFromPosition(m_brightnessSlider->sliderPosition());
  settings.contrast = ContrastFromPosition(m_contrastSlider->sliderPosition());
  settings.mask = m_maskCheck->isChecked();
  settings.targetDisplay = m_targetDisplay;
}

void CAgendaBgDlg::UpdateValueLabels() {
  AdjustmentSettings settings;
  ReadAdjustments(settings);
  // Gamma shows its first four characters: cut, not rounded.
  char gamma[64];
  std::snprintf(gamma, sizeof gamma, "%f", static_cast<double>(settings.gamma));
  m_gammaValue->setText(QString::fromLatin1(gamma).left(4));
  m_brightnessValue->setText(QString::number(settings.brightness));
  m_contrastValue->setText(QString::number(settings.contrast));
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

void CAgendaBgDlg::OnGuidesClicked() { update(); }

void CAgendaBgDlg::OnTargetClicked() {
  if (m_targetT3->isChecked()) {
    m_targetDisplay = kTargetT3;
  } else if (m_targetTE->isChecked()) {
    m_targetDisplay = kTargetTE;
  } else {
    m_targetDisplay = kTargetBoth;
  }
  if (m_appliedSettings.mask) {
    StartPreparation();
  } else if (m_guidesCheck->isChecked()) {
    update();
  }
}

void CAgendaBgDlg::OnAbout() {
  CAboutDlg about(this);
  about.exec();
}

void CAgendaBgDlg::OnLoadImage() {
  const QString path = m_platform->GetOpenFileName(this, QString::fromLatin1(kOpenFilter));
  if (path.isEmpty()) return;
  LoadPicture(path);
}

void CAgendaBgDlg::LoadPicture(const QString& path) {
  m_picturePath = path;
  const Status loaded = ImageLoad(m_sourceImage, QFile::encodeName(path).toStdString());
  if (loaded.ok()) {
    ResetSliders();
    // No slider position gives -1, so the first preparation of the picture always runs.
    m_appliedSettings.gamma = -1.0f;
    StartPreparation();
    return;
  }
  m_sourceImage.Clear();
  SetPreparedImage(Image());
  m_platform->MessageBox(this, tr(kLoadFailedText));
}

void CAgendaBgDlg::SetPreparedImage(Image image) {
  m_preparedImage = std::move(image);
  m_previewCacheValid = false;
  m_previewCache = QImage();
}

bool CAgendaBgDlg::StartPreparation() {
  if (m_job.IsSet()) {
    if (m_job.IsRunning()) return false;
    m_job.Join();
  }
  if (!m_sourceImage.IsValid()) return false;

  AdjustmentSettings settings;
  ReadAdjustments(settings);
  if (settings.brightness == m_appliedSettings.brightness &&
      settings.contrast == m_appliedSettings.contrast &&
      settings.gamma == m_appliedSettings.gamma &&
      settings.targetDisplay == m_appliedSettings.targetDisplay &&
      settings.mask == m_appliedSettings.mask) {
    return false;
  }
  m_appliedSettings = settings;
  m_loadButton->setEnabled(false);
  m_generateButton->setEnabled(false);

  // The job takes the source (nobody else uses it while a job runs: Load Image is
  // disabled) and a copy of the prepared picture, which the preview keeps painting.
  auto work = std::make_shared<PreparationWork>();
  work->source = std::move(m_sourceImage);
  m_sourceImage.Clear();
  work->prepared = m_preparedImage;
  auto prepare = m_jobs.prepare;
  const bool started = m_job.Start([this, work, prepare, settings] {
    prepare(work->source, work->prepared, settings, m_cancel);
    PostToWindow(this, new (std::nothrow)
                           PreviewReadyEvent(std::move(work->source), std::move(work->prepared)));
  });
  if (!started) {
    m_sourceImage = std::move(work->source);
    return false;
  }
  emit PreparationStarted();
  return true;
}

void CAgendaBgDlg::OnPreviewReady(QEvent* event) {
  // The job posted this as its last act: its thread is ending, so it is treated as ended
  // (and joining makes all it wrote visible here).
  m_job.Join();
  auto* ready = static_cast<PreviewReadyEvent*>(event);
  m_sourceImage = std::move(ready->source);
  SetPreparedImage(std::move(ready->prepared));
  update();
  m_loadButton->setEnabled(true);
  m_generateButton->setEnabled(true);
  emit PreviewReady();
  if (!m_cancel) StartPreparation();
}

void CAgendaBgDlg::OnGenerate() {
  if (m_job.IsSet()) {
    if (m_job.IsRunning()) {
      m_platform->MessageBox(this, tr(kBusyText));
      return;
    }
    m_job.Join();
  }
  const QString name = m_nameEdit->text();
  if (!m_preparedImage.IsValid() || m_picturePath.isEmpty() || name.isEmpty()) return;

  m_loadButton->setEnabled(false);
  m_generateButton->setEnabled(false);
  m_progress->setEnabled(true);
  m_statusText->clear();

  auto work = std::make_shared<GenerationWork>();
  work->prepared = m_preparedImage;
  work->request.picturePath = QFile::encodeName(m_picturePath).toStdString();
  work->request.name = name.toStdString();
  work->request.scheme =
      m_t3AgendaBgCheck->isChecked() ? NamingScheme::kT3AgendaBg : NamingScheme::kDatebook;
  work->request.workFolder = m_jobs.workFolder();
  auto generate = m_jobs.generate;
  const bool started = m_job.Start([this, work, generate] {
    GenerateResult result = generate(work->prepared, work->request, m_cancel, [this] {
      PostToWindow(this, new (std::nothrow) QEvent(WM_GENERATE_STEP));
    });
    PostToWindow(this, new (std::nothrow) GenerateDoneEvent(std::move(result)));
  });
  if (started) emit GenerationStarted();
}

void CAgendaBgDlg::OnGenerateStep() {
  int next = m_progress->value() + 1;
  if (next > m_progress->maximum()) next = m_progress->minimum();
  m_progress->setValue(next);
}

void CAgendaBgDlg::OnGenerateDone(QEvent* event) {
  m_job.Join();
  const GenerateResult result = std::move(static_cast<GenerateDoneEvent*>(event)->result);
  m_loadButton->setEnabled(true);
  m_generateButton->setEnabled(true);
  m_progress->setEnabled(false);
  m_progress->setValue(0);
  emit GenerationDone();
  if (result.cancelled || m_cancel) return;
  if (result.status.ok()) {
    m_statusText->setText(tr("Database written:\n%1").arg(QString::fromStdString(result.outputPath)));
  } else {
    m_platform->MessageBox(this, tr("Failed to generate the database for %1:\n%2")
                                     .arg(m_picturePath,
                                          QString::fromStdString(result.status.reason())));
  }
}

bool CAgendaBgDlg::event(QEvent* event) {
  switch (static_cast<int>(event->type())) {
    case WM_PREVIEW_READY:
      OnPreviewReady(event);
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
  // Escape and Enter end the window without a close event: they stop the job as well.
  StopJob();
  QDialog::done(result);
}

void CAgendaBgDlg::keyPressEvent(QKeyEvent* event) {
  if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
    switch (event->key()) {
      case Qt::Key_Return:
      case Qt::Key_Enter:
        // Enter presses the push button that has the focus; elsewhere it is the
        // dialog's OK key.
        if (auto* button = qobject_cast<QPushButton*>(focusWidget())) {
          if (button->isEnabled()) button->click();
        } else {
          accept();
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

void CAgendaBgDlg::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  OnPaint(painter);
}

void CAgendaBgDlg::OnPaint(QPainter& painter) {
  if (m_preparedImage.IsValid()) {
    if (!m_previewCacheValid) {
      m_previewCache =
          RenderForScreen(m_preparedImage, kPreviewSize, kPreviewSize, palette().window().color());
      m_previewCacheValid = true;
    }
    if (!m_previewCache.isNull()) painter.drawImage(kPreviewLeft, kPreviewTop, m_previewCache);
  }
  if (m_guidesCheck->isChecked()) DrawGuides(painter);
}

void CAgendaBgDlg::DrawGuides(QPainter& painter) {
  painter.save();
  painter.setFont(QApplication::font());
  for (const GuideFrame& frame : GuideFramesFor(m_targetDisplay)) {
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    // A thin etched frame drawn inside the rectangle.
    qDrawShadeRect(&painter, frame.left, frame.top, width, height, palette(), true, 1, 0);
    const QRect text(frame.left + 5, frame.top + 5, width - 5, height - 5);
    painter.setClipRect(text);
    painter.setBackgroundMode(Qt::OpaqueMode);
    painter.setBackground(palette().base());
    painter.setPen(palette().text().color());
    painter.drawText(text, Qt::AlignLeft | Qt::AlignTop, QString::fromLatin1(frame.label));
    painter.setClipping(false);
  }
  painter.restore();
}

}  // namespace pictavo::app
