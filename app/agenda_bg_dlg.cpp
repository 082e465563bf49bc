#include "app/agenda_bg_dlg.h"

#include <qdrawutil.h>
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
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QSlider>
#include <QUrl>
#include <QValidator>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <new>
#include <utility>

#include "app/about_dlg.h"
#include "app/app_icon.h"
#include "app/screen_image.h"
#include "prc/command_line.h"
#include "prc/generate_naming.h"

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

// The window's controls in template order.
constexpr ControlTemplate kMainDialogControls[] = {
    {IDC_PREVIEW_GROUP, "IDC_PREVIEW_GROUP", ControlKind::kGroupBox, "Preview", 7, 4, 326, 308},
    {IDC_ADJUST_GROUP, "IDC_ADJUST_GROUP", ControlKind::kGroupBox, "Image Adjustments", 7, 316, 326,
     94},
    {IDC_GAMMA_SLIDER, "IDC_GAMMA_SLIDER", ControlKind::kSlider, "", 51, 330, 138, 21},
    {IDC_GAMMA_VALUE, "IDC_GAMMA_VALUE", ControlKind::kValueLabel, "1.00", 191, 335, 29, 12},
    {IDC_GAMMA_LABEL, "IDC_GAMMA_LABEL", ControlKind::kStatic, "Gamma", 16, 337, 24, 8},
    {IDC_BRIGHTNESS_SLIDER, "IDC_BRIGHTNESS_SLIDER", ControlKind::kSlider, "", 51, 359, 138, 21},
    {IDC_BRIGHTNESS_VALUE, "IDC_BRIGHTNESS_VALUE", ControlKind::kValueLabel, "1.00", 191, 364, 29,
     12},
    {IDC_BRIGHTNESS_LABEL, "IDC_BRIGHTNESS_LABEL", ControlKind::kStatic, "Brightness", 16, 366, 34,
     8},
    {IDC_CONTRAST_SLIDER, "IDC_CONTRAST_SLIDER", ControlKind::kSlider, "", 51, 386, 138, 21},
    {IDC_CONTRAST_VALUE, "IDC_CONTRAST_VALUE", ControlKind::kValueLabel, "1.00", 191, 391, 29, 12},
    {IDC_CONTRAST_LABEL, "IDC_CONTRAST_LABEL", ControlKind::kStatic, "Contrast", 16, 393, 29, 8},
    {IDC_MASK_CHECK, "IDC_MASK_CHECK", ControlKind::kCheckBox, "Mask Invisible Areas", 233, 336, 81,
     10},
    {IDC_LOAD_BUTTON, "IDC_LOAD_BUTTON", ControlKind::kPushButton, "Load Image", 343, 66, 77, 14},
    {IDC_NAME_EDIT, "IDC_NAME_EDIT", ControlKind::kEdit, "", 342, 114, 77, 14},
    {IDC_NAME_LABEL, "IDC_NAME_LABEL", ControlKind::kStatic, "Name:", 342, 104, 22, 8},
    {IDC_GENERATE_BUTTON, "IDC_GENERATE_BUTTON", ControlKind::kPushButton, "Generate", 343, 149, 77,
     14},
    {IDC_T3AGENDABG_CHECK, "IDC_T3AGENDABG_CHECK", ControlKind::kCheckBox, "T3AgendaBG", 368, 132,
     57, 10},
    {IDC_PROGRESS, "IDC_PROGRESS", ControlKind::kProgress, "", 343, 169, 77, 14},
    {IDC_OUTPUT_GROUP, "IDC_OUTPUT_GROUP", ControlKind::kGroupBox, "Output", 338, 93, 87, 100},
    {IDC_ABOUT_BUTTON, "IDC_ABOUT_BUTTON", ControlKind::kPushButton, "About", 343, 200, 77, 14},
    {IDC_INPUT_GROUP, "IDC_INPUT_GROUP", ControlKind::kGroupBox, "Input", 338, 4, 87, 84},
    {IDC_TARGET_LABEL, "IDC_TARGET_LABEL", ControlKind::kStatic, "Target Display:", 344, 18, 50, 8},
    {IDC_TARGET_T3, "IDC_TARGET_T3", ControlKind::kRadio, "T3 / 480x480", 343, 29, 59, 10},
    {IDC_TARGET_TE, "IDC_TARGET_TE", ControlKind::kRadio, "TE / 320x320", 343, 39, 59, 10},
    {IDC_TARGET_BOTH, "IDC_TARGET_BOTH", ControlKind::kRadio, "Both", 343, 49, 31, 10},
    {IDC_GUIDES_CHECK, "IDC_GUIDES_CHECK", ControlKind::kCheckBox, "Show Guides", 233, 348, 57, 10},
    // Beyond the classic template, below the About button: the last database written.
    {IDC_STATUS_TEXT, "IDC_STATUS_TEXT", ControlKind::kStatic, "", 338, 222, 87, 64},
};

