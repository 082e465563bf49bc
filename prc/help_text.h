// What the window and the page tell the user about the program: one text for both, so the
// two never explain it differently.
#pragma once

#include <span>
#include <string>

#include "prc/generate.h"

namespace pictavo {

// One part of the help: a short title and a paragraph of plain text.
struct HelpSection {
  const char* id;  // a stable key the front ends place a section by ("start", "target", ...)
  const char* title;
  const char* text;
};

// Every section, in reading order: what to do first, then the controls.
std::span<const HelpSection> HelpSections();

// The sections as one plain text, each title on its own line above its paragraph.
std::string HelpText();

// After a database was written: how it reaches the handheld and what it does there, for
// the scheme it was written for. `fileName` is the database's file name ("F3T3Agenda
// Beach.pdb"); `name` the Name typed. The front end says first where the file went.
std::string AfterGenerateText(NamingScheme scheme, const std::string& fileName,
                              const std::string& name);

}  // namespace pictavo
