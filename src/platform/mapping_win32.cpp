// The Windows side of the file's view: none. A view's page past the end of a file that shrank
// raises an exception that only structured exception handling, which MinGW's compiler lacks,
// could catch; every span is read instead.
#include "platform/mapping.h"

bool MapFileView(std::FILE*, std::int64_t, std::int64_t, sFileView& view) {
  view = sFileView();
  return false;
}

void UnmapFileView(sFileView& view) { view = sFileView(); }

bool CopyFromView(const sFileView&, std::int64_t, unsigned char*, std::size_t,
                  sSystemError& error) {
  error = ReadFailureError();
  return false;
}
