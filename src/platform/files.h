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
#include <tuple>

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

// True when something (a file, a directory, a link) may have this exact name: false only where
// the system says that nothing has it, so that a name it could not look at is not taken for
// a missing one.
bool NameExists(const std::string& name);

// What a file is, whichever name, link or mount reaches it: POSIX its device and inode numbers,
// Windows its volume's serial number and its file id. One that is not known is no file's.
struct sFileIdentity {
  std::uint64_t volume = 0;
  std::uint64_t fileHigh = 0;  // the upper half of a 128-bit file id (Windows); else 0
  std::uint64_t fileLow = 0;
  bool known = false;
};

// True when both are known and are one file.
inline bool SameFile(const sFileIdentity& a, const sFileIdentity& b) {
  return a.known && b.known && a.volume == b.volume && a.fileHigh == b.fileHigh &&
         a.fileLow == b.fileLow;
}

// An order of identities, so that many can be sorted and each one's equals found beside it.
inline bool IdentityBefore(const sFileIdentity& a, const sFileIdentity& b) {
  return std::tie(a.volume, a.fileHigh, a.fileLow) < std::tie(b.volume, b.fileHigh, b.fileLow);
}

// The identity of the open file behind the stream (POSIX fstat; Windows the handle's file id).
// False, with error the reason of the call that failed, where the system cannot tell it.
bool IdentityOfOpenFile(std::FILE* stream, sFileIdentity& identity, sSystemError& error);

// What an output's name leads to, as far as writing it goes.
enum class eOutputEntry {
  kNone,       // nothing has the name: a new file is made there
  kFile,       // a regular file, which a new file replaces
  kLink,       // a symbolic link (a reparse point) to anything but a device or FIFO: the link
               // itself is replaced, never written through
  kDirectory,  // a folder, which no file can replace
  kStream,     // a character or block device, a FIFO or a named pipe, or a link to one: written
               // to as a stream, never replaced (Windows: also every name in the device
               // namespace, such as NUL, CON or \\.\pipe\NAME)
  kSocket,     // a socket, which nothing is written to
};

// An output name's entry: what it is, and which file (a link's own, not its target's; a
// device's or FIFO's, reached through a link or not); unknown for kNone and for a device name
// on Windows, which opening would disturb.
struct sOutputEntry {
  eOutputEntry kind = eOutputEntry::kNone;
  sFileIdentity identity;
  sFileIdentity target;  // the file a link leads to, unknown for one to nowhere; else identity
};

// Looks at what the name leads to without opening anything for writing, and without opening a
// device or pipe at all. True with entry set; false, with error the reason of the call that
// failed, where the system could not say (anything but nothing being there).
bool LookAtOutputName(const std::string& name, sOutputEntry& entry, sSystemError& error);

// How long an output FIFO or named pipe is waited for when nothing reads it yet.
constexpr int kStreamReaderWaitSeconds = 5;

// Opens an existing device, FIFO or named pipe for binary writing as a stream, creating and
// truncating nothing; a FIFO with no reader (POSIX) or a pipe whose instances are all busy
// (Windows) is tried again for up to kStreamReaderWaitSeconds, then refused with the open's
// reason. Anything else found at the name is refused too (EEXIST, ERROR_FILE_EXISTS). Returns
// null with error the reason of the call that failed.
FileStream OpenStreamForWriting(const std::string& name, sSystemError& error);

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
