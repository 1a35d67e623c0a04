// The POSIX side of the terminal: terminals, the locale's character set, and iconv for the
// conversions.
#include <errno.h>
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstring>

#include "platform/terminal.h"
#include "platform/terminal_shared.h"
#include "platform/utf8.h"

namespace {

int DescriptorOf(eStandardStream stream) {
  return stream == eStandardStream::kOutput ? STDOUT_FILENO : STDERR_FILENO;
}

// The first non-empty of LC_ALL, LC_CTYPE and LANG names the character set, as for every
// program; none means the C locale.
std::string CharacterLocaleName() {
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = getenv(variable);
    if (value != nullptr && *value != '\0') return value;
  }
  return "C";
}

// Whether a locale name says UTF-8 in its codeset part ("ja_JP.UTF-8", "C.utf8", "x.UTF-8@y"),
// written in any of the usual spellings.
bool NameSaysUtf8(const std::string& locale) {
  const std::string::size_type dot = locale.find('.');
  if (dot == std::string::npos) return false;
  std::string codeset;
  for (std::string::size_type i = dot + 1; i < locale.size() && locale[i] != '@'; ++i) {
    const char c = locale[i];
    if (c == '-' || c == '_') continue;
    codeset += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return codeset == "utf8";
}

// The locale's character set as the C library names it ("UTF-8", "SHIFT_JIS"); only where that
// locale is not installed does its name decide ("UTF-8" when it says so, else ""), because the
// terminal still shows what the name says. LC_CTYPE is set for the question and put back at
// once; the numeric locale is never touched, so numbers keep reading and printing with '.'.
std::string LocaleCodeset() {
  const std::string name = CharacterLocaleName();
  const char* current = setlocale(LC_CTYPE, nullptr);
  const std::string previous = current != nullptr ? current : "C";
  std::string codeset;
  if (setlocale(LC_CTYPE, name.c_str()) != nullptr) {
    codeset = nl_langinfo(CODESET);
  } else if (NameSaysUtf8(name)) {
    codeset = "UTF-8";
  }
  setlocale(LC_CTYPE, previous.c_str());
  return codeset;
}

const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

// Converts one character's bytes whole; false where the converter has no form for it.
bool ConvertCharacter(iconv_t converter, const char* bytes, std::size_t count, std::string& out) {
  if (converter == kNoConverter) return false;
  char converted[8];
  char* in = const_cast<char*>(bytes);
  size_t inLeft = count;
  char* next = converted;
  size_t outLeft = sizeof converted;
  const bool done =
      iconv(converter, &in, &inLeft, &next, &outLeft) != static_cast<size_t>(-1) && inLeft == 0;
  iconv(converter, nullptr, nullptr, nullptr, nullptr);
  if (done) out.append(converted, static_cast<std::size_t>(next - converted));
  return done;
}

// Bytes in the Shift_JIS character that starts with this byte: two after a lead byte.
std::size_t ShiftJisCharacterLength(unsigned char lead) {
  return (lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xFC) ? 2 : 1;
}

bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

}  // namespace

bool IsTerminal(eStandardStream stream) {
  static const bool output = isatty(STDOUT_FILENO) == 1;
  static const bool error = isatty(STDERR_FILENO) == 1;
  return stream == eStandardStream::kOutput ? output : error;
}

bool StandardInputIsTerminal() {
  static const bool terminal = isatty(STDIN_FILENO) == 1;
  return terminal;
}

bool TerminalTakesText() { return false; }

namespace {

// The locale messages are in: the first of LC_ALL, LC_MESSAGES and LANG that is set and not
// empty, or null.
const char* MessagesLocale() {
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = getenv(variable);
    if (value != nullptr && *value != '\0') return value;
  }
  return nullptr;
}

// The locales in which glibc's gettext passes LANGUAGE over; it reads LANGUAGE in C.UTF-8.
bool IsTheCLocale(const std::string& locale) { return locale == "C" || locale == "POSIX"; }

}  // namespace

