// The stand-in Sync Manager SYNC20.dll: serves the one handheld database that the host
// program names, from a Palm database file, and writes the file back when the host ends
// the session, so that the file then holds the handheld as the conduit left it.
//
// Besides the Sync Manager's calls (conduit/host/host_api.h) it exports, by name, the few
// calls through which the host program sets it up: the file to serve, the log file, the
// calls that are to fail, and the end of the session.
#include <memory>
#include <string>

#include "handheld_session.hpp"
#include "log_file.hpp"
#include "standin_setup.h"

namespace {

// Module-wide, as the host has one handheld connected at a time.
std::unique_ptr<oz::hostsim::HandheldSession> session;
std::string handheldPath;
std::string logPath;
std::string lastProblem;

using oz::hostsim::sync_error::kNoHandheld;

}  // namespace

extern "C" {

int32_t OZHOST_CALL SyncOpenDatabase(const char* name, int32_t reserved, uint8_t* handle, uint8_t mode) {
  return session ? session->openDatabase(name, reserved, handle, mode) : kNoHandheld;
}
int32_t OZHOST_CALL SyncGetDBRecordCount(uint8_t handle, uint16_t* count) {
  return session ? session->recordCount(handle, count) : kNoHandheld;
}
int32_t OZHOST_CALL SyncReadAppInfo(uint8_t handle, ozhost::AppInfoDescriptor* descriptor) {
  return session ? session->readAppInfo(handle, descriptor) : kNoHandheld;
}
int32_t OZHOST_CALL SyncReadRecordByIndex(ozhost::RecordDescriptor* descriptor) {
  return session ? session->readRecordByIndex(descriptor) : kNoHandheld;
}
int32_t OZHOST_CALL SyncDeleteRecord(ozhost::RecordDescriptor* descriptor, int32_t reserved) {
  return session ? session->deleteRecord(descriptor, reserved) : kNoHandheld;
}
int32_t OZHOST_CALL SyncFinishDatabase(uint8_t handle) {
  return session ? session->finishDatabase(handle) : kNoHandheld;
}
int32_t OZHOST_CALL SyncCloseDatabase(uint8_t handle) { return session ? session->closeDatabase(handle) : kNoHandheld; }
int32_t OZHOST_CALL SyncAddLogLine(const char* text) {
  oz::hostsim::appendLogLine(logPath, "line " + oz::hostsim::escapedLogText(text ? text : ""));
  return 0;
}

int32_t OZHOST_CALL HostSimServeHandheld(const char* path) {
  oz::palmdb::ParseResult read = oz::palmdb::readDatabaseFile(path ? path : "");
  if (!read.database) {
    lastProblem = read.problem;
    return 1;
  }
  session = std::make_unique<oz::hostsim::HandheldSession>(std::move(*read.database));
  handheldPath = path;
  return 0;
}

int32_t OZHOST_CALL HostSimFailCall(const char* operation, uint32_t callNumber, int32_t code) {
  const auto known = oz::hostsim::operationNamed(operation ? operation : "");
  if (!known || !session) return 1;
  session->failCall(*known, callNumber, code);
  return 0;
}

void OZHOST_CALL HostSimSetLogFile(const char* path) { logPath = path ? path : ""; }

int32_t OZHOST_CALL HostSimEndSession() {
  if (!session) return 0;
  if (session->changed()) {
    lastProblem = oz::palmdb::writeDatabaseFile(handheldPath, session->database());
    if (!lastProblem.empty()) return 1;
  }
  session.reset();
  return 0;
}

const char* OZHOST_CALL HostSimHandheldName() { return session ? session->database().name.c_str() : ""; }

const char* OZHOST_CALL HostSimLastProblem() { return lastProblem.c_str(); }
}
