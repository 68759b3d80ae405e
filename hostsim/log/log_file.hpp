// The stand-in host's log: every call of the log library (HSLOG20.dll) and every log line
// of the Sync Manager (SYNC20.dll ordinal 42) appends one line to the file the host
// program names: "entry KIND TEXT" and "line TEXT", a line feed inside TEXT written as
// the two characters \n so that one call stays one line.
#pragma once

#include <string>

namespace oz::hostsim {

std::string escapedLogText(const std::string& text);

// Appends `line` and a line feed; nothing happens when `path` is empty (no log asked for).
void appendLogLine(const std::string& path, const std::string& line);

}  // namespace oz::hostsim
