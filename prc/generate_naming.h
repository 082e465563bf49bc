// How the generation job names what it writes; exposed for the window and the tests.
#pragma once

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
// An empty Name, or one holding a path separator, is refused.
Status CheckName(const std::string& name);

}  // namespace pictavo
