#include "splice/file_stream.h"

#include <sys/stat.h>

static bool IsDirectory(const struct stat& info) { return S_ISDIR(info.st_mode); }
static bool IsNotRegularFile(const struct stat& info) { return !S_ISREG(info.st_mode); }

// Opens the file and keeps it only if fstat works and the rejection test does not apply.
static FileStream OpenUnless(const std::string& name, const char* mode,
                             bool (*rejected)(const struct stat&)) {
  FileStream stream(std::fopen(name.c_str(), mode));
  if (!stream) return stream;
  struct stat info;
  if (fstat(fileno(stream.get()), &info) != 0 || rejected(info)) stream.reset();
  return stream;
}

FileStream OpenTextFileForReading(const std::string& name) {
  return OpenUnless(name, "r", IsDirectory);
}

FileStream OpenRegularFileForReading(const std::string& name) {
  return OpenUnless(name, "rb", IsNotRegularFile);
}

bool CloseFileStream(FileStream& stream) {
  if (!stream) return true;
  return std::fclose(stream.release()) == 0;
}

std::int64_t FileByteSize(std::FILE* stream) {
  struct stat info;
  if (fstat(fileno(stream), &info) != 0 || !S_ISREG(info.st_mode)) return 0;
  return static_cast<std::int64_t>(info.st_size);
}
