// What the stages tell the user, through a narrow interface they are given: none of them prints.
// The console implements it for the program; tests and fuzz targets give their own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/system_error.h"
#include "splice/messages.h"
#include "splice/span.h"

// What ended a stage: the message the run prints and, for the detail line on standard error,
// the file it concerns and the system's reason for it.
struct sFailure {
  // A stage that has no more to say than the message returns just that.
  sFailure(eMessage endingMessage) : message(endingMessage) {}  // NOLINT(runtime/explicit)
  sFailure(eMessage endingMessage, std::string file, sSystemError why)
      : message(endingMessage), fileName(std::move(file)), reason(why) {}

  eMessage message;
  std::string fileName;  // the file it is about, as named; empty where none
  sSystemError reason;   // code 0 where the tool itself refused, without a system call failing
  std::string detail;    // UTF-8 text that says more than the system's reason, where there is
};

// A failure is the message it ends with, as far as which message is concerned.
inline bool operator==(const sFailure& failure, eMessage message) {
  return failure.message == message;
}

inline bool operator==(const sFailure& a, const sFailure& b) { return a.message == b.message; }

// What a stage ended with: nothing when the run goes on, else what ends it.
using StageResult = std::optional<sFailure>;

class Report {
 public:
  virtual ~Report() = default;

  // A line of standard output as the tool has always printed it (a message, a dry-run line),
  // given as UTF-8 text without its line feed.
  virtual void Line(const std::string& text) = 0;

  // The UTF-8 text in the bytes the lines' stream takes (UTF-8 here, the console's encoding
  // there), for EncodedLines: a long dry run encodes the fixed pieces of its lines once.
  virtual std::string EncodedText(const std::string& text) { return text; }

  // Whole lines in the bytes EncodedText gives, each ended by its line feed, handed over at
  // once: printed as Line prints each of them.
  virtual void EncodedLines(const char* bytes, std::size_t size) {
    for (const char* const end = bytes + size; bytes != end;) {
      const char* lineEnd = bytes;
      while (lineEnd != end && *lineEnd != '\n') ++lineEnd;
      Line(std::string(bytes, lineEnd));
      bytes = lineEnd == end ? end : lineEnd + 1;
    }
  }

  // The span echo for standard output: for each span a line "cFrom = " with its start and a
  // line "cTo = " with its end, in seconds as the standard streams write a double by default.
  virtual void Echo(const SpanList& spans) = 0;

  // A line for standard error: a failure's detail, a note or a hint, as UTF-8 text.
  virtual void Diagnostic(const std::string& text) = 0;

  // How far a long copy has come: done of total bytes written. Called often; the console
  // decides whether and when to show it.
  virtual void Progress(std::int64_t done, std::int64_t total) = 0;

  // The long copy is over (finished or failed): whatever shows its progress goes.
  virtual void EndProgress() = 0;

  // Sends out every line held back, in order: before a long stage, a failure and the prompt.
  virtual void Flush() = 0;
};

// Prints one engine message as a line of standard output.
inline void PrintMessage(Report& report, eMessage message) { report.Line(MessageText(message)); }
