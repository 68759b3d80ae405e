/*
 * Answers the conduit's sync calls from one database in memory. A call is normally counted and
 * noted by `injected` first, which may return a planted code; only then come the checks of
 * arguments and handle, and last the work itself. Opening hands out a fixed handle, which the
 * other calls accept until the database is closed. Deletes change the records at once and set
 * `changed_`.
 */
#include "handheld_session.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace oz::hostsim {

namespace {
// Must stay in the order of `Operation`, because names and values are converted by index in both
// directions.
const char* const kOperationNames[kOperationCount] = {"open", "count", "appinfo", "read", "delete", "end", "close"};

// A negative code prints as its 32-bit pattern: -1 becomes 0xFFFFFFFF, which still fits the
// buffer.
std::string hex(int32_t code) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", unsigned(code));
  return text;
}
}  // namespace

std::optional<Operation> operationNamed(const std::string& name) {
  for (std::size_t i = 0; i < kOperationCount; ++i)
    if (name == kOperationNames[i]) return Operation(i);
  return std::nullopt;
}

const char* operationName(Operation operation) { return kOperationNames[std::size_t(operation)]; }

void HandheldSession::failCall(Operation operation, unsigned callNumber, int32_t code) {
  faults_.push_back({operation, callNumber, code});
}

// Numbers run separately for each operation, from 1, and failed calls count too. If two faults
// name the same call, the one added first wins. The number inside a "read" line is the record
// index, not the call number.
std::optional<int32_t> HandheldSession::injected(Operation operation, const std::string& call) {
  const unsigned number = ++callCounts_[std::size_t(operation)];
  for (const Fault& fault : faults_) {
    if (fault.operation == operation && fault.callNumber == number) {
      calls_.push_back("fail " + call + " " + hex(fault.code));
      return fault.code;
    }
  }
  calls_.push_back(call);
  return std::nullopt;
}

int32_t HandheldSession::openDatabase(const char* name, int32_t, uint8_t* handle, uint8_t) {
  if (auto code = injected(Operation::Open, "open")) return *code;
  if (name == nullptr || handle == nullptr) return sync_error::kNullArgument;
  if (database_.name != name) return sync_error::kNoSuchDatabase;
  if (open_) return sync_error::kAlreadyOpen;
  open_ = true;
  *handle = kHandle;
  return 0;
}

int32_t HandheldSession::recordCount(uint8_t handle, uint16_t* count) {
  if (auto code = injected(Operation::Count, "count")) return *code;
  if (count == nullptr) return sync_error::kNullArgument;
  if (!isOpenHandle(handle)) return sync_error::kBadHandle;
  *count = uint16_t(database_.records.size());
  return 0;
}

int32_t HandheldSession::readAppInfo(uint8_t handle, ozhost::AppInfoDescriptor* descriptor) {
  if (auto code = injected(Operation::AppInfo, "appinfo")) return *code;
  if (descriptor == nullptr || descriptor->buffer == nullptr) return sync_error::kNullArgument;
  if (!isOpenHandle(handle)) return sync_error::kBadHandle;
  if (database_.appInfo.empty()) return sync_error::kNoAppInfo;
  if (database_.appInfo.size() > descriptor->bufferSize) return sync_error::kBufferTooSmall;
  std::memcpy(descriptor->buffer, database_.appInfo.data(), database_.appInfo.size());
  descriptor->blockSize = uint16_t(database_.appInfo.size());
  return 0;
}

int32_t HandheldSession::readRecordByIndex(ozhost::RecordDescriptor* descriptor) {
  // Without a descriptor there is no index to note. Such a call is listed but not counted, so it
  // does not shift the numbering that planted faults rely on.
  if (descriptor == nullptr) {
    calls_.push_back("read");
    return sync_error::kNullArgument;
  }
  if (auto code = injected(Operation::Read, "read " + std::to_string(descriptor->index))) return *code;
  if (descriptor->buffer == nullptr) return sync_error::kNullArgument;
  if (!isOpenHandle(descriptor->handle)) return sync_error::kBadHandle;
  if (descriptor->index >= database_.records.size()) return sync_error::kIndexPastEnd;
  const palmdb::Record& record = database_.records[descriptor->index];
  // Checked before anything is written, so the descriptor's result fields keep their values as
  // well.
  if (record.data.size() > descriptor->bufferSize) return sync_error::kBufferTooSmall;
  if (!record.data.empty()) std::memcpy(descriptor->buffer, record.data.data(), record.data.size());
  descriptor->uniqueId = record.uniqueId;
  descriptor->attributes = record.attributes;
  // The category is the low four bits of the attribute byte: 0x43 gives category 3.
  descriptor->category = uint16_t(record.attributes & 0x0F);
  descriptor->recordSize = uint32_t(record.data.size());
  return 0;
}

int32_t HandheldSession::deleteRecord(ozhost::RecordDescriptor* descriptor, int32_t) {
  if (descriptor == nullptr) {
    calls_.push_back("delete");
    return sync_error::kNullArgument;
  }
  if (auto code = injected(Operation::Delete, "delete " + std::to_string(descriptor->uniqueId))) return *code;
  if (!isOpenHandle(descriptor->handle)) return sync_error::kBadHandle;
  auto& records = database_.records;
  const uint32_t id = descriptor->uniqueId;
  auto found = std::find_if(records.begin(), records.end(), [id](const palmdb::Record& r) { return r.uniqueId == id; });
  if (found == records.end()) return sync_error::kNoSuchRecord;
  // Later records move down one index: after record 2 is deleted, the former record 3 is read at
  // index 2.
  records.erase(found);
  changed_ = true;
  return 0;
}

// Only checks the handle; the database stays open until closeDatabase.
int32_t HandheldSession::finishDatabase(uint8_t handle) {
  if (auto code = injected(Operation::End, "end")) return *code;
  return isOpenHandle(handle) ? 0 : sync_error::kBadHandle;
}

int32_t HandheldSession::closeDatabase(uint8_t handle) {
  if (auto code = injected(Operation::Close, "close")) return *code;
  if (!isOpenHandle(handle)) return sync_error::kBadHandle;
  // The call counts, the planted faults and `changed_` outlive the close, so a second opening
  // carries on with them.
  open_ = false;
  return 0;
}

}  // namespace oz::hostsim
