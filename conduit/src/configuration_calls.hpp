// ConfigureConduit and CfgConduit apart from their exports: the action dialog shown
// modally on the host's thread, the host's record read before and written after it.
#pragma once

#include <windows.h>

#include <cstdint>

#include "conduit_settings.hpp"
#include "host_bindings.hpp"

namespace oz::conduit {

// 0 when the user confirms, -1 when the dialog is cancelled (or there is no record).
int32_t configureConduit(HINSTANCE conduit, LanguageStrings& texts, const ConduitUser& user, void* preferences);
// The argument codes of configuration.hpp without a dialog; else as configureConduit.
// Sets `user` from the record; releases the language library at the end.
int32_t cfgConduit(HINSTANCE conduit, LanguageStrings& texts, ConduitUser& user, int32_t configType, void* record,
                   uint32_t* recordSize);

}  // namespace oz::conduit
