// What the tests of the cut-list forms' readers share: a record shown as one line (span, line,
// label, notes, an end at the end of the audio, an entry passed over), and a table of texts run
// through a form's reader.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "splice/form_notes.h"
#include "splice/list_forms.h"
#include "test_support.h"

// The note bits by short names, in bit order.
inline const char* const kNoteNames[] = {"startUnreadable", "startPart",           "endUnreadable",
                                         "endPart",         "cueTimeOver",         "endBeforeStart",
                                         "missingField",    "extraFields",         "noTimeLine",
                                         "noIndex",         "openQuote",           "notWebVtt",
                                         "noFileForInput",  "noRecordingForInput", "pointPastAudio",
                                         "pointsCut"};

inline std::string Seconds(double seconds) {
  char text[40];
  std::snprintf(text, sizeof text, "%.9g", seconds);
  return text;
}

// A record as one line: "LINE FROM TO [LABEL] !note...", "LINE skip !note..." for an entry
// that gives no span, and "end" for an end at the end of the audio.
inline std::string Shown(const sCutListRecord& record) {
  std::string shown = std::to_string(record.line);
  if (record.skipped) {
    shown += " skip";
  } else {
    shown += " " + Seconds(record.span.cFrom) + " " +
             (record.toAudioEnd ? std::string("end") : Seconds(record.span.cTo));
  }
  if (record.hasLabel) shown += " [" + record.label + "]";
  for (unsigned bit = 0; bit < std::size(kNoteNames); ++bit) {
    if ((record.notes & (1u << bit)) != 0) shown += std::string(" !") + kNoteNames[bit];
  }
  return shown;
}

inline std::vector<std::string> ReadAll(const char* form, const Bytes& text,
                                        const std::string& inputName = "dir/song.wav",
                                        bool* readFailed = nullptr) {
  MemoryBytes bytes(text);
  sListContext context;
  context.inputName = inputName;
  context.sampleRate = 100;
  context.audioSamples = 600;
  const std::unique_ptr<CutListRecords> records = FindListForm(form)->read(bytes, context);
  std::vector<std::string> shown;
  const sCutListEnd ending = ReadEveryRecord(
      *records, [&](const sCutListRecord& record) { shown.push_back(Shown(record)); });
  if (readFailed != nullptr) *readFailed = ending.readFailed;
  return shown;
}

struct sReaderCase {
  const char* form;
  const char* what;
  Bytes text;
  std::vector<std::string> records;
};

inline void ExpectCases(const std::vector<sReaderCase>& cases) {
  for (const auto& c : cases) {
    EXPECT_EQ(ReadAll(c.form, c.text), c.records) << c.form << ": " << c.what;
  }
}
