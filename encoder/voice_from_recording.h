#pragma once
// A recording taken into the table: converted with the default settings into a voice (.tlm) of the same
// name beside it, so that the table and its saved lists keep holding .tlm files only.

#include <functional>
#include <optional>
#include <string>

#include "common/operator.h"

// Where voices go whose recording lies in a folder that cannot be written: $XDG_DATA_HOME/zaliv/voices,
// or ~/.local/share/zaliv/voices.
std::string UserVoiceFolder();

// Converts the recording into FOLDER/NAME.tlm, FOLDER being the recording's own folder or, where that
// cannot be written, UserVoiceFolder(). An existing file of that name is kept when it already holds
// exactly this voice, and replaced only when the operator agrees otherwise. Progress goes to op's
// progress bar; keepGoing is asked now and then, and false cancels. Returns the path of the .tlm, or
// nothing when the recording was refused (the message shown through op), the operator declined, or the
// work was cancelled.
std::optional<std::string> VoiceFromRecording(const std::string& recording, Operator& op,
                                              const std::function<bool()>& keepGoing = {});
