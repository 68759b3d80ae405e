// The HotSync host's libraries as the conduit calls them: the Sync Manager (SYNC20.dll),
// the log (HSLOG20.dll), the table and common-dialog libraries (TABLE21.dll, PDCMN21.dll).
// Our own description of what the conduit passes and relies on. The import libraries are
// made from the .def files beside this header, which say which calls go by ordinal; the
// stand-in host in hostsim/ builds its libraries from the same files. Every call uses the cdecl convention and returns
// 0 on success or an error code, which the conduit hands on unchanged.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(_WIN32)
#define OZHOST_CALL __cdecl
#else
#define OZHOST_CALL
#endif

namespace ozhost {

// Mode of the conduit's one open: read, write and exclusive together.
constexpr uint8_t kOpenReadWriteExclusive = 0xE0;
constexpr uint16_t kRecordBufferSize = 9600;
constexpr uint16_t kAppInfoBufferSize = 278;

#pragma pack(push, 1)
// Every record read and every delete passes one of these; the fields follow each other
// without gaps, so the layout is the host's on the 32-bit desktop.
struct RecordDescriptor {
  uint8_t handle;      // set by the caller
  uint32_t uniqueId;   // returned by a read; set by the caller for a delete
  uint16_t index;      // set by the caller for a read
  uint8_t attributes;  // returned by a read
  uint16_t category;   // returned by a read
  uint32_t unused;
  uint32_t recordSize;  // returned by a read: the record's size in bytes
  uint16_t bufferSize;  // the receiving buffer's size
  uint8_t* buffer;      // the receiving buffer
  uint32_t reserved;    // 0
};

// The read of the application information block passes this one.
struct AppInfoDescriptor {
  char name[32];        // zero
  uint16_t bufferSize;  // the receiving buffer's size
  uint16_t blockSize;   // returned by the read: bytes placed in the buffer
  uint8_t* buffer;
  uint32_t reserved;  // 0
};
#pragma pack(pop)

}  // namespace ozhost

extern "C" {

// SYNC20.dll, ordinal 26: opens a handheld database by name (`reserved` 0) and returns
// its one-byte handle.
int32_t OZHOST_CALL SyncOpenDatabase(const char* name, int32_t reserved, uint8_t* handle, uint8_t mode);
// SYNC20.dll, by name.
int32_t OZHOST_CALL SyncGetDBRecordCount(uint8_t handle, uint16_t* count);
// SYNC20.dll, ordinal 38: the application information block into the descriptor's buffer.
int32_t OZHOST_CALL SyncReadAppInfo(uint8_t handle, ozhost::AppInfoDescriptor* descriptor);
// SYNC20.dll, ordinal 36: the record at the descriptor's index into its buffer; fills in
// the identifier, attributes, category and size.
int32_t OZHOST_CALL SyncReadRecordByIndex(ozhost::RecordDescriptor* descriptor);
// SYNC20.dll, ordinal 33: removes the record with the descriptor's identifier.
int32_t OZHOST_CALL SyncDeleteRecord(ozhost::RecordDescriptor* descriptor, int32_t reserved);
// SYNC20.dll, ordinal 40: the conduit is done with the database; called just before the
// close after a run without error.
int32_t OZHOST_CALL SyncFinishDatabase(uint8_t handle);
// SYNC20.dll, ordinal 28.
int32_t OZHOST_CALL SyncCloseDatabase(uint8_t handle);
// SYNC20.dll, ordinal 42: one line of text for the log.
int32_t OZHOST_CALL SyncAddLogLine(const char* text);

// HSLOG20.dll, ordinal 52: one log entry of the given kind; `flag` 0.
int32_t OZHOST_CALL LogAddEntry(const char* text, int32_t kind, int32_t flag);

// TABLE21.dll and PDCMN21.dll, by name: each prepares its library for the conduit's
// dialogs; the conduit calls both once when it is loaded.
void OZHOST_CALL InitTables5DLL();
void OZHOST_CALL InitPdcmn5DLL();
}

namespace ozhost {
// Kinds of log entry the conduit writes.
constexpr int32_t kLogEntryRunFinished = 20;
constexpr int32_t kLogEntryDiskSpace = 17;
}  // namespace ozhost
