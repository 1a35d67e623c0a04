// The job's file streams: ownership, opening and the few queries the stages need.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

struct sFileCloser {
  void operator()(std::FILE* stream) const { std::fclose(stream); }
};

// A stream the job owns; a stream still open when its owner goes away is closed then.
using FileStream = std::unique_ptr<std::FILE, sFileCloser>;

// Opens a text file for reading; returns null when it cannot be opened or is a directory, which
// opens on some systems but has no bytes to give.
FileStream OpenTextFileForReading(const std::string& name);

// Opens a regular file for binary reading; returns null for anything else, because the
// stages seek in it and measure it.
FileStream OpenRegularFileForReading(const std::string& name);

// Closes the stream now and reports whether everything written to it reached the file.
bool CloseFileStream(FileStream& stream);

// Size of the file behind the stream in bytes, or 0 when it has no size (a pipe, a device).
std::int64_t FileByteSize(std::FILE* stream);
