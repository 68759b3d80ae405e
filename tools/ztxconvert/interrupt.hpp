// Ctrl-C (SIGINT) as a request to stop: the handler only records it; the conversion looks
// at the request between pictures, so no picture is cut short.
#pragma once

namespace ztxconvert {

void installInterruptHandler();
bool interruptRequested();

}  // namespace ztxconvert
