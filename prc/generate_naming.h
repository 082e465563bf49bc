// How the generation job names what it writes; exposed for the window and the tests.
#pragma once

#include <optional>
#include <string>

#include "base/status.h"
#include "prc/generate.h"

namespace pictavo {

// "F3T3Agenda<Name>" or "DatebookAgendaBG-<Name>": the output file without ".pdb".
std::string FileBaseFor(NamingScheme scheme, const std::string& name);
// The database name before its 31-byte cut, in Windows-1252.
std::string DatabaseNameFor(NamingScheme scheme, const std::string& name);
const char* CreatorFor(NamingScheme scheme);
// request.outputFolder, else the picture's folder (up to and including its last '/'),
// else the empty text: the current folder.
std::string OutputFolderFor(const GenerateRequest& request);
// The database the job writes: that folder and the file base with ".pdb".
std::string OutputPathFor(const GenerateRequest& request);
// What every scheme refuses (kInvalidArgument, with a reason): an empty Name, one that is
// not UTF-8, holds a control character or a path separator, is only spaces, "." or "..".
Status CheckName(const std::string& name);

// How many characters of a Name fit the scheme's 31-byte database name whole: 21 for
// T3AgendaBG ("F3T3Agenda" takes 10). The Datebook scheme's database name holds no Name, so
// it sets no limit (nullopt). A character is one Unicode character of the UTF-8 Name; each
// becomes one byte of Windows-1252 (those it lacks become '?').
std::optional<int> MaxNameLength(NamingScheme scheme);
// The Name's length in those characters.
int NameLength(const std::string& name);
// CheckName; with T3AgendaBG a character that Windows-1252 lacks is refused, naming it
// (the database name would hold '?' instead); and a Name longer than MaxNameLength is
// refused with the number that fit: "the Name is too long: at most 21 characters fit the
// database name". The one rule of every front end.
// GenerateDatabase makes this check before it writes anything.
Status CheckName(NamingScheme scheme, const std::string& name);

}  // namespace pictavo
