// Files and folders as the front ends need them: what exists, making a folder exist with
// its missing parents, the free space of a folder's volume and a file's last-write time.
// Paths are the system's narrow paths ('\\' and '/' both separate folders on Windows).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace oz::platform {

bool isFolder(const std::string& path);
bool isFile(const std::string& path);  // anything that exists and is not a folder

// Creates `path` and every missing folder above it. True when `path` is a folder
// afterwards, whether it was made now or existed already; false when a part of the way
// is a file or cannot be created (whatever was created on the way stays).
bool createFolders(const std::string& path);

// Bytes free for the caller on the volume that holds `folder`; empty when unknown (the
// folder does not exist).
std::optional<uint64_t> freeBytes(const std::string& folder);

// Last-write time as a file time (100-nanosecond ticks since 1 January 1601 UTC); empty
// when the file does not exist.
std::optional<uint64_t> lastWriteTime(const std::string& path);

// The last-write time of an existing file that this process can open for writing with no
// sharing (on Windows: no other program has it open); empty for a missing file, a folder,
// or a file that cannot be opened so.
std::optional<uint64_t> writableFileLastWriteTime(const std::string& path);

}  // namespace oz::platform
