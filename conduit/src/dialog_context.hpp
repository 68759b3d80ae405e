// What each of the conduit's dialogs needs to open: the conduit's module (its templates and
// pictures), the language texts, the current user and the desktop its settings live on.
#pragma once

#include <windows.h>

#include <string>

#include "conduit_settings.hpp"
#include "host_bindings.hpp"

namespace oz::conduit {

struct DialogContext {
  HINSTANCE resources;
  LanguageStrings& texts;
  const ConduitUser& user;
  Desktop& desktop;

  std::wstring Text(int id) const { return texts.wideText(id); }
};

}  // namespace oz::conduit
