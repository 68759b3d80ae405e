// cmtool: the stand-in Conduit Manager's registrations from the command line, for tests
// and for setting up a stand-in HotSync folder by hand.
//   cmtool register CREATOR FILE NAME FOLDER
//   cmtool show CREATOR      prints "file F", "name N" and "folder D", one a line
//   cmtool remove CREATOR
// Exit status 0 on success, 1 when the Conduit Manager refused (its code is printed),
// 2 on a usage error.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "condmgr.h"
#include "oz/shared_library.hpp"

namespace {

using ReadCall = int32_t(CONDMGR_CALL*)(const char*, char*, int32_t*);
using RegisterCall = int32_t(CONDMGR_CALL*)(const char*, const char*, const char*, const char*);
using RemoveCall = int32_t(CONDMGR_CALL*)(const char*);

struct ConduitManager {
  ReadCall getCreatorName;
  ReadCall getConduitName;
  ReadCall getConduitFolder;
  RegisterCall registerConduit;
  RemoveCall removeConduit;
};

// The library beside this program, loaded into `library`.
bool loadConduitManager(std::unique_ptr<oz::platform::SharedLibrary>& library, ConduitManager* calls) {
  char program[MAX_PATH];
  DWORD length = GetModuleFileNameA(nullptr, program, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return false;
  std::string path(program, length);
  path.erase(path.find_last_of('\\') + 1);
  std::string error;
  library = oz::platform::SharedLibrary::load(path + "condmgr.dll", error);
  if (!library) return false;
  *calls = {library->function<ReadCall>("CmGetCreatorName"), library->function<ReadCall>("CmGetConduitName"),
            library->function<ReadCall>("CmGetConduitFolder"), library->function<RegisterCall>("CmRegisterConduit"),
            library->function<RemoveCall>("CmRemoveConduitByCreatorID")};
  return calls->getCreatorName && calls->getConduitName && calls->getConduitFolder && calls->registerConduit &&
         calls->removeConduit;
}

constexpr int kTextSize = 1024;

int usage() {
  std::fprintf(stderr,
               "usage: cmtool register CREATOR FILE NAME FOLDER | cmtool show CREATOR | cmtool remove CREATOR\n");
  return 2;
}

int refused(int32_t code) {
  std::printf("error %ld\n", static_cast<long>(code));
  return 1;
}

int show(const ConduitManager& calls, const char* creator) {
  struct Field {
    const char* label;
    ReadCall read;
  };
  const Field fields[] = {
      {"file", calls.getCreatorName}, {"name", calls.getConduitName}, {"folder", calls.getConduitFolder}};
  for (const Field& field : fields) {
    char text[kTextSize];
    int32_t size = kTextSize;
    int32_t code = field.read(creator, text, &size);
    if (code != CM_OK) return refused(code);
    std::printf("%s %s\n", field.label, text);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::unique_ptr<oz::platform::SharedLibrary> library;
  ConduitManager calls{};
  if (!loadConduitManager(library, &calls)) {
    std::fprintf(stderr, "cmtool: cannot load condmgr.dll beside this program\n");
    return 1;
  }
  if (argc == 6 && std::strcmp(argv[1], "register") == 0) {
    int32_t code = calls.registerConduit(argv[2], argv[3], argv[4], argv[5]);
    return code == CM_OK ? 0 : refused(code);
  }
  if (argc == 3 && std::strcmp(argv[1], "show") == 0) return show(calls, argv[2]);
  if (argc == 3 && std::strcmp(argv[1], "remove") == 0) {
    int32_t code = calls.removeConduit(argv[2]);
    return code == CM_OK ? 0 : refused(code);
  }
  return usage();
}
