// Files as the tool uses them: opening the input and the cut list, reading at offsets, sizes and
// names. files_posix.cpp and files_win32.cpp each implement all of it; the durable replace of
// the output is replace.h's, which comes with this header so that it stays the one door to the
// files. File names are byte strings: on POSIX exactly as the command line gave them, on Windows
// UTF-8 text that is turned into UTF-16 for the wide calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/file_stream.h"
#include "platform/replace.h"
#include "platform/system_error.h"

// Opens a regular file for binary reading; returns null for anything else (a FIFO, a device,
// a directory), decided without blocking, because the stages read it at offsets and measure
// it. On failure error says why: the system's reason, or kNotRegularFile.
FileStream OpenRegularFileForReading(const std::string& name, sSystemError& error);

// Opens a cut list the user named: a regular file as OpenRegularFileForReading opens it; a pipe,
// a FIFO or a character device (a process substitution's /dev/fd/N, a terminal) as a stream
// that is read once, from its start to its end, with ReadNext (an unnamed FIFO's open waits for
// its writer, as cat's does); "-" is a stream of standard input. isStream says which; a
// directory or a socket is refused with kNotRegularFile.
FileStream OpenFileOrStreamForReading(const std::string& name, bool& isStream, sSystemError& error);

// True when the name is "-" or names a pipe, a FIFO or a character device, which can be read
// once only; decided without opening it, so that no writer is waited for.
bool NamesAStream(const std::string& name);

// Reads up to count bytes from where the last read of the stream ended, waiting for them where a
// pipe has none yet. Returns the number read, 0 at the end, or -1 on a read error, with error
// the reason the failing call gave.
std::int64_t ReadNext(std::FILE* stream, unsigned char* bytes, std::size_t count,
                      sSystemError& error);

// True when something (a file, a directory, a link) has this exact name.
bool NameExists(const std::string& name);

// The size in bytes of the file behind the stream: true with size set, 0 for a stream that has
// no size (a pipe, a device); false, with size 0 and error the system's reason, when the system
// could not say.
bool FileByteSize(std::FILE* stream, std::int64_t& size, sSystemError& error);

// Reads up to count bytes at offset without using or moving the stream's position. Returns
// the number read, short only at the end of the file, or -1 on a read error, with error the
// reason the failing call gave.
std::int64_t ReadAt(std::FILE* stream, std::int64_t offset, unsigned char* bytes, std::size_t count,
                    sSystemError& error);

// Asks the system to start writing count bytes of the file from offset to the disk and returns
// without waiting for them; nothing where the system has no such request. A copy that starts
// each finished piece this way finds little left to wait for in the commit, which alone still
// says whether the bytes reached the disk.
void StartWriteback(std::FILE* stream, std::int64_t offset, std::int64_t count);

// Waits until count bytes of the file from offset, whose writeback StartWriteback started, are
// on the disk, then lets the system's cache drop them (posix_fadvise POSIX_FADV_DONTNEED, as dd
// oflag=nocache does): a long copy then keeps no more of its output in memory than the pieces in
// flight, and pushes no other file out of the cache. Nothing where the system has no such
// request; the final sync still says whether everything reached the disk.
void ForgetWrittenBytes(std::FILE* stream, std::int64_t offset, std::int64_t count);

// True for a byte that separates the folders of a path from the name in it: '/', and on
// Windows also '\\' and the ':' after a drive letter.
bool IsPathSeparator(char c);

// True when the two names lead to the same entry of the same folder, however the paths are
// spelt (POSIX: the folders' real paths and the last parts; Windows: the full paths, without
// regard to case). A link at one name to the other's file is not the same entry: it is
// replaced, not written through. False when either folder cannot be resolved.
bool NamesTheSameEntry(const std::string& first, const std::string& second);
