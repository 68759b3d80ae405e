// The few things the portable code needs from the operating system. One implementation
// for Windows (win32.cpp) and one for POSIX systems (posix.cpp); nothing else in the
// portable code includes a system header of either.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace oz::platform {

// Minutes to add to a local time to express it in universal time, as the desktop's time
// zone has it now (daylight saving included when it is in force). Empty when unknown.
std::optional<int32_t> localToUtcBiasMinutes();

// How far the desktop zone's daylight time lies from its standard time: the daylight bias
// minus the standard bias, in minutes (-60 for most zones); 0 for a zone without daylight
// rules. Empty when unknown.
std::optional<int32_t> daylightShiftMinutes();

// True when a file or a folder of this name exists.
bool pathExists(const std::string& path);

enum class CreateOutcome { Created, AlreadyExists, Failed };
// Creates a new file for binary writing, failing rather than opening one that exists.
CreateOutcome createNewFile(const std::string& path, std::FILE** file);

bool removeFile(const std::string& path);

// Sets creation (where the system keeps one), last-access and last-write time of an
// existing file; `fileTime` counts 100-nanosecond ticks since 1 January 1601 UTC.
bool setFileTimes(const std::string& path, uint64_t fileTime);

// The separator that ends a folder name handed to the library.
char folderSeparator();

// Opens an existing file for binary reading, others free to read it too. Takes the
// system's own path form, so that names outside the ANSI code page open on Windows.
std::FILE* openForReading(const std::filesystem::path& path);

struct FolderEntry {
  std::filesystem::path::string_type name;  // the last component only
  bool folder = false;
  bool hidden = false;  // the hidden attribute on Windows, a leading dot elsewhere
};

// Calls `visit` for every entry of `folder`, "." and ".." included, in the system's own
// order, until `visit` returns false. False when the folder cannot be read at all.
bool forEachFolderEntry(const std::filesystem::path::string_type& folder,
                        const std::function<bool(const FolderEntry&)>& visit);

// Asks the system to back the whole large pages (2 MiB) inside the `bytes` bytes at
// `memory` with large pages once they are touched: a picture buffer of tens of megabytes
// then costs a few dozen page faults instead of thousands, and its rows few translation
// entries. Only a hint: where the system has no such pages, or declines, nothing changes;
// the memory and its contents stay as they are in every case.
void preferLargePages(void* memory, std::size_t bytes) noexcept;

// Asks the system to provide now, in one call, the whole pages inside the `bytes` bytes at
// `memory` that it has not provided yet, for memory about to be written all over: a fresh
// picture buffer then costs one system call instead of a page fault per 4 KiB, about a
// third less time, where the system has the advice (Linux 5.14 on). Only a hint, like
// preferLargePages: the memory and its contents stay as they are in every case.
void populatePages(void* memory, std::size_t bytes) noexcept;

}  // namespace oz::platform
