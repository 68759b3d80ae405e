// The conduit's Sync Manager interface over the stand-in's handheld held in memory, for
// everything that runs the conduit's core without the host: the tests, the fuzz targets,
// the benchmarks and ztxconvert reading a picture database file.
#pragma once

#include "desktop.hpp"
#include "handheld_session.hpp"

namespace oz::hostsim {

class HandheldSyncManager : public conduit::SyncManager {
 public:
  explicit HandheldSyncManager(HandheldSession& session) : session_(session) {}
  int32_t openDatabase(const char* name, uint8_t* handle) override {
    return session_.openDatabase(name, 0, handle, ozhost::kOpenReadWriteExclusive);
  }
  int32_t recordCount(uint8_t handle, uint16_t* count) override { return session_.recordCount(handle, count); }
  int32_t readAppInfo(uint8_t handle, ozhost::AppInfoDescriptor& descriptor) override {
    return session_.readAppInfo(handle, &descriptor);
  }
  int32_t readRecordByIndex(ozhost::RecordDescriptor& descriptor) override {
    return session_.readRecordByIndex(&descriptor);
  }
  int32_t deleteRecord(ozhost::RecordDescriptor& descriptor) override { return session_.deleteRecord(&descriptor, 0); }
  int32_t finishDatabase(uint8_t handle) override { return session_.finishDatabase(handle); }
  int32_t closeDatabase(uint8_t handle) override { return session_.closeDatabase(handle); }

 private:
  HandheldSession& session_;
};

}  // namespace oz::hostsim
