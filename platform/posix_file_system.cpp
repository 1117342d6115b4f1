/*
 * Answers with fixed results and touches no file: Open and Delete give code 5, and the calls on a
 * handle give code 6 with a count or position of 0.
 */
#include "platform/posix_file_system.h"

// Placeholder: replaced by the POSIX implementation.
namespace trax {
FileSystem::OpenResult PosixFileSystem::Open(const std::string&, uint16_t) { return {-1, 5}; }
uint16_t PosixFileSystem::Close(int) { return 6; }
FileSystem::IoResult PosixFileSystem::Read(int, void*, uint32_t) { return {0, 6}; }
FileSystem::IoResult PosixFileSystem::Write(int, const void*, uint32_t) { return {0, 6}; }
FileSystem::SeekResult PosixFileSystem::Seek(int, int64_t, SeekFrom) { return {0, 6}; }
uint16_t PosixFileSystem::Delete(const std::string&) { return 5; }
FileSystem::Attributes PosixFileSystem::GetAttributes(const std::string&) { return {}; }
// The name comes back as it was given, relative parts included.
std::string PosixFileSystem::FullPath(const std::string& name) { return name; }
}  // namespace trax
