// What both sides of the files share: the C library's streams work alike on each.
#include "platform/file_stream.h"

bool CloseFileStream(FileStream& stream) {
  if (!stream) return true;
  return std::fclose(stream.release()) == 0;
}