// The tab order follows the layout: the left column's groups (the preview comes before
// them), then the right column's, each top to bottom and left to right.
constexpr int kTabOrder[] = {
    IDC_GAMMA_SLIDER,    IDC_MASK_CHECK,   IDC_GUIDES_CHECK, IDC_BRIGHTNESS_SLIDER,
    IDC_CONTRAST_SLIDER, IDC_LOAD_BUTTON,  IDC_NAME_EDIT,    IDC_T3AGENDABG_CHECK,
    IDC_GENERATE_BUTTON, IDC_ABOUT_BUTTON,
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

// What each control is for, shown when the pointer rests on it.
struct ControlTip {
  int id;
  const char* text;
};
constexpr const char* kNameTip = "Name of the background; it becomes part of the file name";
constexpr ControlTip kControlTips[] = {
    {IDC_GAMMA_SLIDER, "Gamma: left darkens the middle tones, right lightens them"},
    {IDC_BRIGHTNESS_SLIDER, "Brightness: added to every colour"},
    {IDC_CONTRAST_SLIDER, "Contrast: left flattens the picture, right strengthens it"},
    {IDC_MASK_CHECK, "Paint white the areas the agenda view covers on the handheld"},
    {IDC_GUIDES_CHECK, "Outline the handheld's screen areas over the preview"},
    {IDC_LOAD_BUTTON, "Open a BMP, JPEG, GIF or PNG picture (Ctrl+O)"},
    {IDC_NAME_EDIT, kNameTip},
    {IDC_GENERATE_BUTTON, "Write the Palm database beside the picture (Enter in the Name field)"},
    {IDC_PROGRESS, "Progress of the database being written"},
    {IDC_ABOUT_BUTTON, "About Pictavo"},
    {IDC_TARGET_T3, "Fit the picture to the T3's 480x480 screen"},
    {IDC_TARGET_TE, "Fit the picture to the TE's 320x320 screen"},
    {IDC_TARGET_BOTH, "Fit the picture for both handhelds (as the T3)"},
};

constexpr int kArrowStep = 8;        // pixels the picture moves per arrow key...
constexpr int kArrowStepLarge = 48;  // ...and with Shift
constexpr int kFocusFrame = 2;       // the focus frame's width, outside the picture
constexpr int kFrameGap = 3;         // free pixels between a group's frame and the picture

QRect FromDialogUnits(const DialogUnits& units, const ControlTemplate& t) {
  return QRect(units.ToPixelsX(t.x), units.ToPixelsY(t.y), units.ToPixelsX(t.width),
               units.ToPixelsY(t.height));
}

bool IsTextControl(ControlKind kind) {
  return kind == ControlKind::kStatic || kind == ControlKind::kCheckBox ||
         kind == ControlKind::kRadio || kind == ControlKind::kValueLabel;
}

QWidget* MakeControl(const ControlTemplate& t, QWidget* parent) {
  const QString text = QString::fromUtf8(t.text);
  switch (t.kind) {
    case ControlKind::kGroupBox:
      return new QGroupBox(text, parent);
    case ControlKind::kSlider: {
      auto* slider = new QSlider(Qt::Horizontal, parent);
      slider->setTickPosition(QSlider::TicksAbove);
      slider->setTickInterval(1);
      slider->setSingleStep(1);
      slider->setPageStep((kSliderMax - kSliderMin) / 5);
      return slider;
    }
    case ControlKind::kValueLabel: {
      auto* label = new QLabel(text, parent);
      label->setAlignment(Qt::AlignCenter);
      label->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
      return label;
    }
    case ControlKind::kStatic: {
      auto* label = new QLabel(text, parent);
      label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
      return label;
    }
    case ControlKind::kCheckBox:
      return new QCheckBox(text, parent);
    case ControlKind::kPushButton: {
      auto* button = new QPushButton(text, parent);
      // Enter is handled by the window itself (see keyPressEvent).
      button->setAutoDefault(false);
      return button;
    }
    case ControlKind::kEdit:
      return new QLineEdit(text, parent);
    case ControlKind::kProgress: {
      auto* bar = new QProgressBar(parent);
      bar->setTextVisible(false);
      return bar;
    }
    case ControlKind::kRadio: {
      auto* radio = new QRadioButton(text, parent);
      radio->setFocusPolicy(Qt::ClickFocus);  // no tab stop
      return radio;
    }
  }
  return nullptr;
}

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

// What one job does, on its own pictures, so the window never reads one being written.
struct JobWork {
  bool load = false;        // read and fit the picture from its file first...
  bool newPicture = false;  // ...because it was just chosen (not for a new fit)
  std::string path;
  int32_t targetDisplay = 0;
  FitKey fitKey;
  bool prepare = false;
  AdjustmentSettings settings;
  bool generate = false;
  GenerateRequest request;
  Image source;
  Image prepared;
};

// What a preparation job hands back: the source as the fit left it and the new prepared
// picture, both whole, and what loading it gave when it was loaded.
class PreviewReadyEvent final : public QEvent {
 public:
  PreviewReadyEvent() : QEvent(WM_PREVIEW_READY) {}
  Image source;
  Image prepared;
  Image overview;  // a new picture that can move: the whole of it, reduced
  bool loaded = false;
  bool newPicture = false;
  Status loadStatus = Status::Ok();
  Status prepareStatus = Status::Ok();
  FitKey fitKey;
  FitInfo fit;
  bool generationFollows = false;  // the same job goes on to generate
  // Set last by the job: reading it first orders everything above before the window's
  // reads, also when the job goes on and cannot be joined yet.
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

bool SameSettings(const AdjustmentSettings& a, const AdjustmentSettings& b) {
  return a.brightness == b.brightness && a.contrast == b.contrast && a.gamma == b.gamma &&
         a.targetDisplay == b.targetDisplay && a.mask == b.mask;
}

int OffsetOf(const FitAxis& axis) { return axis.anchor == FitAnchor::kOffset ? axis.offset : 0; }

}  // namespace

// The preview: a child above the Preview group, so that the group's own panel never paints
// over the picture, and the place where the picture is dragged to choose the kept part.
class PreviewWidget final : public QWidget {
 public:
  explicit PreviewWidget(CAgendaBgDlg* dialog) : QWidget(dialog), dialog_(dialog) {
    setObjectName("IDC_PREVIEW");
    setFocusPolicy(Qt::StrongFocus);
    // The picture with room around it for the focus frame, which never covers a pixel of it.
    setGeometry(kPreviewLeft - kFocusFrame, kPreviewTop - kFocusFrame,
                kPreviewSize + 2 * kFocusFrame, kPreviewSize + 2 * kFocusFrame);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    if (hasFocus()) {
      const QColor colour = palette().color(QPalette::Active, QPalette::Highlight);
      const int outer = kPreviewSize + 2 * kFocusFrame;
      painter.fillRect(0, 0, outer, kFocusFrame, colour);
      painter.fillRect(0, outer - kFocusFrame, outer, kFocusFrame, colour);
      painter.fillRect(0, kFocusFrame, kFocusFrame, kPreviewSize, colour);
      painter.fillRect(outer - kFocusFrame, kFocusFrame, kFocusFrame, kPreviewSize, colour);
    }
    // The window paints in its own client pixels, within the picture's square.
    painter.translate(kFocusFrame - kPreviewLeft, kFocusFrame - kPreviewTop);
    painter.setClipRect(kPreviewLeft, kPreviewTop, kPreviewSize, kPreviewSize);
    dialog_->OnPaint(painter);
  }
  void focusInEvent(QFocusEvent* event) override {
    QWidget::focusInEvent(event);
    update();
  }
  void focusOutEvent(QFocusEvent* event) override {
    QWidget::focusOutEvent(event);
    update();
  }
  void mousePressEvent(QMouseEvent* event) override { dialog_->OnPreviewMouse(event); }
  void mouseMoveEvent(QMouseEvent* event) override { dialog_->OnPreviewMouse(event); }
  void mouseReleaseEvent(QMouseEvent* event) override { dialog_->OnPreviewMouse(event); }
  void keyPressEvent(QKeyEvent* event) override {
    if (!dialog_->OnPreviewKey(event)) QWidget::keyPressEvent(event);
  }

 private:
  CAgendaBgDlg* dialog_;
};

std::span<const GuideFrame> GuideFramesFor(int targetDisplay) {
  if (targetDisplay == kTargetTE) return kTeGuides;
  return kT3Guides;
}

CAgendaBgDlg::CAgendaBgDlg(PlatformServices* platform, QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      m_platform(platform != nullptr ? platform : &DefaultPlatform()) {
  setObjectName("IDD_MAIN_DIALOG");
  setWindowTitle(QString::fromLatin1(kApplicationDisplayName));
  setWindowIcon(AppIcon());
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
  for (const ControlTemplate& t : kMainDialogControls) {
    QWidget* w = MakeControl(t, this);
    w->setObjectName(QString::fromLatin1(t.name));
    if (t.kind == ControlKind::kRadio)
      m_targetGroup->addButton(static_cast<QRadioButton*>(w), t.id);
    m_controls[t.id] = w;
  }
  // Groups lie beneath everything: they frame the controls, never take their input.
  for (const ControlTemplate& t : kMainDialogControls) {
    if (t.kind == ControlKind::kGroupBox) m_controls[t.id]->lower();
  }
  m_preview = new PreviewWidget(this);
  m_preview->raise();
  QWidget* previous = m_preview;
  for (int id : kTabOrder) {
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
  m_statusText->setTextInteractionFlags(Qt::TextSelectableByMouse);
}

bool CAgendaBgDlg::PlaceControls(const DialogUnits& units) {
  for (const ControlTemplate& t : kMainDialogControls) {
    m_controls[t.id]->setGeometry(FromDialogUnits(units, t));
  }
  // A text wider than its box may take free room beside it: to the right first, then to
  // the left, within its group and never over another control.
  for (const ControlTemplate& t : kMainDialogControls) {
    if (!IsTextControl(t.kind) || t.text[0] == '\0') continue;
    QWidget* w = m_controls[t.id];
    const int wanted = w->sizeHint().width();
    if (wanted <= w->width()) continue;
    int leftBound = 0;
    int rightBound = units.ToPixelsX(kDialogWidthUnits);
    for (const ControlTemplate& o : kMainDialogControls) {
      const QRect other = m_controls[o.id]->geometry();
      if (o.id == t.id) continue;
      if (o.kind == ControlKind::kGroupBox) {
        if (!other.contains(w->pos())) continue;
        leftBound = std::max(leftBound, other.left() + units.ToPixelsX(4));
        rightBound = std::min(rightBound, other.right() - 2);
        continue;
      }
      if (other.bottom() < w->y() || other.top() > w->geometry().bottom()) continue;
      if (other.left() >= w->geometry().right())
        rightBound = std::min(rightBound, other.left() - 1);
      if (other.right() <= w->x()) leftBound = std::max(leftBound, other.right() + 2);
    }
    const int x = std::max(leftBound, std::min(w->x(), rightBound - wanted));
    if (rightBound - x < wanted) return false;
    w->setGeometry(x, w->y(), wanted, w->height());
  }
  return true;
}

void CAgendaBgDlg::LayoutControls() {
  // Units from the dialog font, made wider while some text cannot fit its box even with
  // the free room beside it, so the layout keeps its proportions and no text runs into
  // its neighbour.
  m_units = DialogUnits::ForFont(font());
  while (!PlaceControls(m_units) && m_units.baseX() < 4 * kTemplateBaseX) {
    m_units = DialogUnits(m_units.baseX() + 1, m_units.baseY());
  }
  setFixedSize(m_units.ToPixelsX(kDialogWidthUnits), m_units.ToPixelsY(kDialogHeightUnits));
  // The preview sits at fixed pixels; the Preview group's frame must pass outside it, so
  // the group moves up and left (keeping its far edges) when a large font would put its
  // frame across the picture.
  auto* previewGroup = static_cast<QGroupBox*>(m_controls[IDC_PREVIEW_GROUP]);
  const QRect box = previewGroup->geometry();
  const int top =
      std::max(std::min(box.top(), kPreviewTop - kFrameGap - GroupFrameTop(previewGroup)), 0);
  const int left = std::max(std::min(box.left(), kPreviewLeft - kFrameGap), 0);
  previewGroup->setGeometry(QRect(QPoint(left, top), box.bottomRight()));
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
  }
  connect(m_loadButton, &QPushButton::clicked, this, &CAgendaBgDlg::OnLoadImage);
  connect(m_aboutButton, &QPushButton::clicked, this, &CAgendaBgDlg::OnAbout);
  connect(m_generateButton, &QPushButton::clicked, this, &CAgendaBgDlg::OnGenerate);
  m_nameEdit->setValidator(new NameValidator(m_t3AgendaBgCheck, m_nameEdit));
  connect(m_nameEdit, &QLineEdit::textChanged, this, [this] {
    UpdateButtons();
    UpdateTooltips();
  });
  connect(m_t3AgendaBgCheck, &QCheckBox::toggled, this, [this] {
    UpdateButtons();
    UpdateTooltips();
  });
  auto* open = new QShortcut(QKeySequence::Open, this);
  connect(open, &QShortcut::activated, this, [this] {
    if (m_loadButton->isEnabled()) OnLoadImage();
  });
  for (const ControlTip& tip : kControlTips) {
    m_controls[tip.id]->setToolTip(tr(tip.text));
  }
  UpdateTooltips();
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
  // The gamma slider starts with the focus, as it always did, though the preview comes
  // before it in the tab order.
  m_gammaSlider->setFocus(Qt::OtherFocusReason);
  m_progress->setRange(0, kProgressMax);
  m_progress->setValue(0);
  m_progress->setEnabled(false);
  UpdateValueLabels();
  if (m_targetDisplay >= kTargetT3 && m_targetDisplay <= kTargetBoth) {
    m_targetGroup->button(IDC_TARGET_T3 + m_targetDisplay)->setChecked(true);
  }
  UpdateButtons();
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

void CAgendaBgDlg::OnGuidesClicked() { m_preview->update(); }

FitKey CAgendaBgDlg::CurrentFitKey() const {
  const int fitSize = FitSizeFor(m_targetDisplay);
  if (!m_loadedFit.fitted) return FitKey{fitSize, FitPlacement{}};
  const PictureSize cover =
      CoveringSize(m_loadedFit.picture.width, m_loadedFit.picture.height, fitSize);
  return FitKey{fitSize, m_kept.PlacementFor(cover, fitSize)};
}

bool CAgendaBgDlg::NeedsLoad() const {
  return m_loadPending || (m_loadedFit.fitted && CurrentFitKey() != m_sourceFit);
}

void CAgendaBgDlg::OnTargetClicked() {
  if (m_targetT3->isChecked()) {
    m_targetDisplay = kTargetT3;
  } else if (m_targetTE->isChecked()) {
    m_targetDisplay = kTargetTE;
  } else {
    m_targetDisplay = kTargetBoth;
  }
  // The kept part is remembered in the picture's terms (see CurrentFitKey): the new fit
  // shows the same part, and nothing here changes the user's choice. Its offset, when
  // shown, is the new fit's.
  if (m_keptPartShown && m_loadedFit.fitted) ShowKeptPart();
  // A picture fitted for the other fit size is fitted again from its file at once.
  if (NeedsLoad() || m_appliedSettings.mask) {
    StartPreparation();
  } else if (m_guidesCheck->isChecked()) {
    m_preview->update();
  }
}

void CAgendaBgDlg::OnAbout() {
  CAboutDlg about(this);
  about.exec();
}

void CAgendaBgDlg::OnLoadImage() {
  const QString path =
      m_platform->GetOpenFileName(this, QString::fromLatin1(kOpenFilter), m_pictureFolder);
  if (path.isEmpty()) return;
  LoadPicture(path);
}

void CAgendaBgDlg::LoadPicture(const QString& path) {
  // What the load replaces comes back if it fails (a load not started yet already saved it).
  if (!m_loadPending) {
    m_beforeLoad.picturePath = m_picturePath;
    m_beforeLoad.gamma = m_gammaSlider->sliderPosition();
    m_beforeLoad.brightness = m_brightnessSlider->sliderPosition();
    m_beforeLoad.contrast = m_contrastSlider->sliderPosition();
    m_beforeLoad.kept = m_kept;
    m_beforeLoad.applied = m_appliedSettings;
  }
  m_picturePath = path;
  ResetSliders();
  // No slider position gives -1, so the first preparation of the picture always runs.
  m_appliedSettings.gamma = -1.0f;
  m_kept = KeptPart{};
  m_loadPending = true;
  // Loading happens in the job; a job still running picks this up when it ends.
  StartPreparation();
}

void CAgendaBgDlg::MovePicture(int dx, int dy) {
  if (!CanMovePicture() || CurrentFitKey().fitSize != m_sourceFit.fitSize) return;
  const FitPlacement before = CurrentFitKey().placement;
  m_kept.Move(m_loadedFit.cover, m_sourceFit.fitSize, dx, dy);
  const FitPlacement after = CurrentFitKey().placement;
  ShowKeptPart();
  if (after != before) m_preview->update();
}

void CAgendaBgDlg::ShowKeptPart() {
  const FitPlacement kept = CurrentFitKey().placement;
  ShowStatus(tr("Kept part at %1,%2").arg(kept.x.offset).arg(kept.y.offset),
             tr("The kept part starts %1 columns and %2 rows into the picture as fitted "
                "(pictavo-cli generate --offset %1,%2)")
                 .arg(kept.x.offset)
                 .arg(kept.y.offset));
  m_keptPartShown = true;
}

bool CAgendaBgDlg::CanMovePicture() const {
  // The fit keeps fit-size columns and rows the handheld shows (320 for the TE), so a
  // covering side longer than that has a part to choose.
  return m_loadedFit.fitted && (m_loadedFit.cover.width > m_sourceFit.fitSize ||
                                m_loadedFit.cover.height > m_sourceFit.fitSize);
}

void CAgendaBgDlg::OnPreviewMouse(QMouseEvent* event) {
  const bool movable = CanMovePicture();
  m_preview->setCursor(movable ? (m_dragging ? Qt::ClosedHandCursor : Qt::OpenHandCursor)
                               : Qt::ArrowCursor);
  switch (event->type()) {
    case QEvent::MouseButtonPress:
      if (event->button() != Qt::LeftButton || !movable) return;
      m_dragging = true;
      m_dragStart = event->position().toPoint();
      m_dragBase = m_kept;
      m_preview->setCursor(Qt::ClosedHandCursor);
      return;
    case QEvent::MouseMove: {
      if (!m_dragging) return;
      const QPoint moved = event->position().toPoint() - m_dragStart;
      m_kept = m_dragBase;
      MovePicture(moved.x(), moved.y());
      return;
    }
    case QEvent::MouseButtonRelease:
      if (event->button() != Qt::LeftButton || !m_dragging) return;
      m_dragging = false;
      m_preview->setCursor(Qt::OpenHandCursor);
      StartPreparation();
      return;
    default:
      return;
  }
}

bool CAgendaBgDlg::OnPreviewKey(QKeyEvent* event) {
  const int step = event->modifiers().testFlag(Qt::ShiftModifier) ? kArrowStepLarge : kArrowStep;
  switch (event->key()) {
    case Qt::Key_Left:
      MovePicture(-step, 0);
      break;
    case Qt::Key_Right:
      MovePicture(step, 0);
      break;
    case Qt::Key_Up:
      MovePicture(0, -step);
      break;
    case Qt::Key_Down:
      MovePicture(0, step);
      break;
    default:
      return false;
  }
  // Like a slider: the picture is fitted again once the keys pause.
  if (m_sliderTimer.isActive() || CurrentFitKey() != m_sourceFit) m_sliderTimer.start();
  return true;
}

void CAgendaBgDlg::SetPreparedImage(Image image) {
  m_preparedImage = std::move(image);
  m_previewCacheValid = false;
  m_previewCache = QImage();
}

bool CAgendaBgDlg::CanGenerate() const {
  // A Name that does not fit (typed before T3AgendaBG was ticked) is refused up front.
  return m_preparedImage.IsValid() && !m_picturePath.isEmpty() &&
         CheckName(CurrentScheme(), m_nameEdit->text().toStdString()).ok();
}

NamingScheme CAgendaBgDlg::CurrentScheme() const {
  return m_t3AgendaBgCheck->isChecked() ? NamingScheme::kT3AgendaBg : NamingScheme::kDatebook;
}

void CAgendaBgDlg::OnCopyCommandLine() {
  if (!CanGenerate()) return;
  // What Generate would write now: the sliders as they stand, the kept part as chosen.
  AdjustmentSettings settings;
  ReadAdjustments(settings);
  const FitPlacement placement = CurrentFitKey().placement;
  std::string command;
  try {
    GenerateRequest request = MakeGenerateRequest();
    request.workFolder.clear();
    command = GenerateCommandLine(request, settings, placement.x.offset, placement.y.offset);
  } catch (const std::bad_alloc&) {
    return;
  }
  QGuiApplication::clipboard()->setText(QString::fromStdString(command));
  ShowStatus(tr("Command line copied"), QString::fromStdString(command));
}

void CAgendaBgDlg::UpdateButtons() {
  const bool idle = !m_busy;
  SetButtonEnabled(m_loadButton, idle);
  SetButtonEnabled(m_generateButton, idle && CanGenerate());
  if (m_copyCommand != nullptr) m_copyCommand->setEnabled(CanGenerate());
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
      CanMovePicture()
          ? tr("Drag the picture, or use the arrow keys, to choose the part that is kept")
          : QString());
}

void CAgendaBgDlg::ShowStatus(const QString& text, const QString& full) {
  // Long paths are shortened in the middle, line by line, so nothing runs off the window;
  // the whole text stays in the tooltip.
  const QFontMetrics metrics(m_statusText->font());
  QStringList lines = text.split('\n');
  for (QString& line : lines) {
    line = metrics.elidedText(line, Qt::ElideMiddle, m_statusText->width());
  }
  m_statusText->setText(lines.join('\n'));
  m_keptPartShown = false;
  m_statusText->setToolTip(full.isEmpty() ? text : full);
}

bool CAgendaBgDlg::StartPreparation() {
  if (m_job.IsSet()) {
    if (m_job.IsRunning()) return false;
    m_job.Join();
  }
  if (m_picturePath.isEmpty() || (!m_sourceImage.IsValid() && !m_loadPending)) return false;
  AdjustmentSettings settings;
  ReadAdjustments(settings);
  if (!NeedsLoad() && SameSettings(settings, m_appliedSettings)) return false;
  return StartJob(settings, false);
}

GenerateRequest CAgendaBgDlg::MakeGenerateRequest() const {
  GenerateRequest request;
  request.picturePath = QFile::encodeName(m_picturePath).toStdString();
  request.name = m_nameEdit->text().toStdString();
  request.scheme = CurrentScheme();
  request.workFolder = m_jobs.workFolder();
  return request;
}

bool CAgendaBgDlg::StartJob(const AdjustmentSettings& settings, bool withGeneration) {
  std::shared_ptr<JobWork> work;
  try {
    work = std::make_shared<JobWork>();
    work->newPicture = m_loadPending;
    work->load = NeedsLoad();
    work->prepare =
        work->load || !SameSettings(settings, m_appliedSettings) || m_sliderTimer.isActive();
    work->settings = settings;
    if (work->load) {
      work->path = QFile::encodeName(m_picturePath).toStdString();
      work->targetDisplay = settings.targetDisplay;
      work->fitKey = CurrentFitKey();
    }
    if (withGeneration) {
      work->generate = true;
      work->request = MakeGenerateRequest();
    }
    // A job that prepares takes a copy of the prepared picture, which the preview keeps
    // painting; one that only generates reads a copy of it.
    work->prepared = m_preparedImage;
  } catch (const std::bad_alloc&) {
    return false;
  }
  if (work->prepare) {
    m_appliedSettings = settings;
    m_sliderTimer.stop();
  }
  // The job takes the source when it prepares without loading (nobody else uses it while
  // a job runs: Load Image is disabled).
  if (work->prepare && !work->load) {
    work->source = std::move(m_sourceImage);
    m_sourceImage.Clear();
  }

  const JobFunctions jobs = m_jobs;
  const bool started = m_job.Start([this, work, jobs] {
    if (work->prepare) {
      auto ready = std::unique_ptr<PreviewReadyEvent>(new (std::nothrow) PreviewReadyEvent);
      Status loaded = Status::Ok();
      FitInfo fit;
      if (work->load) {
        loaded = jobs.load(work->path, work->targetDisplay, work->fitKey.placement, work->source,
                           m_cancel, &fit);
      }
      Image overview;
      const bool canMove = fit.fitted && (fit.cover.width > FitSizeFor(work->targetDisplay) ||
                                          fit.cover.height > FitSizeFor(work->targetDisplay));
      if (work->newPicture && loaded.ok() && canMove && !m_cancel) {
        // Only for the look of a move: without it, what is pulled in shows on release.
        if (!jobs.overview(work->path, overview)) overview.Clear();
      }
      Status preparedStatus = Status::Ok();
      if (loaded.ok()) {
        preparedStatus = jobs.prepare(work->source, work->prepared, work->settings, m_cancel);
      }
      Image forGeneration;
      bool generate = work->generate && loaded.ok() && !m_cancel;
      if (generate) {
        try {
          forGeneration = work->prepared;
        } catch (const std::bad_alloc&) {
          generate = false;
        }
      }
      if (ready) {
        ready->loaded = work->load;
        ready->newPicture = work->newPicture;
        ready->loadStatus = loaded;
        ready->prepareStatus = preparedStatus;
        ready->fitKey = work->fitKey;
        ready->fit = fit;
        ready->generationFollows = work->generate;
        ready->source = std::move(work->source);
        ready->prepared = std::move(work->prepared);
        ready->overview = std::move(overview);
        ready->complete.store(true, std::memory_order_release);
        PostToWindow(this, ready.release());
      }
      if (!work->generate) return;
      if (!generate) {
        // Nothing is generated; as a cancelled job it adds no message to whatever the
        // preparation's own outcome shows.
        GenerateResult nothing;
        nothing.status = Status::Fail(StatusKind::kCancelled, "cancelled");
        PostToWindow(this, new (std::nothrow) GenerateDoneEvent(std::move(nothing)));
        return;
      }
      // The preparation counts as two steps of the bar, the tiles as the other eight.
      for (int i = 0; i < 2; ++i) PostToWindow(this, new (std::nothrow) QEvent(WM_GENERATE_STEP));
      work->prepared = std::move(forGeneration);
    }
    GenerateResult result = jobs.generate(work->prepared, work->request, m_cancel, [this] {
      PostToWindow(this, new (std::nothrow) QEvent(WM_GENERATE_STEP));
    });
    PostToWindow(this, new (std::nothrow) GenerateDoneEvent(std::move(result)));
  });
  if (!started) {
    if (work->prepare && !work->load) m_sourceImage = std::move(work->source);
    return false;
  }
  m_busy = true;
  UpdateButtons();
  if (work->load) {
    m_loadPending = false;
    if (work->newPicture) ShowStatus(tr("Loading %1...").arg(QFileInfo(m_picturePath).fileName()));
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
  auto* ready = static_cast<PreviewReadyEvent*>(event);
  (void)ready->complete.load(std::memory_order_acquire);  // always set: see the event
  // The job posted this as its last act, unless it goes on to generate: its thread is
  // ending, so it is treated as ended (and joining makes all it wrote visible here).
  if (!ready->generationFollows) m_job.Join();
  if (ready->loaded) {
    m_preview->unsetCursor();
    if (ready->newPicture) ShowStatus(QString());
    if (!ready->loadStatus.ok()) {
      // Nothing that was loaded changes: the picture, its fit and the preview stayed with
      // the window (the job loaded into its own), and the rest is put back.
      if (ready->newPicture) {
        m_picturePath = m_beforeLoad.picturePath;
        m_gammaSlider->setValue(m_beforeLoad.gamma);
        m_brightnessSlider->setValue(m_beforeLoad.brightness);
        m_contrastSlider->setValue(m_beforeLoad.contrast);
        UpdateValueLabels();
        m_kept = m_beforeLoad.kept;
        m_appliedSettings = m_beforeLoad.applied;
      }
      m_preview->update();
      if (!ready->generationFollows) {
        m_busy = false;
        UpdateButtons();
      }
      UpdateTooltips();
      emit PreviewReady();
      if (!m_cancel) {
        m_platform->MessageBox(this, tr(kLoadFailedText),
                               QString::fromStdString(ready->loadStatus.reason()));
      }
      return;
    }
    m_loadedFit = ready->fit;
    m_sourceFit = ready->fitKey;
    if (ready->newPicture) {
      m_overview =
          ready->overview.IsValid()
              ? RenderForScreen(ready->overview, ready->overview.width(), ready->overview.height())
              : QImage();
    }
    const QFileInfo file(m_picturePath);
    if (ready->newPicture && ready->fit.partlyReadable()) {
      // One short line each, so the narrow status line cuts none of them.
      ShowStatus(tr("%1\nonly partly readable:\n%2")
                     .arg(file.fileName(), QString::fromStdString(ready->fit.damage)),
                 tr("%1: only partly readable (%2); what could be read is shown")
                     .arg(m_picturePath, QString::fromStdString(ready->fit.damage)));
    }
    m_pictureFolder = file.absolutePath();
    setWindowTitle(
        tr("%1 - %2").arg(QString::fromLatin1(kApplicationDisplayName), file.fileName()));
    UpdateTooltips();
  }
  m_sourceImage = std::move(ready->source);
  SetPreparedImage(std::move(ready->prepared));
  m_preview->update();
  if (ready->generationFollows) return;  // the buttons come back when the database is done
  m_busy = false;
  UpdateButtons();
  emit PreviewReady();
  const Status& prepared = ready->prepareStatus;
  if (!prepared.ok() && prepared.kind() != StatusKind::kCancelled && !m_cancel) {
    m_platform->MessageBox(this, tr(kPrepareFailedText), QString::fromStdString(prepared.reason()));
  }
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
  if (!CanGenerate()) return;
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
  AdjustmentSettings settings;
  ReadAdjustments(settings);
  StartJob(settings, true);
}

void CAgendaBgDlg::OnGenerateStep() {
  int next = m_progress->value() + 1;
  if (next > m_progress->maximum()) next = m_progress->minimum();
  m_progress->setValue(next);
}

void CAgendaBgDlg::OnGenerateDone(QEvent* event) {
  m_job.Join();
  const GenerateResult result = std::move(static_cast<GenerateDoneEvent*>(event)->result);
  m_busy = false;
  UpdateButtons();
  m_progress->setEnabled(false);
  m_progress->setValue(0);
  emit GenerationDone();
  if (result.cancelled() || m_cancel) return;
  if (result.status.ok()) {
    const QString path = QString::fromStdString(result.outputPath);
    const QFileInfo written(path);
    m_lastWritten = WrittenFile{written.absoluteFilePath(), written.lastModified(), written.size()};
    ShowStatus(tr("Database written:\n%1\nin %2")
                   .arg(QFileInfo(path).fileName(), QFileInfo(path).absolutePath()),
               path);
  } else {
    m_platform->MessageBox(this,
                           tr("Failed to generate the database for %1:\n%2")
                               .arg(m_picturePath, QString::fromStdString(result.status.reason())));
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

void CAgendaBgDlg::OnPaint(QPainter& painter) {
  if (m_preparedImage.IsValid()) {
    if (!m_previewCacheValid) {
      m_previewCache = RenderForScreen(m_preparedImage, kPreviewSize, kPreviewSize);
      m_previewCacheValid = true;
    }
    if (!m_previewCache.isNull()) {
      // While the user moves the kept part, the picture follows at once; the new fit
      // replaces it when it is ready.
      QPoint shift;
      if (m_loadedFit.fitted && CurrentFitKey().fitSize == m_sourceFit.fitSize) {
        const FitPlacement now = CurrentFitKey().placement;
        shift = QPoint(OffsetOf(m_sourceFit.placement.x) - OffsetOf(now.x),
                       OffsetOf(m_sourceFit.placement.y) - OffsetOf(now.y));
      }
      painter.save();
      painter.setClipRect(kPreviewLeft, kPreviewTop, kPreviewSize, kPreviewSize);
      if (shift != QPoint() && !m_overview.isNull()) {
        // The part being pulled in, from the reduced whole, with the fit's white beyond it.
        const FitPlacement now = CurrentFitKey().placement;
        painter.fillRect(kPreviewLeft, kPreviewTop, kPreviewSize, kPreviewSize, Qt::white);
        painter.drawImage(QRect(kPreviewLeft - OffsetOf(now.x), kPreviewTop - OffsetOf(now.y),
                                m_loadedFit.cover.width, m_loadedFit.cover.height),
                          m_overview);
      }
      painter.drawImage(kPreviewLeft + shift.x(), kPreviewTop + shift.y(), m_previewCache);
      painter.restore();
    }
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
