// Fuzzes the readers of the cut-list forms other than .ktl: the first byte picks the form (SRT,
// WebVTT, CUE, LosslessCut's CSV, Kaldi's segments, or the input's own markers, for which the
// rest is a WAVE file); the rest is the list. Every record must be what the readers promise
// (an entry without a span has a note, a label is UTF-8 within its bound), a record that runs
// to the end of the audio must end on its last frame under either rule, a source that fails
// part-way must say so, and the rest read as a time must give the same double both ways.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "splice/audio_end.h"
#include "splice/form_times.h"
#include "splice/list_forms.h"
#include "splice/list_label.h"
#include "splice/powers_of_ten.h"
#include "splice/span_rule.h"

namespace {

const char* const kForms[] = {"srt", "vtt", "cue", "csv", "kaldi", "cues"};

// Whether the text is UTF-8 through and through, as a label must be.
bool IsUtf8(const std::string& text) {
  std::string copy;
  return AppendLabelText(copy, text.data(), text.size()) && copy == text;
}

// An exact decimal that one correctly rounded division gives the double of must give the one
// the reader gave.
void CheckExactAgainstDouble(const sFormTime& time) {
  const sExactTime& exact = time.exact;
  if (!exact.exact || exact.divisor != 1 || exact.numerator > (std::uint64_t{1} << 53) ||
      exact.decimals > kLargestExactPowerOfTen) {
    return;
  }
  const double magnitude = static_cast<double>(exact.numerator) / kExactPowersOfTen[exact.decimals];
  const double value = exact.negative ? -magnitude : magnitude;
  if (std::memcmp(&value, &time.seconds, sizeof value) != 0 && value != time.seconds) std::abort();
}

void CheckRecord(const sCutListRecord& record, const sSpanRule& nearest,
                 const sSpanRule& truncate) {
  if (record.skipped && record.notes == 0) std::abort();
  if (!record.hasLabel && !record.label.empty()) std::abort();
  if (record.label.size() > kMaxLabelBytes || !IsUtf8(record.label)) std::abort();
  if (record.skipped || !record.toAudioEnd) return;
  const double from = record.span.cFrom;
  if (!(from >= 0 && from < 6)) return;
  for (const sSpanRule* rule : {&nearest, &truncate}) {
    sCutListRecord ended = record;
    const sAudioEnd end = AudioEndOf(*rule);
    EndAtAudioEnd(end, ended);
    const sUnitSpan units = UnitsToAudioEnd(ended, end, *rule);
    if (units.count > 0 && units.start + units.count != 600) std::abort();
    // The nearest rule puts the exact end on the last frame itself.
    if (rule == &nearest && NearestUnit(ended.span.cTo, ended.exactTo, *rule) != 600) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const char* name = kForms[data[0] % (sizeof kForms / sizeof kForms[0])];
  const sListForm& form = *FindListForm(name);
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  // A minute of 100 Hz audio in 4-byte frames, 600 of them.
  sWaveFormat format;
  format.sampleRate = 100;
  format.blockAlign = 4;
  format.byteRate = 400;
  const sSpanRule nearest = SpanRuleOf(format, 2400, eFramesRule::kNearest);
  const sSpanRule truncate = SpanRuleOf(format, 2400, eFramesRule::kTruncate);
  sListContext context;
  context.inputName = "dir/song.wav";
  context.sampleRate = 100;
  context.audioSamples = 600;

  MemoryBytes bytes(text);
  std::size_t count = 0;
  ReadEveryRecord(*form.read(bytes, context), [&](const sCutListRecord& record) {
    CheckRecord(record, nearest, truncate);
    ++count;
  });
  // A record needs a line of its own (a marker, 24 bytes), and a list note one more.
  if (count > text.size() + 1) std::abort();

  // A list that fails part-way is read up to there and then fails, never ends early.
  if (form.source == eListSource::kListFile && !text.empty()) {
    MemoryBytes failing(text, static_cast<std::int64_t>(text.size() / 2));
    const sCutListEnd ending =
        ReadEveryRecord(*form.read(failing, context), [](const sCutListRecord&) {});
    if (!ending.readFailed) std::abort();
  }

  sFormTime time;
  if (ReadSecondsField(text.data(), text.size(), time)) CheckExactAgainstDouble(time);
  const char* at = text.data();
  if (ReadClockTime(at, text.data() + text.size(), time)) {
    if (at <= text.data() || at > text.data() + text.size()) std::abort();
    CheckExactAgainstDouble(time);
  }
  at = text.data();
  if (ReadCueTime(at, text.data() + text.size(), time)) {
    if (!time.exact.exact || time.exact.divisor != 75) std::abort();
  }
  return 0;
}
