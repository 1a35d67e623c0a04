// The C library's stream as the tool owns it: closed when its owner goes, or at once with the
// close checked. Both the files that are read and the replaced output use it.
#pragma once

#include <cstdio>
#include <memory>

struct sFileCloser {
  void operator()(std::FILE* stream) const { std::fclose(stream); }
};

// A stream the job owns; a stream still open when its owner goes away is closed then.
using FileStream = std::unique_ptr<std::FILE, sFileCloser>;

// Closes the stream now and reports whether everything written to it reached the file.
bool CloseFileStream(FileStream& stream);
