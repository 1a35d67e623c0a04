// A report that keeps what the stages tell it, so module tests read it as text, without the
// console and its streams.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/echo_lines.h"
#include "splice/report.h"

class CapturedReport : public Report {
 public:
  void Line(const std::string& text) override { lines.push_back(text); }
  // The echo as the console makes it, one line at a time.
  void Echo(const SpanList& spans) override {
    MakeEchoBlocks(spans, [this](const char* text, std::size_t size) {
      const std::string block(text, size);
      for (std::size_t at = 0; at < block.size();) {
        const std::size_t end = block.find('\n', at);
        lines.push_back(block.substr(at, end - at));
        at = end + 1;
      }
    });
  }
  void Diagnostic(const std::string& text) override { diagnostics.push_back(text); }
  void Progress(std::int64_t done, std::int64_t total) override {
    lastDone = done;
    lastTotal = total;
    ++progressCalls;
  }
  void EndProgress() override { ++progressEnds; }
  void Flush() override { ++flushes; }

  // The standard-output lines, each ended by a line feed, as the console would join them.
  std::string Text() const {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
  }

  std::vector<std::string> lines;
  std::vector<std::string> diagnostics;
  std::int64_t lastDone = 0;
  std::int64_t lastTotal = 0;
  int progressCalls = 0;
  int progressEnds = 0;
  int flushes = 0;
};
