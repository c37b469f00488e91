#pragma once
// The FileVersion text of the running executable's version resource (Windows).

#include <string>

// Empty when the executable has no version resource or it lacks the translation or the text.
std::string ReadOwnFileVersion();