std::vector<std::string> MessageLanguages() {
  const char* locale = MessagesLocale();
  if (locale != nullptr && IsTheCLocale(locale)) return {locale};
  const char* list = getenv("LANGUAGE");
  if (list != nullptr && *list != '\0') return LanguageListEntries(list);
  if (locale != nullptr) return {locale};
  return {};
}

std::size_t TerminalColumns(eStandardStream stream) {
  struct winsize size;
  if (!IsTerminal(stream) || ioctl(DescriptorOf(stream), TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

bool TerminalRedrawsLines(eStandardStream stream) {
  const char* kind = getenv("TERM");
  return IsTerminal(stream) && kind != nullptr && *kind != '\0' && std::strcmp(kind, "dumb") != 0;
}

bool TerminalClearsToLineEnd(eStandardStream stream) { return TerminalRedrawsLines(stream); }

eCharacterSet LocaleCharacterSet() {
  static const eCharacterSet characterSet = [] {
    const std::string codeset = LocaleCodeset();
    if (codeset == "UTF-8") return eCharacterSet::kUtf8;
    if (codeset == "SHIFT_JIS" || codeset == "SJIS" || codeset == "CP932") {
      return eCharacterSet::kShiftJis;
    }
    return eCharacterSet::kOther;
  }();
  return characterSet;
}

bool WriteStreamBytes(eStandardStream stream, const char* bytes, std::size_t count) {
  const int fd = DescriptorOf(stream);
  while (count > 0) {
    const ssize_t written = write(fd, bytes, count);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes += written;
    count -= static_cast<std::size_t>(written);
  }
  return true;
}

bool WriteTerminalText(eStandardStream stream, const std::string& utf8) {
  return WriteStreamBytes(stream, utf8.data(), utf8.size());
}

std::string ShiftJisFromUtf8(const std::string& utf8) {
  static const iconv_t converter = iconv_open("CP932", "UTF-8");
  std::string sjis;
  std::size_t i = 0;
  while (i < utf8.size()) {
    const unsigned char lead = static_cast<unsigned char>(utf8[i]);
    if (lead < 0x80) {
      sjis += static_cast<char>(lead);
      ++i;
      continue;
    }
    std::size_t length = Utf8SequenceLength(lead);
    if (length == 0 || i + length > utf8.size()) length = 1;
    if (length == 1 || !ConvertCharacter(converter, utf8.data() + i, length, sjis)) sjis += '?';
    i += length;
  }
  return sjis;
}

std::string TextFromFileName(const std::string& name) {
  // Names in a Shift_JIS locale are Shift_JIS; everywhere else they are taken as UTF-8, which
  // even the C locale's names nearly always are today.
  const bool sjisNames = LocaleCharacterSet() == eCharacterSet::kShiftJis;
  static const iconv_t fromShiftJis = iconv_open("UTF-8", "CP932");
  static const iconv_t utf8Check = iconv_open("UTF-8", "UTF-8");
  std::string text;
  std::size_t i = 0;
  while (i < name.size()) {
    const unsigned char lead = static_cast<unsigned char>(name[i]);
    std::size_t length = sjisNames ? ShiftJisCharacterLength(lead) : Utf8SequenceLength(lead);
    if (length == 0 || i + length > name.size()) length = 1;
    if (IsControl(lead) || (!sjisNames && IsC1Control(name.data() + i, length))) {
      text += '?';
    } else if (lead < 0x80) {
      text += static_cast<char>(lead);
    } else if (!ConvertCharacter(sjisNames ? fromShiftJis : utf8Check, name.data() + i, length,
                                 text)) {
      text += '?';
    }
    i += length;
  }
  return text;
}

void ReadOneInputByte() {
  unsigned char byte;
  while (read(STDIN_FILENO, &byte, 1) < 0 && errno == EINTR) {
  }
}
