/*
 * Holds the main window's layout as three constant tables (controls, tab order and tooltips) and
 * hands each out as a span. The tables are joined by control id alone, so their orders are
 * independent. They live as long as the program, so a caller may keep a span without copying what
 * it points to. Nothing here checks that the tables agree: removing a control means removing its
 * id from the other two as well.
 */
#include "app/main_dialog_template.h"

namespace pictavo::app {
namespace {

// Positions count from the dialog's corner, not from the enclosing group box. With base units of 6
// x 13, the load button at 343, 66 lands on pixel 515, 107: (343 * 6 + 2) / 4 and (66 * 13 + 4) /
// 8. The preview group comes to 489 x 501 pixels, enough for the 480x480 picture and its focus
// frame; the preview itself has no entry.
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
    {IDC_STATUS_TEXT, "IDC_STATUS_TEXT", ControlKind::kStatic, "", 338, 222, 87, 186},
};

// The tab order follows the layout: the left column's groups (the preview comes before
// them), then the right column's, each top to bottom and left to right. Of the target
// buttons only the checked one takes the tab stop; the arrow keys move between them.
constexpr int kTabOrder[] = {
    IDC_GAMMA_SLIDER,    IDC_MASK_CHECK, IDC_GUIDES_CHECK,     IDC_BRIGHTNESS_SLIDER,
    IDC_CONTRAST_SLIDER, IDC_TARGET_T3,  IDC_TARGET_TE,        IDC_TARGET_BOTH,
    IDC_LOAD_BUTTON,     IDC_NAME_EDIT,  IDC_T3AGENDABG_CHECK, IDC_GENERATE_BUTTON,
    IDC_ABOUT_BUTTON,
};

// Keyed by id, not by position. Labels and group boxes have no entry, so a lookup must allow for
// no match, while the progress bar has one although it is no tab stop.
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

}  // namespace

// Push buttons and group boxes carry a text too but give false. The status text, an empty kStatic,
// gives true although its 87-unit rectangle is not sized to its text. A new kind gives false until
// it is listed here.
bool IsTextControl(ControlKind kind) {
  return kind == ControlKind::kStatic || kind == ControlKind::kCheckBox ||
         kind == ControlKind::kRadio || kind == ControlKind::kValueLabel;
}

std::span<const ControlTemplate> MainDialogControls() { return kMainDialogControls; }
// These are ids, not indexes into the controls. The preview is not among them, so whoever applies
// the order has to put it first.
std::span<const int> MainDialogTabOrder() { return kTabOrder; }
std::span<const ControlTip> MainDialogTips() { return kControlTips; }

}  // namespace pictavo::app
