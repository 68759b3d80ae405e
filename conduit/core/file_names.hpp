// Names from the handheld made safe for the desktop's file system. A picture's name
// record is the camera's text, so it may hold anything: control characters (line feeds
// included), characters that a Windows file name cannot hold, or a device name such as
// CON. The conduit turns such a name into one that the image library can create inside
// the save folder, and looks for an earlier download under exactly the name the library
// will choose.
#pragma once

#include <string>

namespace oz::conduit {

// Control characters and  < > : " / \ | ? *  become '_'; a name that is a device name
// (CON, NUL, COM1, ... with or without an extension) gets a '_' after its stem.
std::string safePictureName(const std::string& name);

// CON, PRN, AUX, NUL, COM1-COM9, LPT1-LPT9, in any case, with or without an extension.
bool isDeviceName(const std::string& name);

}  // namespace oz::conduit
