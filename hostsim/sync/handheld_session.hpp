// The stand-in Sync Manager's handheld: one database, held in memory, served through the
// calls the conduit makes (conduit/host/host_api.h). Reads and deletes act on the
// database's records; the caller writes the database back when the session is over.
//
// The stand-in's own error codes lie apart from the conduit's codes (0x1007 to 0x107B) so
// that a test can tell which side a result came from:
//   0x2001  no database of that name on the handheld
//   0x2002  the handle is not that of the open database (or nothing is open)
//   0x2003  the database is open already
//   0x2004  record index past the end of the database
//   0x2005  the record (or the application information block) is larger than the
//           caller's buffer; nothing is written into the buffer
//   0x2006  no record with that unique identifier
//   0x2007  the database has no application information block
//   0x2008  a null pointer where an address is needed
//   0x2009  the host program has served no handheld (SYNC20.dll only)
// A test can also make the K-th call of an operation fail with a code of its choosing;
// the failing call changes nothing.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host_api.h"
#include "palm_database.hpp"

namespace oz::hostsim {

namespace sync_error {
constexpr int32_t kNoSuchDatabase = 0x2001;
constexpr int32_t kBadHandle = 0x2002;
constexpr int32_t kAlreadyOpen = 0x2003;
constexpr int32_t kIndexPastEnd = 0x2004;
constexpr int32_t kBufferTooSmall = 0x2005;
constexpr int32_t kNoSuchRecord = 0x2006;
constexpr int32_t kNoAppInfo = 0x2007;
constexpr int32_t kNullArgument = 0x2008;
constexpr int32_t kNoHandheld = 0x2009;
}  // namespace sync_error

enum class Operation { Open, Count, AppInfo, Read, Delete, End, Close };
constexpr std::size_t kOperationCount = 7;

// "open", "count", "appinfo", "read", "delete", "end", "close".
std::optional<Operation> operationNamed(const std::string& name);
const char* operationName(Operation operation);

class HandheldSession {
 public:
  explicit HandheldSession(palmdb::Database database) : database_(std::move(database)) {}

  // The `callNumber`-th call (from 1) of `operation` returns `code` and does nothing else.
  void failCall(Operation operation, unsigned callNumber, int32_t code);

  int32_t openDatabase(const char* name, int32_t reserved, uint8_t* handle, uint8_t mode);
  int32_t recordCount(uint8_t handle, uint16_t* count);
  int32_t readAppInfo(uint8_t handle, ozhost::AppInfoDescriptor* descriptor);
  int32_t readRecordByIndex(ozhost::RecordDescriptor* descriptor);
  int32_t deleteRecord(ozhost::RecordDescriptor* descriptor, int32_t reserved);
  int32_t finishDatabase(uint8_t handle);
  int32_t closeDatabase(uint8_t handle);

  const palmdb::Database& database() const { return database_; }
  bool changed() const { return changed_; }
  // One line per call, in order ("open", "read 4", "delete 12345", "end", "close", and
  // "fail read 2 0x2004" for an injected failure), for tests that look at what the
  // conduit asked for.
  const std::vector<std::string>& calls() const { return calls_; }

 private:
  struct Fault {
    Operation operation;
    unsigned callNumber;
    int32_t code;
  };
  // Counts the call; returns the injected code when this call is to fail.
  std::optional<int32_t> injected(Operation operation, const std::string& call);
  bool isOpenHandle(uint8_t handle) const { return open_ && handle == kHandle; }

  static constexpr uint8_t kHandle = 1;
  palmdb::Database database_;
  bool open_ = false;
  bool changed_ = false;
  std::array<unsigned, kOperationCount> callCounts_{};
  std::vector<Fault> faults_;
  std::vector<std::string> calls_;
};

}  // namespace oz::hostsim
