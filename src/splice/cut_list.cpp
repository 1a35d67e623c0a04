#include "splice/cut_list.h"

#include <cstdlib>

#include "splice/platform.h"
#include "splice/messages.h"

// The program never calls setlocale, so strtod reads with the "C" locale's '.' whatever the
// user's environment says, and takes everything atof takes (signs, exponents, inf, nan).
double FieldValue(const std::string& field) { return std::strtod(field.c_str(), nullptr); }

static bool IsLeadingSpace(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Reads up to and including the delimiter into field, without the delimiter and without the
// leading white space that strtod would skip anyway (so runs of blank lines cost no memory).
// Returns false when the stream ended, or failed, before the delimiter.
static bool ReadField(std::FILE* stream, char delimiter, std::string& field) {
  field.clear();
  int c;
  while ((c = getc_unlocked(stream)) != EOF) {
    if (c == delimiter) return true;
    if (field.empty() && IsLeadingSpace(c)) continue;
    field.push_back(static_cast<char>(c));
  }
  return false;
}

void ReadCutList(std::FILE* cutList, const sWaveFormat& format, std::vector<sCRange>& spans,
                 std::int64_t& dataBytes) {
  std::string field;
  while (ReadField(cutList, ',', field)) {
    sCRange span;
    span.cFrom = FieldValue(field);
    ReadField(cutList, '\n', field);
    span.cTo = FieldValue(field);
    spans.push_back(span);
    dataBytes = SaturatingAdd(dataBytes, SpanLengthBytes(span, format));
  }
}

// The standard streams' default notation is %g: six significant digits, trailing zeros
// dropped, exponent form below 1e-4 and from 1e6 on.
static std::string FormatSeconds(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", seconds);
  return text;
}

void EchoCutList(const std::vector<sCRange>& spans) {
  for (const sCRange& span : spans) {
    PrintMessageLine(kEchoFromLabel + FormatSeconds(span.cFrom));
    PrintMessageLine(kEchoToLabel + FormatSeconds(span.cTo));
  }
}

bool RunCutListStage(const std::string& cutListName, const sWaveFormat& format,
                     std::vector<sCRange>& spans, std::int64_t& dataBytes) {
  FileStream cutList = OpenTextFileForReading(cutListName);
  if (!cutList) {
    PrintMessageLine(kMsgKtlOpenFailed);
    return false;
  }
  ReadCutList(cutList.get(), format, spans, dataBytes);
  CloseFileStream(cutList);
  EchoCutList(spans);
  return true;
}
