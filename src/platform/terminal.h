// The terminal as the system offers it: which standard stream is a terminal, the character set of
// the user's locale, writing bytes or text to a standard stream, and the conversions between
// text and the bytes a stream takes. terminal_posix.cpp and terminal_win32.cpp each implement all
// of it; what goes where, and when, is decided above this layer (src/app/console.h).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

enum class eStandardStream { kOutput, kError };

// True when the stream is a terminal (on Windows, a console), decided once.
bool IsTerminal(eStandardStream stream);

// True when standard input is a terminal (on Windows, a console), decided once.
bool StandardInputIsTerminal();

// True where a terminal is given text rather than bytes: the Windows console shows every
// character through WriteConsoleW, whatever its code page.
bool TerminalTakesText();

// The width in columns of the terminal the stream is on (POSIX: TIOCGWINSZ; Windows: the console
// window's width); 0 where it is no terminal or the system does not say.
std::size_t TerminalColumns(eStandardStream stream);

// True where the terminal the stream is on can redraw a line in place. POSIX: TERM names a
// terminal, and not "dumb" (Emacs's shell buffer and other plain screens say so); a terminal
// whose kind is unset is taken as dumb too. Windows: every console, unless TERM says "dumb".
bool TerminalRedrawsLines(eStandardStream stream);

// True where that terminal clears from the cursor to the end of its line on ESC [ K: every
// POSIX terminal that redraws lines; a Windows console where virtual-terminal sequences are on
// or can be turned on for it.
bool TerminalClearsToLineEnd(eStandardStream stream);

// The character set the user's locale names (POSIX: LC_ALL, LC_CTYPE, LANG), as far as the
// tool's text cares.
enum class eCharacterSet { kShiftJis, kUtf8, kOther };
eCharacterSet LocaleCharacterSet();

// Writes all the bytes to the stream's file descriptor or handle, retrying short writes; false
// when they could not all be written (a closed pipe, a full disk).
bool WriteStreamBytes(eStandardStream stream, const char* bytes, std::size_t count);

// Writes UTF-8 text to a terminal that takes text (see TerminalTakesText); false on a failure.
bool WriteTerminalText(eStandardStream stream, const std::string& utf8);

// The languages the user asks for messages in, best first, as the system names them
// ("en_US.UTF-8", "ja", "C"). POSIX: the locale (the first of LC_ALL, LC_MESSAGES and LANG that
// is set and not empty) where it is C or POSIX, which gettext's programs keep untranslated
// whatever LANGUAGE says; else LANGUAGE's entries (a list split at ':') where it is set; else
// the locale. Windows: LANGUAGE's entries, else the user's display language
// (GetUserDefaultUILanguage, as "ja", "en" or "other"). Empty where none is set.
std::vector<std::string> MessageLanguages();

// UTF-8 text as Shift_JIS (code page 932) bytes: '?' for each character that has no Shift_JIS
// form and for each byte that is not part of a UTF-8 character.
std::string ShiftJisFromUtf8(const std::string& utf8);

// A file name as UTF-8 text for a message line: on Windows the name is UTF-8 already; on POSIX
// a name is read as Shift_JIS in a Shift_JIS locale and as UTF-8 everywhere else. A byte that
// is no character there becomes '?', and so does a control character (a line feed in a name
// must not end the line).
std::string TextFromFileName(const std::string& name);

// Reads exactly one byte of standard input, unbuffered, so whatever follows stays for the
// caller; returns at once at the end of input or on an error.
void ReadOneInputByte();
