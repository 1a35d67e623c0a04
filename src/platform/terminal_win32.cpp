// The Windows side of the terminal: consoles take wide text; pipes and files take bytes.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/terminal.h"
#include "platform/terminal_shared.h"
#include "platform/wide_text_win32.h"

namespace {

constexpr UINT kShiftJisCodePage = 932;

HANDLE HandleOf(eStandardStream stream) {
  return GetStdHandle(stream == eStandardStream::kOutput ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
}

bool IsConsoleHandle(HANDLE handle) {
  DWORD mode;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode);
}

}  // namespace

bool IsTerminal(eStandardStream stream) {
  static const bool output = IsConsoleHandle(HandleOf(eStandardStream::kOutput));
  static const bool error = IsConsoleHandle(HandleOf(eStandardStream::kError));
  return stream == eStandardStream::kOutput ? output : error;
}

bool StandardInputIsTerminal() {
  static const bool console = IsConsoleHandle(GetStdHandle(STD_INPUT_HANDLE));
  return console;
}

bool TerminalTakesText() { return true; }

// LANGUAGE, where set, as gettext's programs on Windows take it too; else the language the user
// reads Windows in.
std::vector<std::string> MessageLanguages() {
  const char* list = std::getenv("LANGUAGE");
  if (list != nullptr && *list != '\0') return LanguageListEntries(list);
  switch (PRIMARYLANGID(GetUserDefaultUILanguage())) {
    case LANG_JAPANESE:
      return {"ja"};
    case LANG_ENGLISH:
      return {"en"};
    default:
      return {"other"};
  }
}

std::size_t TerminalColumns(eStandardStream stream) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!IsTerminal(stream) || !GetConsoleScreenBufferInfo(HandleOf(stream), &info)) return 0;
  const int columns = info.srWindow.Right - info.srWindow.Left + 1;
  return columns > 0 ? static_cast<std::size_t>(columns) : 0;
}

bool TerminalRedrawsLines(eStandardStream stream) {
  const char* kind = std::getenv("TERM");
  return IsTerminal(stream) && (kind == nullptr || std::strcmp(kind, "dumb") != 0);
}

// Windows 10 consoles take ESC [ K once virtual-terminal processing is on; older ones and Wine's
// refuse the mode, and the line is then cleared by overwriting it with blanks.
bool TerminalClearsToLineEnd(eStandardStream stream) {
  if (!IsTerminal(stream)) return false;
  const HANDLE console = HandleOf(stream);
  DWORD mode = 0;
  if (!GetConsoleMode(console, &mode)) return false;
  constexpr DWORD kVirtualTerminalProcessing = 0x0004;
  return (mode & kVirtualTerminalProcessing) != 0 ||
         SetConsoleMode(console, mode | kVirtualTerminalProcessing) != 0;
}

// Windows has no locale character set for the tool's text: the console takes wide text, and
// pipes and files get Shift_JIS, the code page Japanese Windows runs with.
eCharacterSet LocaleCharacterSet() { return eCharacterSet::kOther; }

bool WriteStreamBytes(eStandardStream stream, const char* bytes, std::size_t count) {
  const HANDLE handle = HandleOf(stream);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return false;
  while (count > 0) {
    const DWORD ask = static_cast<DWORD>(std::min<std::size_t>(count, 1u << 30));
    DWORD written = 0;
    if (!WriteFile(handle, bytes, ask, &written, nullptr) || written == 0) return false;
    bytes += written;
    count -= written;
  }
  return true;
}

bool WriteTerminalText(eStandardStream stream, const std::string& utf8) {
  const HANDLE console = HandleOf(stream);
  const std::wstring text = WideFromUtf8(utf8);
  std::size_t done = 0;
  while (done < text.size()) {
    DWORD written = 0;
    const DWORD ask = static_cast<DWORD>(std::min<std::size_t>(text.size() - done, 16384));
    if (!WriteConsoleW(console, text.data() + done, ask, &written, nullptr) || written == 0) {
      return false;
    }
    done += written;
  }
  return true;
}

std::string ShiftJisFromUtf8(const std::string& utf8) {
  // Code page 932 has no character past the first plane, so a surrogate pair is one '?', not
  // one for each half.
  std::wstring wide;
  for (const wchar_t unit : WideFromUtf8(utf8)) {
    if (IsLowSurrogate(static_cast<std::uint16_t>(unit)) && !wide.empty() &&
        IsHighSurrogate(static_cast<std::uint16_t>(wide.back()))) {
      wide.back() = L'?';
      continue;
    }
    wide.push_back(unit);
  }
  if (wide.empty()) return "";
  const int units = static_cast<int>(wide.size());
  // A character code page 932 lacks becomes '?', as the console itself would show it; without
  // best fit, no character turns into a look-alike.
  const int size = WideCharToMultiByte(kShiftJisCodePage, WC_NO_BEST_FIT_CHARS, wide.c_str(),
                                       units, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return std::string(wide.size(), '?');
  std::string sjis(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(kShiftJisCodePage, WC_NO_BEST_FIT_CHARS, wide.c_str(), units, &sjis[0],
                      size, nullptr, nullptr);
  return sjis;
}

std::string TextFromFileName(const std::string& name) {
  // Names come from the wide command line as UTF-8 already; only controls need replacing, and
  // a lone surrogate, which no text can show.
  std::wstring wide = WideFromUtf8(name);
  for (wchar_t& unit : wide) {
    const std::uint32_t code = static_cast<std::uint16_t>(unit);
    if (code < 0x20 || (code >= 0x7F && code <= 0x9F)) unit = L'?';  // C0, DEL and C1
  }
  std::wstring shown;
  for (std::size_t i = 0; i < wide.size(); ++i) {
    const std::uint32_t unit = static_cast<std::uint16_t>(wide[i]);
    const bool pair = IsHighSurrogate(unit) && i + 1 < wide.size() &&
                      IsLowSurrogate(static_cast<std::uint16_t>(wide[i + 1]));
    if (pair) {
      shown.push_back(wide[i]);
      shown.push_back(wide[++i]);
    } else {
      shown.push_back(IsHighSurrogate(unit) || IsLowSurrogate(unit) ? L'?' : wide[i]);
    }
  }
  return Utf8FromWide(shown.c_str());
}

void ReadOneInputByte() {
  // ReadFile on the handle itself: no C library buffer takes more than the one byte. On a
  // console in its usual line mode the read returns once Enter is pressed.
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  if (input == nullptr || input == INVALID_HANDLE_VALUE) return;
  unsigned char byte;
  DWORD got = 0;
  ReadFile(input, &byte, 1, &got, nullptr);
}
