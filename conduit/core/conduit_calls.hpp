// What the conduit's entry points do, apart from the binding to the host: the sync run
// with its log entries, and the answers about the conduit's name, version and facts.
// The library's exports (conduit/src/exports.cpp) are a few lines each around these.
#pragma once

#include <cstdint>

#include "conduit_settings.hpp"
#include "desktop.hpp"
#include "image_calls.hpp"

namespace oz::conduit {

constexpr const char* kConduitName = "CamLinkCond";
constexpr const char* kLogText = "ZENTRIX";
constexpr int32_t kConduitVersion = 0x0101;

namespace info_result {
constexpr int32_t kUnknownType = 0x1070;
constexpr int32_t kNoBuffer = 0x1071;
constexpr int32_t kWrongSize = 0x1073;
constexpr int32_t kNoArgument = 0x1074;
constexpr int32_t kBadArgument = 0x1075;
constexpr int32_t kNoSizeAddress = 0x1077;
}  // namespace info_result

struct HostServices {
  SyncManager& sync;
  HotSyncLog& log;
  Desktop& desktop;
  LanguageTexts& texts;
  converter::ImageCalls& library;
};

// OpenConduit: `hostPointer` must be non-null; `syncRequest` is the host's sync request
// record, of which the first 1198 bytes are copied. Sets `user` from the record. The
// language library is released at the end, whatever happened.
int32_t openConduit(const void* hostPointer, const void* syncRequest, ConduitUser& user, HostServices& services);

// GetConduitName: clears the buffer over the low 16 bits of `size` and puts the name in,
// cut to fit with its NUL. A size of 0 writes nothing.
int32_t getConduitName(char* buffer, int32_t size);

// GetConduitInfo: info type 0 the display name (the argument must read 1 and 80), 1 the
// value 0x500, 2 the default action (2); each 32-bit answer needs a size of exactly 4.
int32_t getConduitInfo(int32_t infoType, const void* argument, void* output, uint32_t* size);

}  // namespace oz::conduit
