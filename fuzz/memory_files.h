// memory_files.h - the file layer of the core runtime over files held in
// memory, for the store fuzz target: the store's own code runs unchanged, but
// its loads and saves make no system calls.
//
// Files behave as on a POSIX file system: an open file keeps its contents when
// its name is replaced or deleted. SetRoom(n) lets writes put at most n more
// bytes into files, as a disk that then is full.
#ifndef ZVR_FUZZ_MEMORY_FILES_H
#define ZVR_FUZZ_MEMORY_FILES_H

#include <cstdint>
#include <map>
#include <string>

namespace zvr_fuzz {

void SetFile(const std::u16string& path, const std::string& bytes);
// nullptr when there is no such file.
const std::string* FindFile(const std::u16string& path);
// Every file by name, sorted.
std::map<std::u16string, std::string> Files();
void RemoveAllFiles();
// Bytes writes may still add (UINT64_MAX: no limit).
void SetRoom(uint64_t bytes);

}  // namespace zvr_fuzz

#endif  // ZVR_FUZZ_MEMORY_FILES_H
