/*
 * Keeps the help as one constant table and serves it in two forms: as a view of the table itself,
 * for a front end that places sections by id, and joined into a single plain text. Both read the
 * same entries in the same order, so an edit to the table reaches both. A separate function builds
 * the message for a finished database, whose second half depends on the naming scheme.
 */
#include "prc/help_text.h"

namespace pictavo {
namespace {

// Array order is the reading order of both forms, and a new entry needs no other change here. The
// texts are string literals, so the pointers in a HelpSection stay valid for the whole run.
constexpr HelpSection kSections[] = {
    {"start", "Load a picture or drop one here",
     "A BMP, JPEG, GIF or PNG picture. Pictavo turns it into an agenda background for a Palm "
     "T3 or TE handheld: one .pdb file, which the handheld's Datebook shows behind its agenda "
     "view. Nothing is sent anywhere; the picture stays on this computer."},
    {"target", "Target Display",
     "T3 / 480x480 fits the picture to the T3's square 480x480 screen. TE / 320x320 fits it "
     "to the TE's 320x320 screen (the rest of the 480x480 square stays white). Both fits it "
     "as for the T3; a TE shows its upper left 320x320. Where the picture is wider or taller "
     "than the square, drag it in the preview, or use the arrow keys there, to choose the "
     "part that is kept."},
    {"adjust", "Image Adjustments",
     "Gamma lightens or darkens the middle tones, Brightness adds to every colour, Contrast "
     "flattens or strengthens the picture. The preview shows exactly the pixels that are "
     "saved, in the handheld's 256 colours."},
    {"mask", "Mask Invisible Areas",
     "Paints white the parts of the screen that the agenda view covers with its own lists, "
     "so you see how much of the picture stays visible."},
    {"guides", "Show Guides",
     "Outlines over the preview the areas the handheld shows in each screen orientation "
     "(portrait, portrait with the input area closed, landscape). They are never saved."},
    {"name", "Name and T3AgendaBG",
     "The Name becomes part of the file name. With T3AgendaBG ticked the file is "
     "F3T3Agenda<Name>.pdb, for the T3AgendaBG background manager on the handheld, which "
     "keeps several backgrounds by their Name. Unticked it is DatebookAgendaBG-<Name>.pdb and "
     "replaces the handheld's own agenda background: there is one at a time, always under "
     "the same database name."},
    {"install", "Getting it onto the handheld",
     "Generate saves the .pdb file. Install it with your desktop sync software's install "
     "tool (Palm Desktop's Install Tool, or drop the file on it), then HotSync the "
     "handheld."},
};

}  // namespace

// Views the static table without copying, so a caller may keep the span.
std::span<const HelpSection> HelpSections() { return kSections; }

std::string HelpText() {
  std::string text;
  for (const HelpSection& section : kSections) {
    // The text is empty only before the first section, so blank lines fall between sections and
    // neither open nor close the result.
    if (!text.empty()) text += "\n\n";
    text += section.title;
    text += '\n';
    text += section.text;
  }
  return text;
}

std::string AfterGenerateText(NamingScheme scheme, const std::string& fileName,
                              const std::string& name) {
  std::string text =
      "To put it on the handheld, install " + fileName +
      " with your desktop sync software's install tool (Palm Desktop's Install Tool), then "
      "HotSync. ";
  // Only this branch uses the name. Any other scheme value gets the Datebook wording, so a scheme
  // added later needs its own case.
  if (scheme == NamingScheme::kT3AgendaBg) {
    text += "It is for the T3AgendaBG background manager on the handheld, which lists it as \"" +
            name + "\" beside the other backgrounds it keeps.";
  } else {
    text +=
        "It replaces the handheld's own agenda background: there is one at a time, always "
        "under the same database name, so the next one you install replaces this one.";
  }
  return text;
}

}  // namespace pictavo
