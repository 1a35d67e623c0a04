// The one room that owns standard output and standard error. It knows whether each is a
// terminal and which encoding each takes; it writes a terminal line by line and a file or a
// pipe in large blocks, sends everything out when asked (before a long stage, a failure, the
// prompt, and at the end), and keeps a transient progress line on a terminal's standard error,
// redrawn in place and erased before any other line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/terminal.h"
#include "splice/report.h"

// How text reaches one stream.
enum class eEncoding {
  kShiftJis,     // code page 932 bytes, the tool's own since its first release
  kUtf8,         // UTF-8 bytes, for a terminal of a UTF-8 locale
  kTerminalText  // text handed to a console that shows any character (Windows)
};

class Console : public Report {
 public:
  Console();
  ~Console() override;
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  void Line(const std::string& text) override;
  std::string EncodedText(const std::string& text) override;
  void EncodedLines(const char* bytes, std::size_t size) override;
  void Echo(const SpanList& spans) override;
  void Diagnostic(const std::string& text) override;
  void Progress(std::int64_t done, std::int64_t total) override;
  void EndProgress() override;
  void Flush() override;

  // Sends everything out, then reads one byte of standard input; returns at once at its end.
  // Where standard input is a terminal but the lines go elsewhere (kutsel rec.wav > log.txt
  // typed at a terminal), nobody can see the prompt they would have to answer: it returns at
  // once there too.
  void WaitForOneByte();

  // From now on the lines that standard output would get go to standard error instead: standard
  // output carries the spliced audio.
  void MoveLinesToStandardError() { lines_ = &error_; }

  // From now on no progress line is drawn, whatever standard error is.
  void HideProgress() { statusShown_ = false; }

 private:
  struct sStream {
    eStandardStream which;
    bool terminal;
    eEncoding encoding;
    std::string held;  // bytes not yet written: a block for a file or a pipe
  };

  void Write(sStream& stream, const std::string& text);
  void Hold(sStream& stream, const char* bytes, std::size_t size);
  void Send(sStream& stream);
  void ShowStatus(const std::string& text);
  void EraseStatus();
  void WriteStatus(const std::string& text);

  sStream output_;
  sStream error_;
  bool statusShown_;   // standard error is a terminal that can redraw a line in place
  bool statusClears_;  // and it clears to the end of a line on ESC [ K
  sStream* lines_ = &output_;  // where Line and EncodedLines go
  double progressStart_ = -1;  // when the first progress of this copy came; -1 for none yet
  double lastDrawn_ = 0;
  std::size_t statusColumns_ = 0;  // the width of the status line on the screen; 0 for none
};

// The progress line's text: bytes written of the total, percent, rate and time left.
std::string ProgressText(std::int64_t done, std::int64_t total, double seconds);
