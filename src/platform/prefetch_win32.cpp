// The Windows side of reading ahead: the system has no request to read a range of a file into
// its cache ahead of time, so nothing is read ahead and no read tells a cold input from a warm
// one.
#include "platform/prefetch.h"

std::int64_t ReadCachedAt(std::FILE*, std::int64_t, unsigned char*, std::size_t) { return -1; }

void StartReadAhead(std::FILE*, std::int64_t, std::int64_t) {}

bool ReadIntoCache(std::FILE*, std::int64_t, std::int64_t) { return false; }

std::int64_t ReadAheadPieceBytes(std::FILE*) { return 0; }
