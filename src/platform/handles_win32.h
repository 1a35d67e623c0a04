// What the Windows side's files and replace share: the C library's streams over Windows handles.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdio>

#include "platform/file_stream.h"

// The handle the stream reads or writes through.
HANDLE StreamHandle(std::FILE* stream);

// A binary stream over the handle, which it then owns (flags _O_RDONLY or _O_WRONLY, mode as
// for fdopen); null, with the handle closed, where none can be had.
FileStream StreamFromHandle(HANDLE handle, int flags, const char* mode);
