// The main window's template: its ids, its controls in template order (which is also
// their order on screen), their texts and their rectangles in dialog units, the tab order
// and what each control's tooltip says. Nothing here makes a widget.
#pragma once

#include <span>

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

// The whole dialog, in dialog units, and the size of its font.
constexpr int kDialogWidthUnits = 432;
constexpr int kDialogHeightUnits = 420;
constexpr double kDialogFontPoints = 8.0;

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

// Statics, value labels, check boxes and radio buttons: their text decides their width.
bool IsTextControl(ControlKind kind);

// The window's controls in template order.
std::span<const ControlTemplate> MainDialogControls();

// The tab order after the preview (which comes first).
std::span<const int> MainDialogTabOrder();

// What each control is for, shown when the pointer rests on it.
struct ControlTip {
  int id;
  const char* text;
};
std::span<const ControlTip> MainDialogTips();
inline const char* const kNameTip = "Name of the background; it becomes part of the file name";

}  // namespace pictavo::app
