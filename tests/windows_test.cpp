// What only Windows has: names in UTF-16 on the wide command line, full paths as a dropped
// file gives them, the console and its control events.
#ifndef NOMINMAX
#define NOMINMAX
#endif
// clang-format off
#include <windows.h>
// clang-format on

#include <gtest/gtest.h>

#include <cwchar>

#include "platform/terminal.h"
#include "platform/files.h"
#include "splice/messages.h"
#include "test_support.h"
#include "test_support_win32.h"

namespace {

// A 6-second 100 Hz stereo 16-bit fixture: 400 bytes a second.
const sFixtureFormat kFormat;
const Bytes kAudio = CountingBytes(2400);

// Writes the fixture and a cut list under the UTF-16 base name; false when this file system
// cannot hold the name.
bool WriteSongAs(const std::string& dir, const std::wstring& base, const Bytes& cutList) {
  const Bytes files[2] = {MakeWave(kFormat, kAudio), cutList};
  const wchar_t* extensions[2] = {L".wav", L".ktl"};
  for (int i = 0; i < 2; ++i) {
    const std::wstring name = Wide(dir) + L"\\" + base + extensions[i];
    const HANDLE file = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const bool ok =
        WriteFile(file, files[i].data(), static_cast<DWORD>(files[i].size()), &written, nullptr) &&
        written == files[i].size();
    CloseHandle(file);
    if (!ok) return false;
  }
  return true;
}

Bytes ReadWide(const std::wstring& name) {
  const HANDLE file = CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return "(missing)";
  Bytes bytes;
  char block[65536];
  DWORD got = 0;
  while (ReadFile(file, block, sizeof block, &got, nullptr) && got > 0) bytes.append(block, got);
  CloseHandle(file);
  return bytes;
}

const Bytes kSecondOne = ExpectedHeader(kFormat, 400) + kAudio.substr(400, 400);

// Splices the fixture written under the UTF-16 base name, found by that name on the command
// line, and checks the output under the name the base gives.
void ExpectSplicedUnderWideName(const std::string& dir, const std::wstring& base,
                                const char* shows) {
  const sRunResult r = RunKutselWide(dir, L"\"" + base + L".wav\"", 0);
  EXPECT_EQ(r.exitCode, 0) << shows;
  EXPECT_EQ(r.err, "") << shows;
  EXPECT_EQ(ReadWide(Wide(dir) + L"\\" + base + L"_kt.wav"), kSecondOne) << shows;
}

}  // namespace

