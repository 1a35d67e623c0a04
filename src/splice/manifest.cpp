#include "splice/manifest.h"

#include <charconv>
#include <cstdio>

#include "platform/utf8.h"
#include "splice/saturating.h"

namespace {

bool EndsWithIgnoringCase(const std::string& name, const char* extension) {
  const std::string end = extension;
  if (name.size() < end.size()) return false;
  for (std::size_t i = 0; i < end.size(); ++i) {
    char c = name[name.size() - end.size() + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != end[i]) return false;
  }
  return true;
}

// Seconds of a count of units: the exact quotient of two whole numbers, rounded once.
double SecondsOf(std::int64_t units, const sManifestScale& scale) {
  if (scale.bytesPerSecond <= 0) return 0;
  return static_cast<double>(SaturatingMultiply(units, scale.unitBytes)) /
         static_cast<double>(scale.bytesPerSecond);
}

bool FramesKnown(const sManifestScale& scale) { return scale.samplesPerUnit > 0; }

std::string FramesOf(std::int64_t units, const sManifestScale& scale) {
  return std::to_string(SaturatingMultiply(units, scale.samplesPerUnit));
}

const char* RuleName(eFramesRule rule) {
  return rule == eFramesRule::kNearest ? "nearest" : "truncate";
}

// The length of the UTF-8 character at text[at], or 0 where the bytes there are none: a
// continuation byte out of place, a sequence cut short, an overlong form, a surrogate (which a
// strict decoder, Python's among them, refuses).
std::size_t CharacterLength(const std::string& text, std::size_t at) {
  const unsigned char lead = static_cast<unsigned char>(text[at]);
  const std::size_t length = Utf8SequenceLength(lead);
  if (length == 0 || at + length > text.size()) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    if ((static_cast<unsigned char>(text[at + k]) & 0xC0) != 0x80) return 0;
  }
  const unsigned char second = length > 1 ? static_cast<unsigned char>(text[at + 1]) : 0;
  if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F) ||
      (lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second > 0x8F)) {
    return 0;
  }
  return length;
}

// JSON's string: quotes, backslashes and control characters escaped; UTF-8 as it stands; each
// byte that is no UTF-8 character as U+FFFD, which is all a JSON text may hold in its place.
std::string JsonString(const std::string& text) {
  std::string json = "\"";
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    const std::size_t length = CharacterLength(text, i);
    if (length == 0) {
      json += "\\ufffd";
      ++i;
      continue;
    }
    if (lead == '"' || lead == '\\') {
      json += '\\';
      json += static_cast<char>(lead);
    } else if (lead < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", lead);
      json += escaped;
    } else {
      json.append(text, i, length);
    }
    i += length;
  }
  return json + "\"";
}

// CSV's field: quoted, its quotes doubled, where it holds a comma, a quote or a line end.
std::string CsvField(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

// A label on one line of Audacity's form, where a tab or a line end would start a new field.
std::string LabelText(const std::string& text) {
  std::string label = text;
  for (char& c : label) {
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  }
  return label;
}

std::string SixDecimals(double seconds) {
  char text[64];
  std::snprintf(text, sizeof text, "%.6f", seconds);
  return text;
}

// The fields in their order, each as a name and its text as JSON writes it; frames only where
// known, the time reference only where asked for.
template <typename OnField>
void ForEachField(const sManifestEntry& entry, const sManifestScale& scale, bool timeReferences,
                  bool leaveOutUnknown, OnField onField) {
  const bool frames = FramesKnown(scale);
  onField("file_name", entry.fileName, true);
  onField("index", std::to_string(entry.index), false);
  onField("label", entry.label, true);
  onField("source_start", ShortestDecimal(SecondsOf(entry.sourceStart, scale)), false);
  onField("source_end",
          ShortestDecimal(SecondsOf(SaturatingAdd(entry.sourceStart, entry.units), scale)), false);
  if (frames || !leaveOutUnknown) {
    onField("source_start_frame", frames ? FramesOf(entry.sourceStart, scale) : "", false);
    onField("frames", frames ? FramesOf(entry.units, scale) : "", false);
  }
  onField("output_start", ShortestDecimal(SecondsOf(entry.outputStart, scale)), false);
  if (frames || !leaveOutUnknown) {
    onField("output_start_frame", frames ? FramesOf(entry.outputStart, scale) : "", false);
  }
  onField("bytes", std::to_string(SaturatingMultiply(entry.units, scale.unitBytes)), false);
  onField("source", entry.source, true);
  onField("frames_rule", RuleName(entry.frames), true);
  if (timeReferences) {
    const bool known = entry.timeReference.has_value();
    if (known || !leaveOutUnknown) {
      onField("time_reference", known ? std::to_string(*entry.timeReference) : "", false);
    }
  }
}

}  // namespace

eManifestForm ManifestFormOfName(const std::string& name) {
  if (EndsWithIgnoringCase(name, ".csv")) return eManifestForm::kCsv;
  if (EndsWithIgnoringCase(name, ".txt")) return eManifestForm::kAudacityLabels;
  return eManifestForm::kJsonLines;
}

sManifestScale ManifestScaleOf(const sWaveFormat& format) {
  sManifestScale scale;
  scale.unitBytes = format.blockAlign;
  const bool frames = CountsSampleFrames(format);
  if (format.blockAlign <= 0) return scale;
  if (frames) {
    scale.bytesPerSecond = format.sampleRate > 0
                               ? static_cast<std::int64_t>(format.sampleRate) * format.blockAlign
                               : 0;
    scale.samplesPerUnit = 1;
  } else {
    const std::int32_t byteRate = SignedFrom32(format.byteRate);
    scale.bytesPerSecond = byteRate > 0 ? byteRate : 0;
    // The samples of one block, as the sample count of a ds64 or fact chunk counts them.
    scale.samplesPerUnit = SampleCount(format, format.blockAlign);
  }
  return scale;
}

std::string ShortestDecimal(double value) {
  char text[64];
  const std::to_chars_result written = std::to_chars(text, text + sizeof text, value);
  return std::string(text, written.ptr);
}

std::string ManifestOpening(eManifestForm form, bool timeReferences) {
  if (form != eManifestForm::kCsv) return "";
  std::string header;
  ForEachField(sManifestEntry(), sManifestScale(), timeReferences, false,
               [&header](const char* name, const std::string&, bool) {
                 if (!header.empty()) header += ',';
                 header += name;
               });
  return header + "\n";
}

std::string ManifestLine(eManifestForm form, const sManifestEntry& entry,
                         const sManifestScale& scale, bool timeReferences) {
  if (form == eManifestForm::kAudacityLabels) {
    const double start = SecondsOf(entry.outputStart, scale);
    const double end = SecondsOf(SaturatingAdd(entry.outputStart, entry.units), scale);
    return SixDecimals(start) + "\t" + SixDecimals(end) + "\t" + LabelText(entry.label) + "\n";
  }
  std::string line;
  if (form == eManifestForm::kCsv) {
    ForEachField(entry, scale, timeReferences, false,
                 [&line](const char*, const std::string& value, bool text) {
                   if (!line.empty()) line += ',';
                   line += text ? CsvField(value) : value;
                 });
    return line + "\n";
  }
  ForEachField(entry, scale, timeReferences, true,
               [&line](const char* name, const std::string& value, bool text) {
                 line += line.empty() ? "{\"" : ",\"";
                 line += name;
                 line += "\":";
                 line += text ? JsonString(value) : value;
               });
  return line + "}\n";
}
