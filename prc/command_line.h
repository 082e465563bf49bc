// The pictavo-cli command line that repeats a generation exactly, for "Copy as
// command line" in the window and on the page.
#pragma once

#include <string>

#include "imaging/prepare/prepare.h"
#include "prc/generate.h"

namespace pictavo {

// The text quoted for a POSIX shell: in single quotes, each ' written as '\''.
std::string ShellQuote(const std::string& text);

// The shortest decimal text that reads back as this very float, plain or with an exponent,
// whichever is shorter (as std::to_chars writes it), whatever the locale: '.' is always the
// decimal point.
std::string ShortestFloatText(float value);

// "pictavo-cli generate ..." giving the same database as GenerateDatabase with `request`
// on the picture prepared with `settings`, its kept part starting at column `offsetX` and
// row `offsetY` of the covering size (FitInfo's offsetX and offsetY). Every setting is
// written out, gamma as the shortest text that reads back as the very same float; paths and
// the Name are quoted (ShellQuote). request.workFolder is not part of it.
std::string GenerateCommandLine(const GenerateRequest& request, const AdjustmentSettings& settings,
                                int offsetX, int offsetY);

}  // namespace pictavo