TEST(WindowsNames, WideNamesOpenAndNameTheOutput) {
  struct {
    const char* shows;
    std::wstring base;
  } cases[] = {
      {"Japanese, which code page 932 holds", L"\u9332\u97f3\u30c6\u30a4\u30af1"},
      {"outside code page 932 and the BMP", L"take \u00fc \u0144 \U0001F3B5"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    ASSERT_TRUE(WriteSongAs(dir.path(), c.base, "1,2\n")) << c.shows;
    ExpectSplicedUnderWideName(dir.path(), c.base, c.shows);
  }
}

TEST(WindowsNames, AnUnpairedSurrogateInANameOpensAndNamesTheOutput) {
  // NTFS names are any 16-bit units, so Windows may hold one; a file system under Wine cannot.
  const std::wstring base = L"take \xD800 lone";
  TempDir dir;
  if (!WriteSongAs(dir.path(), base, "1,2\n")) {
    GTEST_SKIP() << "this file system cannot hold a name with an unpaired surrogate";
  }
  ExpectSplicedUnderWideName(dir.path(), base, "an unpaired surrogate");
}

TEST(WindowsNames, ADroppedFileIsAFullPathFromElsewhere) {
  // Explorer starts the program in another folder and passes the whole path; the cut list and
  // the output are beside the file, found by the last '.' of the whole argument.
  TempDir music;
  TempDir elsewhere;
  MakeDirectory(music / "My.Music");
  ASSERT_TRUE(WriteSongAs(music.path() + "\\My.Music", L"song", "1,2\n"));
  std::wstring path = Wide(music.path() + "\\My.Music\\song.wav");
  for (wchar_t& c : path) c = c == L'/' ? L'\\' : c;
  const sRunResult r = RunKutselWide(elsewhere.path(), L"\"" + path + L"\"", 0);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(ReadFileBytes(music.path() + "/My.Music/song_kt.wav"), kSecondOne);
  EXPECT_CONSOLE_EQ(
      r.out, Lines({"cFrom = 1", "cTo = 2"}) + Line("wav切り貼りが終了しました。") + PromptLine());
}

TEST(WindowsNames, AShortcutWithSkipChunksReadsADroppedFileWithAChunkInTheWay) {
  // A file dropped on a shortcut whose target ends in --skip-chunks: Windows appends the file's
  // full path to the target's command line, and starts the program in another folder.
  TempDir music;
  TempDir elsewhere;
  Bytes wave = MakeWave(kFormat, kAudio);
  wave.insert(36, "LIST" + Le32(4) + "INFO");  // between fmt and data, as ffmpeg puts it
  wave.replace(4, 4, Le32(static_cast<std::uint32_t>(wave.size() - 8)));
  WriteFileBytes(music / "song.wav", wave);
  WriteFileBytes(music / "song.ktl", "1,2\n");
  std::wstring path = Wide(music / "song.wav");
  for (wchar_t& c : path) c = c == L'/' ? L'\\' : c;

  const sRunResult refused = RunKutselWide(elsewhere.path(), L"\"" + path + L"\"", 0);
  EXPECT_EQ(refused.exitCode, 2);
  EXPECT_CONSOLE_EQ(refused.out,
                    Line("wavファイルのフォーマットエラー(data)です。") + PromptLine());
  EXPECT_CONSOLE_EQ(refused.err, Line(("kutsel: " + Narrow(path, CP_UTF8) +
                                       ": 「LIST」チャンクがfmtとdataの間にあります。"
                                       "-s（--skip-chunks）で読み飛ばせます。")
                                          .c_str()));
  EXPECT_FALSE(PathExists(music / "song_kt.wav"));

  const sRunResult r = RunKutselWide(elsewhere.path(), L"--skip-chunks \"" + path + L"\"", 0);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(ReadFileBytes(music / "song_kt.wav"), kSecondOne) << "the plain splice";
}

TEST(WindowsNames, ReservedAndInvalidNamesFailAsFilesThatCannotBeOpened) {
  // NUL.wav is the null device and CON.wav the console on Windows: neither is a file on a
  // disk. '?' cannot be in a Windows name at all.
  TempDir dir;
  for (const char* argument : {"NUL.wav", "CON.wav", "what?.wav"}) {
    const sRunResult r = RunKutsel(dir, argument);
    EXPECT_EQ(r.exitCode, 1) << argument;
    EXPECT_CONSOLE_EQ(r.out, Line("wavファイルが開けませんでした。") + PromptLine()) << argument;
  }
}

namespace {

// True when a name "song_kt.wav." + something is in dir. (The pattern "song_kt.wav.*" alone
// would also match song_kt.wav itself.)
bool TemporaryFileIsThere(const std::string& dir) {
  WIN32_FIND_DATAW entry;
  const HANDLE found = FindFirstFileW(Wide(dir + "/song_kt.wav.*").c_str(), &entry);
  if (found == INVALID_HANDLE_VALUE) return false;
  bool there = false;
  do {
    there = there || std::wcslen(entry.cFileName) > std::wcslen(L"song_kt.wav.");
  } while (FindNextFileW(found, &entry));
  FindClose(found);
  return there;
}

// Makes sure this process has a console of its own that CONOUT$ opens, keeping the standard
// handles as they were. (Wine gives a process whose output is redirected a console that cannot
// be opened; a fresh one can.)
bool HaveConsole() {
  const HANDLE probe =
      CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  if (probe != INVALID_HANDLE_VALUE) {
    CloseHandle(probe);
    return true;
  }
  const DWORD kinds[3] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
  HANDLE kept[3];
  for (int i = 0; i < 3; ++i) kept[i] = GetStdHandle(kinds[i]);
  FreeConsole();
  const bool made = AllocConsole() != 0;
  for (int i = 0; i < 3; ++i) SetStdHandle(kinds[i], kept[i]);
  return made;
}

}  // namespace

TEST(WindowsReplacement, AReadOnlyOutputIsLeftAsItIs) {
  TempDir dir;
  ASSERT_TRUE(WriteSongAs(dir.path(), L"song", "1,2\n"));
  WriteFileBytes(dir / "song_kt.wav", "kept");
  SetFileAttributesW(Wide(dir / "song_kt.wav").c_str(), FILE_ATTRIBUTE_READONLY);
  const sRunResult r = RunKutsel(dir, "song.wav");
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_CONSOLE_EQ(r.out, Lines({"cFrom = 1", "cTo = 2"}) +
                               Line("出力ファイルが開けませんでした。") + PromptLine());
  EXPECT_EQ(ReadFileBytes(dir / "song_kt.wav"), "kept");
}

TEST(WindowsReplacement, AnOutputAnotherProgramHoldsIsLeftAsItIs) {
  // A player that has the previous output open without sharing deletion keeps it from being
  // replaced: the run fails as an output that cannot be made, and removes its temporary file.
  TempDir dir;
  ASSERT_TRUE(WriteSongAs(dir.path(), L"song", "1,2\n"));
  WriteFileBytes(dir / "song_kt.wav", "held");
  const HANDLE held = CreateFileW(Wide(dir / "song_kt.wav").c_str(), GENERIC_READ, FILE_SHARE_READ,
                                  nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  const sRunResult r = RunKutsel(dir, "song.wav");
  CloseHandle(held);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_CONSOLE_EQ(r.out, Lines({"cFrom = 1", "cTo = 2"}) +
                               Line("出力ファイルが開けませんでした。") + PromptLine());
  EXPECT_EQ(ReadFileBytes(dir / "song_kt.wav"), "held");
  EXPECT_FALSE(TemporaryFileIsThere(dir.path()));
}

TEST(WindowsReplacement, AHardLinkToTheInputIsRefusedUnderEverySpellingOfItsName) {
  // The output name is compared with the input by the file it leads to (its volume and file
  // id), not by its spelling: neither the hard link nor another case of its name, nor a path
  // through another folder, gets the input's bytes replaced.
  TempDir dir;
  ASSERT_TRUE(WriteSongAs(dir.path(), L"song", "1,2\n"));
  MakeDirectory(dir / "sub");
  if (!CreateHardLinkW(Wide(dir / "hard.wav").c_str(), Wide(dir / "song.wav").c_str(), nullptr)) {
    GTEST_SKIP() << "this file system makes no hard links (error " << GetLastError() << ")";
  }
  for (const char* output : {"hard.wav", "HARD.WAV", "sub\\..\\Hard.wav", "SONG.wav"}) {
    const sRunResult r = RunKutsel(dir, std::string("-y -o ") + output + " song.wav");
    EXPECT_EQ(r.exitCode, 1) << output;
    EXPECT_CONSOLE_EQ(r.out, Lines({"cFrom = 1", "cTo = 2"}) +
                                 Line("出力ファイルが開けませんでした。"))
        << output;
    EXPECT_CONSOLE_EQ(r.err, Line((std::string("kutsel: ") + output +
                                   ": 入力のwavファイル「song.wav」と同じファイルです")
                                      .c_str()))
        << output;
    EXPECT_EQ(ReadFileBytes(dir / "song.wav"), MakeWave(kFormat, kAudio)) << output;
  }
  WIN32_FIND_DATAW entry;
  const HANDLE found = FindFirstFileW(Wide(dir / "*.kutsel-tmp").c_str(), &entry);
  EXPECT_EQ(found, INVALID_HANDLE_VALUE) << "no temporary file";
  if (found != INVALID_HANDLE_VALUE) FindClose(found);
}

TEST(WindowsReplacement, TheNullDeviceAndANamedPipeAreWrittenIntoAsStreams) {
  // A device name is never a file to replace: NUL takes the output and discards it, and a
  // named pipe's reader gets the whole WAVE, header first, as standard output would.
  TempDir dir;
  ASSERT_TRUE(WriteSongAs(dir.path(), L"song", "1,2\n"));
  const sRunResult discarded = RunKutsel(dir, "-y -o NUL song.wav");
  EXPECT_EQ(discarded.exitCode, 0);
  EXPECT_CONSOLE_EQ(discarded.out, Lines({"cFrom = 1", "cTo = 2"}) +
                                       Line("wav切り貼りが終了しました。"));
  EXPECT_FALSE(TemporaryFileIsThere(dir.path()));

  const std::wstring pipeName =
      L"\\\\.\\pipe\\kutsel-test-" + std::to_wstring(GetCurrentProcessId());
  const HANDLE pipe = CreateNamedPipeW(pipeName.c_str(), PIPE_ACCESS_INBOUND,
                                       PIPE_TYPE_BYTE | PIPE_WAIT, 1, 0, 65536, 0, nullptr);
  ASSERT_NE(pipe, INVALID_HANDLE_VALUE) << GetLastError();
  struct sReader {
    HANDLE pipe;
    Bytes got;
  } reader = {pipe, ""};
  const HANDLE thread = CreateThread(
      nullptr, 0,
      [](void* argument) -> DWORD {
        sReader& r = *static_cast<sReader*>(argument);
        if (!ConnectNamedPipe(r.pipe, nullptr) && GetLastError() != ERROR_PIPE_CONNECTED) return 1;
        char block[4096];
        DWORD count = 0;
        while (ReadFile(r.pipe, block, sizeof block, &count, nullptr) && count > 0) {
          r.got.append(block, count);
        }
        return 0;
      },
      &reader, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  const sRunResult piped =
      RunKutselWide(dir.path(), L"-y -o " + pipeName + L" song.wav", 0);
  WaitForSingleObject(thread, 30000);
  CloseHandle(thread);
  CloseHandle(pipe);
  EXPECT_EQ(piped.exitCode, 0);
  EXPECT_CONSOLE_EQ(piped.out, Lines({"cFrom = 1", "cTo = 2"}) +
                                   Line("wav切り貼りが終了しました。"));
  EXPECT_EQ(reader.got, kSecondOne);
}

TEST(WindowsReplacement, AnOutputHeldOpenWithFullSharingIsReplaced) {
  // A player that shares reading, writing and deletion lets the name go over to the new file
  // and goes on reading the previous one through its handle.
  TempDir dir;
  ASSERT_TRUE(WriteSongAs(dir.path(), L"song", "1,2\n"));
  WriteFileBytes(dir / "song_kt.wav", "held");
  const HANDLE held = CreateFileW(Wide(dir / "song_kt.wav").c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  const sRunResult r = RunKutsel(dir, "song.wav");
  char seen[8] = {};
  DWORD got = 0;
  ReadFile(held, seen, sizeof seen, &got, nullptr);
  CloseHandle(held);
  EXPECT_FALSE(TemporaryFileIsThere(dir.path()));
  if (r.exitCode == 1 && ReadFileBytes(dir / "song_kt.wav") == "held") {
    EXPECT_CONSOLE_EQ(r.out, Lines({"cFrom = 1", "cTo = 2"}) +
                                 Line("出力ファイルが開けませんでした。") + PromptLine());
    GTEST_SKIP() << "this system cannot rename onto a file another process holds open, even "
                    "with delete sharing (Wine before FileRenameInfoEx, or Windows before 10 "
                    "1607); the run failed as it should, with the previous output kept";
  }
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_CONSOLE_EQ(
      r.out, Lines({"cFrom = 1", "cTo = 2"}) + Line("wav切り貼りが終了しました。") + PromptLine());
  EXPECT_EQ(ReadFileBytes(dir / "song_kt.wav"), kSecondOne);
  EXPECT_EQ(std::string(seen, got), "held") << "the holder still reads what it opened";
}

TEST(WindowsReplacement, AnOutputNamePastMaxPathIsRefusedBeforeAnythingIsWritten) {
  // The input's whole path is just inside MAX_PATH, so the output's ("_kt.wav" for ".wav") is
  // past it: no file can have that name, and the run refuses it at once.
  TempDir dir;
  wchar_t full[MAX_PATH];
  const DWORD folderLength = GetFullPathNameW(Wide(dir.path()).c_str(), MAX_PATH, full, nullptr);
  ASSERT_GT(folderLength, 0u);
  ASSERT_LT(folderLength + 1 + 5 + 4, static_cast<DWORD>(MAX_PATH - 1)) << "the folder is too deep";
  const std::wstring base(MAX_PATH - 1 - folderLength - 1 - 4, L'n');
  ASSERT_TRUE(WriteSongAs(dir.path(), base, "1,2\n"));
  const sRunResult r = RunKutselWide(dir.path(), base + L".wav", 0);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_CONSOLE_EQ(r.out, Lines({"cFrom = 1", "cTo = 2"}) +
                               Line("出力ファイルが開けませんでした。") + PromptLine());
  WIN32_FIND_DATAW entry;
  const HANDLE found = FindFirstFileW(Wide(dir / "*_kt.wav*").c_str(), &entry);
  EXPECT_EQ(found, INVALID_HANDLE_VALUE) << "neither an output nor a temporary file";
  if (found != INVALID_HANDLE_VALUE) FindClose(found);
}

TEST(WindowsConsoleEvents, CtrlBreakRemovesTheTemporaryFile) {
  // The child gets a console to share and a process group of its own, which Ctrl+Break can be
  // sent to. A span far past the end of the audio gives a long write of silence to interrupt.
  if (!HaveConsole()) GTEST_SKIP() << "no console can be had here, so no console event either";
  TempDir dir;
  ASSERT_TRUE(WriteSongAs(dir.path(), L"song", "0,2000000\n"));
  WriteFileBytes(dir / "song_kt.wav", "previous");
  void* child = StartKutselWide(dir.path(), L"song.wav", CREATE_NEW_PROCESS_GROUP, "out");
  ASSERT_NE(child, nullptr);
  while (!TemporaryFileIsThere(dir.path()) && WaitForSingleObject(child, 1) == WAIT_TIMEOUT) {
  }
  // The whole output is 800 MB: a run the event fails to stop is ended long before that.
  sChildLimits limits;
  limits.fileBytes = std::uint64_t{512} << 20;
  if (!GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, GetProcessId(child))) {
    const DWORD error = GetLastError();
    TerminateProcess(child, 99);
    WaitForKutsel(child, dir.path(), limits);
    GTEST_SKIP() << "this system sends no console events (error " << error
                 << "); windows_diff_test.py interrupts the program under Wine instead";
  }
  EXPECT_EQ(static_cast<DWORD>(WaitForKutsel(child, dir.path(), limits)),
            static_cast<DWORD>(STATUS_CONTROL_C_EXIT));
  EXPECT_FALSE(TemporaryFileIsThere(dir.path()));
  EXPECT_EQ(ReadFileBytes(dir / "song_kt.wav"), "previous");
}

TEST(WindowsConsole, MessagesReachTheConsoleAsTextAndItsCodePageStays) {
  if (!HaveConsole()) GTEST_SKIP() << "no console can be had here";
  const HANDLE console =
      CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(console, INVALID_HANDLE_VALUE);
  const HANDLE previous = GetStdHandle(STD_OUTPUT_HANDLE);
  SetStdHandle(STD_OUTPUT_HANDLE, console);
  CONSOLE_SCREEN_BUFFER_INFO before;
  if (!GetConsoleScreenBufferInfo(console, &before)) {
    SetStdHandle(STD_OUTPUT_HANDLE, previous);
    CloseHandle(console);
    GTEST_SKIP() << "this console keeps no screen to read back (Wine's, without a terminal); "
                    "windows_diff_test.py reads the program's console through a terminal";
  }
  const UINT codePage = GetConsoleOutputCP();

  WriteTerminalText(eStandardStream::kOutput, std::string(MessageText(kMsgSpliceFinished)) + "\n");

  SetStdHandle(STD_OUTPUT_HANDLE, previous);
  const std::wstring expected = Wide("wav切り貼りが終了しました。");
  std::wstring shown(expected.size(), L'\0');
  COORD at = {0, before.dwCursorPosition.Y};
  DWORD got = 0;
  ASSERT_TRUE(
      ReadConsoleOutputCharacterW(console, &shown[0], static_cast<DWORD>(shown.size()), at, &got));
  EXPECT_EQ(Narrow(shown.substr(0, got), CP_UTF8), Narrow(expected, CP_UTF8));
  CONSOLE_SCREEN_BUFFER_INFO after;
  ASSERT_TRUE(GetConsoleScreenBufferInfo(console, &after));
  EXPECT_EQ(after.dwCursorPosition.X, 0) << "the line feed ends the line";
  EXPECT_EQ(GetConsoleOutputCP(), codePage);
  CloseHandle(console);
}

TEST(WindowsConsole, TheFinalWaitTakesOneByte) {
  HANDLE readEnd;
  HANDLE writeEnd;
  ASSERT_TRUE(CreatePipe(&readEnd, &writeEnd, nullptr, 0));
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(writeEnd, "\nrest", 5, &written, nullptr));
  const HANDLE previous = GetStdHandle(STD_INPUT_HANDLE);
  SetStdHandle(STD_INPUT_HANDLE, readEnd);
  ReadOneInputByte();
  SetStdHandle(STD_INPUT_HANDLE, previous);
  char left[8] = {};
  DWORD got = 0;
  ASSERT_TRUE(ReadFile(readEnd, left, sizeof left, &got, nullptr));
  EXPECT_EQ(std::string(left, got), "rest");
  CloseHandle(readEnd);
  CloseHandle(writeEnd);
}
