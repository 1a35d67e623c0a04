// Files as the tool uses them: opening the input and the cut list, reading at offsets, and
// replacing the output durably. files_posix.cpp and files_win32.cpp each implement all of it.
// File names are byte strings: on POSIX exactly as the command line gave them, on Windows UTF-8
// text that is turned into UTF-16 for the wide calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/system_error.h"

struct sFileCloser {
  void operator()(std::FILE* stream) const { std::fclose(stream); }
};

// A stream the job owns; a stream still open when its owner goes away is closed then.
using FileStream = std::unique_ptr<std::FILE, sFileCloser>;

// Opens a regular file for binary reading; returns null for anything else (a FIFO, a device,
// a directory), decided without blocking, because the stages read it at offsets and measure
// it. On failure error says why: the system's reason, or kNotRegularFile.
FileStream OpenRegularFileForReading(const std::string& name, sSystemError& error);

// True when something (a file, a directory, a link) has this exact name.
bool NameExists(const std::string& name);

// Closes the stream now and reports whether everything written to it reached the file.
bool CloseFileStream(FileStream& stream);

// Size of the file behind the stream in bytes, or 0 when it has no size (a pipe, a device).
std::int64_t FileByteSize(std::FILE* stream);

// The stream's read position in bytes, past 2 GiB too; -1 when it has none.
std::int64_t StreamPosition(std::FILE* stream);

// Reads up to count bytes at offset without using or moving the stream's position. Returns
// the number read, short only at the end of the file, or -1 on a read error.
std::int64_t ReadAt(std::FILE* stream, std::int64_t offset, unsigned char* bytes,
                    std::size_t count);

// A new file being written in place of finalName. Until CommitReplacement succeeds, finalName
// and whatever it names or points to are untouched.
struct sReplacement {
  std::string finalName;
  std::string temporaryName;
  FileStream stream;  // binary writing into the temporary file
  // Why the last call on the replacement failed: the system's reason (or kAnotherRunIsWriting)
  // and the file it is about, finalName or, where only its sync failed, finalName's folder.
  sSystemError error;
  std::string failedName;
};

// False when no new file can ever stand under the name, decided without writing anything: a
// folder has the name (on Windows also a read-only file, which a rename may not replace), or
// its last part is longer than its folder allows (POSIX: the folder's _PC_NAME_MAX; Windows:
// 255 UTF-16 units a name part and the MAX_PATH limit). True when it can, or the limit cannot
// be learnt.
bool NameCanBeReplaced(const std::string& name);

// The temporary file's name for finalName: finalName + ".kutsel-tmp", beside it, where a rename
// can reach it. Where that would pass the longest name the folder allows, the output's part is
// shortened and eight hexadecimal digits of its whole name's hash put before the suffix, so that
// two long names that begin alike still get names of their own.
std::string TemporaryNameFor(const std::string& finalName);

// Makes the temporary file, readable and writable by its owner alone, and holds it locked
// (POSIX: an open-file-description lock or flock; Windows: a handle that shares nothing but
// deletion) until the replacement is committed or abandoned. A file already at the name that a
// live run holds refuses the replacement with kAnotherRunIsWriting and is left alone; one that
// no run holds is the leftover of a run that was killed, and is removed for a fresh file, but
// only where it is provably one: a regular file of this user with one link, reached without
// following links. Any other file there refuses the replacement (EEXIST, ERROR_FILE_EXISTS). It is
// removed if the process is interrupted. Returns false, with nothing created and error and
// failedName set, when finalName is a directory or no temporary file can be had.
bool BeginReplacement(const std::string& finalName, sReplacement& replacement);

// Asks the system to start writing count bytes of the file from offset to the disk and returns
// without waiting for them; nothing where the system has no such request. A copy that starts
// each finished piece this way finds little left to wait for in CommitReplacement, which alone
// still says whether the bytes reached the disk.
void StartWriteback(std::FILE* stream, std::int64_t offset, std::int64_t count);

enum class eCommit {
  kReplaced,      // finalName now names the new file, on the disk
  kWriteFailed,   // the bytes or the rename could not be forced to the disk
  kRenameFailed,  // the rename itself was refused
};

// Writes out what the stream still buffers, gives the file the permission bits of the regular
// file it replaces (a new name: 0666 less the umask) and, where the system lets this user, its
// owner and group; waits until the file's bytes are on the disk, closes it, checking the close,
// and renames it onto finalName, replacing a link there rather than writing through it; then
// waits until the rename itself is on the disk (POSIX: an fsync of the folder, where its file
// system can sync one, or on Linux a sync of the whole file system where the folder cannot be
// opened, as a folder without read permission cannot; Windows: a write-through rename). A
// power cut after kReplaced finds the whole new file under finalName. When the bytes cannot be
// forced, the rename fails, or the folder can be neither opened nor its file system synced, the
// temporary file is removed and finalName is untouched; when only the folder's sync fails after
// the rename, the new file may already stand under finalName (kWriteFailed). error and
// failedName say why.
//
// The rename is the point of no return: just before it EnterPointOfNoReturn holds the ending
// signals, and once the rename is done (kReplaced, or kWriteFailed from the folder's sync) they
// stay held until the caller has told the user and calls LeavePointOfNoReturn.
eCommit CommitReplacement(sReplacement& replacement);

// Closes and removes the temporary file without forcing anything to the disk; finalName stays
// as it was.
void AbandonReplacement(sReplacement& replacement);

// Removes the temporary file of a replacement still being written, if there is one, using
// only calls that are safe while the process is ending abnormally.
void RemovePendingTemporaryFile();

// True for a byte that separates the folders of a path from the name in it: '/', and on
// Windows also '\\' and the ':' after a drive letter.
bool IsPathSeparator(char c);

// True when the two names lead to the same entry of the same folder, however the paths are
// spelt (POSIX: the folders' real paths and the last parts; Windows: the full paths, without
// regard to case). A link at one name to the other's file is not the same entry: it is
// replaced, not written through. False when either folder cannot be resolved.
bool NamesTheSameEntry(const std::string& first, const std::string& second);
