#include "splice/metadata.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>

#include "splice/header_notes.h"
#include "splice/little_endian.h"
#include "splice/saturating.h"

namespace {

// What the table does with a chunk.
enum class eRule {
  kFormat,      // the first is the output's format chunk, written from the format record
  kAudio,       // the first is the output's audio
  kCopy,        // copied as it is
  kCopyIfText,  // copied where it holds text only
  kBext,
  kFact,
  kCue,
  kAdtl,
  kLeaveOut,
};

struct sChunkRule {
  const char* id;
  const char* listType;  // for LIST rows: the type the row is for; null for any other type
  eRule rule;
  eHeaderText why;
};

// Every chunk the tool knows and what becomes of it. What describes the whole recording and
// stays true of any part of it is copied; what points into the audio or counts it is rewritten
// for the output; what describes the input's audio as a whole (a digest, levels, loops) or is
// only padding is left out, since no rule keeps it true. A chunk not named here is left out.
constexpr sChunkRule kChunkRules[] = {
    {"fmt ", nullptr, eRule::kFormat, kWhyFormat},
    {"data", nullptr, eRule::kAudio, kWhyAudio},
    {"bext", nullptr, eRule::kBext, kWhyBext},
    {"fact", nullptr, eRule::kFact, kWhyFact},
    {"cue ", nullptr, eRule::kCue, kWhyCue},
    {"LIST", "adtl", eRule::kAdtl, kWhyAdtl},
    {"LIST", "INFO", eRule::kCopy, kWhyInfo},
    {"LIST", nullptr, eRule::kCopyIfText, kWhyTextList},
    {"iXML", nullptr, eRule::kCopy, kWhyXml},
    {"axml", nullptr, eRule::kCopy, kWhyXml},
    {"chna", nullptr, eRule::kCopy, kWhyChna},
    {"plst", nullptr, eRule::kLeaveOut, kWhyPlaylist},
    {"MD5 ", nullptr, eRule::kLeaveOut, kWhyDigest},
    {"PEAK", nullptr, eRule::kLeaveOut, kWhyLevels},
    {"peak", nullptr, eRule::kLeaveOut, kWhyLevels},
    {"levl", nullptr, eRule::kLeaveOut, kWhyLevels},
    {"smpl", nullptr, eRule::kLeaveOut, kWhyLoops},
    {"inst", nullptr, eRule::kLeaveOut, kWhyLoops},
    {"acid", nullptr, eRule::kLeaveOut, kWhyLoops},
    {"dbmd", nullptr, eRule::kLeaveOut, kWhyDolby},
    {"JUNK", nullptr, eRule::kLeaveOut, kWhyPadding},
    {"junk", nullptr, eRule::kLeaveOut, kWhyPadding},
    {"PAD ", nullptr, eRule::kLeaveOut, kWhyPadding},
    {"FLLR", nullptr, eRule::kLeaveOut, kWhyPadding},
};

constexpr sChunkRule kUnknownChunk = {"", nullptr, eRule::kLeaveOut, kWhyUnknownChunk};

// The row for the chunk: its id's, and for a LIST the row of its type before the one for any.
const sChunkRule& RuleFor(const std::string& id, const std::string& listType) {
  for (const sChunkRule& row : kChunkRules) {
    if (id == row.id && (row.listType == nullptr || listType == row.listType)) return row;
  }
  return kUnknownChunk;
}

// A list entry's text may hold tabs and line ends, and NULs that end its strings; any other
// control byte means the entry is data of some kind that the tool cannot vouch for.
bool IsTextByte(unsigned char byte) {
  return byte >= 0x20 ? byte != 0x7F : byte == 0 || byte == '\t' || byte == '\r' || byte == '\n';
}

bool IsPrintableId(const unsigned char* id) {
  for (int i = 0; i < 4; ++i) {
    if (id[i] < 0x20 || id[i] > 0x7E) return false;
  }
  return true;
}

// A LIST of a type the tool does not know is copied only where it is plainly text: a type and
// entries whose sizes fit the list, each with a printable id and a body of text. A list that
// holds audio or other data ("wavl") may describe the input in ways no rule keeps true.
bool HoldsTextOnly(const std::vector<unsigned char>& body) {
  if (body.size() < kListTypeBytes) return false;
  std::size_t at = kListTypeBytes;
  while (at < body.size()) {
    if (body.size() - at < kChunkHeaderBytes || !IsPrintableId(body.data() + at)) return false;
    const std::uint32_t size = ReadLe32(body.data() + at + 4);
    const std::size_t bodyAt = at + kChunkHeaderBytes;
    if (size > body.size() - bodyAt) return false;
    for (std::size_t i = bodyAt; i < bodyAt + size; ++i) {
      if (!IsTextByte(body[i])) return false;
    }
    at = bodyAt + size + (size & 1);
  }
  return true;
}

// The bext chunk (EBU Tech 3285): its fixed fields end at 602, where CodingHistory starts.
constexpr std::size_t kBextFixedBytes = 602;
constexpr std::size_t kTimeReferenceAt = 338;  // 64 bits, samples since midnight
constexpr std::size_t kBextVersionAt = 346;
constexpr std::size_t kLoudnessAt = 412;  // five 16-bit fields, from version 2 on
constexpr int kLoudnessFields = 5;
constexpr std::uint16_t kLoudnessVersion = 2;
// EBU Tech 3285 v2 (2011), 2.3: "If any of these parameters are not being used then their
// values shall be set to 0x7FFF". The input's values describe the whole source, not the cut.
constexpr std::uint16_t kLoudnessNotMeasured = 0x7FFF;

// The fact chunk's one field: the samples a channel holds.
constexpr std::size_t kFactBytes = 4;

// The samples one unit holds: a frame holds one; a block the samples its format chunk gives,
// 0 where it gives none, so that nothing that counts samples can be made true.
std::int64_t SamplesPerUnit(const sWaveFormat& format) {
  if (CountsSampleFrames(format)) return 1;
  return format.blockAlign > 0 ? SampleCount(format, format.blockAlign) : 0;
}

// The format chunk's rules ask for a fact chunk in every format but plain PCM.
bool NeedsFact(const sWaveFormat& format) { return FormatCode(format) != kCodePcm; }

std::shared_ptr<const std::vector<unsigned char>> Shared(std::vector<unsigned char> bytes) {
  return std::make_shared<const std::vector<unsigned char>>(std::move(bytes));
}

// The chunk walk for -k: every chunk judged by the table, and the bodies of those carried read
// within the bounds.
class MetadataReader : public ChunkVisitor {
 public:
  MetadataReader(ByteSource& input, const sWaveFormat& format, sInputMetadata& metadata)
      : input_(input), metadata_(metadata) {
    metadata_.samplesPerUnit = SamplesPerUnit(format);
    metadata_.needsFact = NeedsFact(format);
  }

  eWalkOn Visit(const sChunkSeen& chunk) override {
    if (chunk.id == "data" && !haveAudio_) audioAt_ = chunk.offset;
    sChunkVerdict verdict;
    verdict.chunk = chunk;
    if (chunk.id == "LIST" && !ReadListType(chunk, verdict.listType)) return eWalkOn::kStop;
    const sChunkRule& rule = RuleFor(chunk.id, verdict.listType);
    verdict.why = rule.why;
    if (!Judge(rule, chunk, verdict)) return eWalkOn::kStop;
    if (metadata_.listed.size() < kMaxListedChunks) {
      if (rule.rule == eRule::kAdtl) adtlVerdict_ = metadata_.listed.size();
      metadata_.listed.push_back(verdict);
    }
    ++metadata_.chunkCount;
    return eWalkOn::kNextChunk;
  }

  // True where the walk met the first data chunk at offset, where the header reader found it.
  bool FoundAudioAt(std::int64_t offset) const { return audioAt_ == offset; }

  // What the walk ended with; once it is over, the labels and markers are tied together and the
  // fact chunk a format needs is added where the input lacked one.
  StageResult Finish(StageResult walk) {
    if (failure_) return failure_;
    if (walk) return walk;
    if (adtlBody_ && !cueCarried_) DropLabels();
    if (cueCarried_) {
      metadata_.markers = std::make_shared<const MarkerIndex>(cuePoints_, std::move(adtl_), adtlBody_);
    }
    if (metadata_.needsFact && !haveFact_ && metadata_.samplesPerUnit > 0) {
      metadata_.carried.insert(metadata_.carried.begin(), {eCarry::kFact, "fact", nullptr});
      metadata_.factAdded = true;
    }
    return std::nullopt;
  }

 private:
  // The most adtl entries read: a few for each cue point.
  static constexpr std::size_t kMaxAdtlEntries = 4 * kMaxInputMarkers;

  bool ReadListType(const sChunkSeen& chunk, std::string& type) {
    std::vector<unsigned char> bytes;
    if (!ReadBody(chunk, kListTypeBytes, bytes)) return false;
    if (bytes.size() == kListTypeBytes) type.assign(bytes.begin(), bytes.end());
    return true;
  }

  // Decides the chunk's fate, reading its body where it is carried; false on a read failure.
  bool Judge(const sChunkRule& rule, const sChunkSeen& chunk, sChunkVerdict& verdict) {
    switch (rule.rule) {
      case eRule::kFormat:
        return FirstOf(haveFormat_) ? Settle(verdict, eChunkFate::kKept)
                                    : LeaveOut(verdict, kWhySecond);
      case eRule::kAudio:
        return FirstOf(haveAudio_) ? Settle(verdict, eChunkFate::kRewritten)
                                   : LeaveOut(verdict, kWhySecond);
      case eRule::kLeaveOut:
        return Settle(verdict, eChunkFate::kLeftOut);
      case eRule::kFact:
        // The output's count is worked out from its audio: nothing of the input's body is used.
        if (!FirstOf(haveFact_)) return LeaveOut(verdict, kWhySecond);
        if (metadata_.samplesPerUnit <= 0) return LeaveOut(verdict, kWhyNoSampleCount);
        metadata_.carried.push_back({eCarry::kFact, chunk.id, nullptr});
        return Settle(verdict, eChunkFate::kRewritten);
      case eRule::kBext:
        return Carry(chunk, verdict, eCarry::kBext, haveBext_);
      case eRule::kCue:
        return Carry(chunk, verdict, eCarry::kCue, haveCue_);
      case eRule::kAdtl:
        return Carry(chunk, verdict, eCarry::kAdtl, haveAdtl_);
      case eRule::kCopy:
      case eRule::kCopyIfText:
        break;
    }
    std::vector<unsigned char> body;
    if (!ReadCarried(chunk, verdict, body)) return !failure_;
    if (rule.rule == eRule::kCopyIfText && !HoldsTextOnly(body)) {
      return LeaveOut(verdict, kWhyNotText);
    }
    Take(chunk, eCarry::kCopy, std::move(body));
    return Settle(verdict, eChunkFate::kKept);
  }

  // The chunks that point into the audio: the first of each kind, where positions can be given
  // in samples, read whole and taken apart.
  bool Carry(const sChunkSeen& chunk, sChunkVerdict& verdict, eCarry carry, bool& seen) {
    if (!FirstOf(seen)) return LeaveOut(verdict, kWhySecond);
    if (metadata_.samplesPerUnit <= 0) return LeaveOut(verdict, kWhyNoSampleCount);
    std::vector<unsigned char> body;
    if (!ReadCarried(chunk, verdict, body)) return !failure_;
    bool cut = false;
    switch (carry) {
      case eCarry::kBext:
        if (body.size() < kBextFixedBytes) return LeaveOut(verdict, kWhyBextShort);
        break;
      case eCarry::kCue:
        cuePoints_ = ReadCuePoints(body, kMaxInputMarkers, cut);
        cueCarried_ = true;
        body.clear();  // the points are what the output is made from
        break;
      case eCarry::kAdtl:
        adtl_ = ReadAdtlEntries(body, kMaxAdtlEntries, cut);
        break;
      case eCarry::kCopy:
      case eCarry::kFact:
        break;
    }
    if (cut) metadata_.markersCut = true;
    const std::shared_ptr<const std::vector<unsigned char>> kept = Take(chunk, carry, std::move(body));
    if (carry == eCarry::kAdtl) adtlBody_ = kept;
    return Settle(verdict, eChunkFate::kRewritten);
  }

  // Reads a carried chunk's body whole, within the bounds; false where it is left out (the
  // verdict says why) or the read failed (failure_ says why).
  bool ReadCarried(const sChunkSeen& chunk, sChunkVerdict& verdict,
                   std::vector<unsigned char>& body) {
    // The first test comes first: a size read from a ds64 table may be near the 64-bit limit.
    if (chunk.size > kMaxCarriedChunkBytes ||
        carriedBytes_ + kChunkHeaderBytes + chunk.size + (chunk.size & 1) > kMaxCarriedBytes) {
      LeaveOut(verdict, kWhyTooLarge);
      return false;
    }
    if (!ReadBody(chunk, static_cast<std::size_t>(chunk.size), body)) return false;
    if (static_cast<std::int64_t>(body.size()) < chunk.size) {
      LeaveOut(verdict, kWhyCutShort);
      return false;
    }
    return true;
  }

  bool ReadBody(const sChunkSeen& chunk, std::size_t maxBytes, std::vector<unsigned char>& body) {
    if (StageResult failed = ReadChunkBody(input_, chunk, maxBytes, body)) {
      failure_ = std::move(failed);
      return false;
    }
    return true;
  }

  // Carries the chunk, counting what it read of the input against the header's bound.
  std::shared_ptr<const std::vector<unsigned char>> Take(const sChunkSeen& chunk, eCarry carry,
                                                         std::vector<unsigned char> body) {
    carriedBytes_ += kChunkHeaderBytes + chunk.size + (chunk.size & 1);
    std::shared_ptr<const std::vector<unsigned char>> shared = Shared(std::move(body));
    metadata_.carried.push_back({carry, chunk.id, shared});
    return shared;
  }

  // Labels with no cue chunk name nothing the output holds.
  void DropLabels() {
    for (auto at = metadata_.carried.begin(); at != metadata_.carried.end(); ++at) {
      if (at->carry == eCarry::kAdtl) {
        metadata_.carried.erase(at);
        break;
      }
    }
    if (adtlVerdict_ < metadata_.listed.size()) {
      metadata_.listed[adtlVerdict_].fate = eChunkFate::kLeftOut;
      metadata_.listed[adtlVerdict_].why = kWhyNoCue;
    }
    adtlBody_.reset();
    adtl_.clear();
  }

  // True the first time it is asked of a kind of chunk.
  static bool FirstOf(bool& seen) {
    const bool first = !seen;
    seen = true;
    return first;
  }

  // The fate the table gives, for the table's reason.
  static bool Settle(sChunkVerdict& verdict, eChunkFate fate) {
    verdict.fate = fate;
    return true;
  }

  static bool LeaveOut(sChunkVerdict& verdict, eHeaderText why) {
    verdict.fate = eChunkFate::kLeftOut;
    verdict.why = why;
    return true;
  }

  ByteSource& input_;
  sInputMetadata& metadata_;
  StageResult failure_;
  std::int64_t carriedBytes_ = 0;
  bool haveFormat_ = false, haveAudio_ = false, haveBext_ = false, haveFact_ = false;
  bool haveCue_ = false, haveAdtl_ = false, cueCarried_ = false;
  std::vector<sCuePoint> cuePoints_;
  std::vector<sAdtlEntry> adtl_;
  std::shared_ptr<const std::vector<unsigned char>> adtlBody_;
  std::size_t adtlVerdict_ = static_cast<std::size_t>(-1);
  std::int64_t audioAt_ = -1;
};

// A plain header with an odd format chunk has no pad byte, so a walk by the sizes would lose
// its way after it: such a file holds the format and data chunks and nothing to carry, as does
// one whose walk finds its audio elsewhere than the plain form does.
bool WalkFindsTheChunks(const sWaveFormat& format, const sHeaderLayout& layout) {
  return layout.walked || (format.fmtSize & 1) == 0;
}

void JudgePlainHeader(const sWaveFormat& format, const sHeaderLayout& layout,
                      sInputMetadata& metadata) {
  const sChunkSeen fmt = {"fmt ", layout.formatOffset, format.fmtSize,
                          static_cast<std::uint32_t>(format.fmtSize)};
  const sChunkSeen data = {"data", layout.dataStart - kChunkHeaderBytes, layout.audioBytes,
                           format.declaredDataSize};
  metadata.listed = {{fmt, "", eChunkFate::kKept, kWhyFormat},
                     {data, "", eChunkFate::kRewritten, kWhyAudio}};
  metadata.chunkCount = 2;
  metadata.samplesPerUnit = SamplesPerUnit(format);
  metadata.needsFact = NeedsFact(format);
  if (metadata.needsFact && metadata.samplesPerUnit > 0) {
    metadata.carried.push_back({eCarry::kFact, "fact", nullptr});
    metadata.factAdded = true;
  }
}

}  // namespace

StageResult ReadInputMetadata(ByteSource& input, const sWaveFormat& format,
                              const sHeaderLayout& layout, sInputMetadata& metadata) {
  metadata = sInputMetadata();
  if (WalkFindsTheChunks(format, layout)) {
    MetadataReader reader(input, format, metadata);
    std::string form;
    if (StageResult failed = reader.Finish(WalkChunkList(input, reader, form))) return failed;
    if (reader.FoundAudioAt(layout.dataStart - kChunkHeaderBytes)) return std::nullopt;
    // The plain form reads a file whose RIFF size ends before its audio, and the walk, which
    // stops there, then finds no chunk that is the file's.
    metadata = sInputMetadata();
  }
  JudgePlainHeader(format, layout, metadata);
  return std::nullopt;
}

std::string ToolInCodingHistory() { return std::string("kutsel ") + KUTSEL_VERSION; }

namespace {

// CodingHistory is text up to its first NUL: ffmpeg and libsndfile end it with one, and the
// readers that show it stop there, so a line after the NUL would never be seen.
std::string CodingHistoryText(const std::vector<unsigned char>& body) {
  const auto from = body.begin() + kBextFixedBytes;
  const auto nul = std::find(from, body.end(), 0);
  return std::string(from, nul);
}

// EBU R 98 puts each line of the history on its own, ended by CR LF.
bool EndsWithLineEnd(const std::string& text) {
  return text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0;
}

// The TimeReference moved to the output's first sample: held at the largest count where the sum
// passes 64 bits, since a wrapped count would name a time near midnight that no sample had.
std::uint64_t MovedTimeReference(std::uint64_t reference, std::uint64_t firstSample) {
  return reference > UINT64_MAX - firstSample ? UINT64_MAX : reference + firstSample;
}

}  // namespace

std::vector<unsigned char> RewrittenBext(const std::vector<unsigned char>& body, bool moved,
                                         std::uint64_t firstSample,
                                         const std::string& historyLine) {
  if (body.size() < kBextFixedBytes) return {};
  std::vector<unsigned char> bext(body.begin(), body.begin() + kBextFixedBytes);
  if (moved) {
    const std::uint64_t reference = ReadLe64(&bext[kTimeReferenceAt]);
    PutLe64(&bext[kTimeReferenceAt], MovedTimeReference(reference, firstSample));
  }
  // A version 1 chunk's bytes here are reserved and kept as they are.
  if (ReadLe16(&bext[kBextVersionAt]) >= kLoudnessVersion) {
    for (int field = 0; field < kLoudnessFields; ++field) {
      PutLe16(&bext[kLoudnessAt + 2 * field], kLoudnessNotMeasured);
    }
  }
  std::string history = CodingHistoryText(body);
  if (!history.empty() && !EndsWithLineEnd(history)) history += "\r\n";
  history += historyLine;
  bext.insert(bext.end(), history.begin(), history.end());
  return bext;
}

// EBU R 98's fields for what this tool wrote: A= the coding (PCM, integer or float alike; R 98
// names no code for the other formats, which get none), F= the rate, W= the bits a sample as the
// format chunk gives them, M= mono or stereo (R 98 names no mode for more channels), T= the tool.
std::string CodingHistoryLine(const sWaveFormat& format, const std::string& tool) {
  const std::int32_t code = FormatCode(format);
  std::string line = code == kCodePcm || code == kCodeFloat ? "A=PCM," : "";
  line += "F=" + std::to_string(format.sampleRate) + ",W=" + std::to_string(format.bitsPerSample);
  if (format.channels == 1) line += ",M=mono";
  if (format.channels == 2) line += ",M=stereo";
  return line + ",T=" + tool + "\r\n";
}

namespace {

// fact holds 32 bits; past them (an RF64 output) the count is in ds64 and fact says so by the
// value RF64 gives every 32-bit size it leaves to ds64.
std::vector<unsigned char> FactBody(std::int64_t samples) {
  std::vector<unsigned char> body(kFactBytes);
  const bool fits = samples >= 0 && samples <= std::numeric_limits<std::uint32_t>::max();
  PutLe32(body.data(), fits ? static_cast<std::uint32_t>(samples) : kSizeInDs64);
  return body;
}

void AppendAll(const sOutputMetadata& output, WaveHeaderBuilder& builder) {
  for (const sOutputChunk& chunk : output.chunks) {
    builder.AppendChunk(chunk.id.c_str(), chunk.body->data(), chunk.body->size());
  }
}

}  // namespace

MetadataRewrite::MetadataRewrite(const sInputMetadata& input, const sWaveFormat& format)
    : input_(input), format_(format) {
  if (input_.markers) markers_ = std::make_unique<MarkerPlacement>(*input_.markers);
}

void MetadataRewrite::AddPiece(const sAudioPiece& piece) {
  const std::int64_t perUnit = input_.samplesPerUnit;
  if (perUnit <= 0) return;
  const std::int64_t start = SaturatingMultiply(piece.inputStart, perUnit);
  if (!holdsAudio_) {
    holdsAudio_ = true;
    firstSample_ = start;
  }
  if (markers_) {
    markers_->AddPiece(start, SaturatingMultiply(piece.units, perUnit),
                       SaturatingMultiply(piece.outputStart, perUnit));
  }
}

bool MetadataRewrite::WantsMorePieces() const {
  return !holdsAudio_ || (markers_ && !markers_->Full());
}

sOutputMetadata MetadataRewrite::Finish(std::int64_t dataBytes, const std::string& tool) const {
  sOutputMetadata output;
  for (const sCarriedChunk& carried : input_.carried) {
    switch (carried.carry) {
      case eCarry::kCopy:
        output.chunks.push_back({carried.id, carried.body});
        break;
      case eCarry::kBext: {
        std::vector<unsigned char> bext = RewrittenBext(
            *carried.body, holdsAudio_, static_cast<std::uint64_t>(firstSample_),
            CodingHistoryLine(format_, tool));
        output.hasTimeReference = true;
        output.timeReferenceMoved = holdsAudio_;
        output.timeReference = ReadLe64(&bext[kTimeReferenceAt]);
        output.chunks.push_back({carried.id, Shared(std::move(bext))});
        break;
      }
      case eCarry::kFact:
        output.chunks.push_back({carried.id, Shared(FactBody(SampleCount(format_, dataBytes)))});
        break;
      case eCarry::kCue:
        output.cueWritten = markers_ && markers_->Count() > 0;
        if (output.cueWritten) output.chunks.push_back({carried.id, Shared(markers_->CueBody())});
        break;
      case eCarry::kAdtl:
        output.adtlWritten = markers_ && markers_->Count() > 0 && markers_->HasLabels();
        if (output.adtlWritten) output.chunks.push_back({carried.id, Shared(markers_->AdtlBody())});
        break;
    }
  }
  if (markers_) {
    output.markers = markers_->Count();
    output.markersLeftOut = input_.markersCut || markers_->LeftSomeOut();
  }
  return output;
}

sOutputMetadata RewriteForSpans(const sInputMetadata& input, const sWaveFormat& format,
                                const SpanUnits& units, std::size_t first, std::size_t last,
                                std::int64_t dataBytes, const std::string& tool) {
  MetadataRewrite rewrite(input, format);
  ForEachAudioPiece(units, first, last, [&rewrite](const sAudioPiece& piece) {
    rewrite.AddPiece(piece);
    return rewrite.WantsMorePieces();
  });
  return rewrite.Finish(dataBytes, tool);
}

sOutputChunks OutputChunksOf(std::shared_ptr<const sOutputMetadata> output) {
  return {[output](WaveHeaderBuilder& builder) { AppendAll(*output, builder); }, true};
}

std::string TimeOfDay(std::uint64_t samples, std::int32_t rate) {
  if (rate <= 0) return "";
  const std::uint64_t perSecond = static_cast<std::uint64_t>(rate);
  const std::uint64_t seconds = samples / perSecond;
  const std::uint64_t milliseconds = samples % perSecond * 1000 / perSecond;
  char text[48];
  std::snprintf(text, sizeof text, "%02llu:%02u:%02u.%03u",
                static_cast<unsigned long long>(seconds / 3600),
                static_cast<unsigned>(seconds / 60 % 60), static_cast<unsigned>(seconds % 60),
                static_cast<unsigned>(milliseconds));
  return text;
}

namespace {

eHeaderText FateOpening(eChunkFate fate) {
  switch (fate) {
    case eChunkFate::kKept:
      return kKeepKeptOpen;
    case eChunkFate::kRewritten:
      return kKeepRewrittenOpen;
    case eChunkFate::kLeftOut:
      break;
  }
  return kKeepLeftOutOpen;
}

std::string Why(eHeaderText why) {
  return HeaderText(kKeepWhyOpen) + std::string(HeaderText(why)) + HeaderText(kKeepWhyClose);
}

// A marker chunk the input has is not written where no marker lies in this output.
sChunkVerdict AsWritten(sChunkVerdict verdict, const sOutputMetadata& output) {
  if (verdict.fate != eChunkFate::kRewritten) return verdict;
  const bool cue = verdict.chunk.id == "cue ";
  const bool adtl = verdict.chunk.id == "LIST" && verdict.listType == "adtl";
  if ((cue && !output.cueWritten) || (adtl && !output.adtlWritten)) {
    verdict.fate = eChunkFate::kLeftOut;
    verdict.why = kWhyNoMarkers;
  }
  return verdict;
}

std::string VerdictLine(const sChunkVerdict& verdict) {
  std::string id = ShownId(verdict.chunk.id);
  if (!verdict.listType.empty()) id += "/" + ShownId(verdict.listType);
  return HeaderText(FateOpening(verdict.fate)) + id + HeaderText(kListSkippedAt) +
         std::to_string(verdict.chunk.offset) + HeaderText(kListSizeOf) +
         std::to_string(verdict.chunk.size) + HeaderText(kListBytes) + Why(verdict.why);
}

// A line for a chunk that has no place in the input to give: the ds64 chunk, a fact added.
std::string PlacelessLine(eHeaderText opening, const char* id, eHeaderText why) {
  return HeaderText(opening) + std::string(id) + HeaderText(kKeepChunkClose) + Why(why);
}

std::string TimeReferenceLine(const sOutputMetadata& output, std::int32_t rate) {
  const std::string time = TimeOfDay(output.timeReference, rate);
  std::string line = HeaderText(kKeepTimeReference) + std::to_string(output.timeReference);
  line += time.empty() ? std::string(HeaderText(kKeepSamplesAlone))
                       : HeaderText(kKeepSamples) + time + HeaderText(kKeepWhyClose);
  if (!output.timeReferenceMoved) line += HeaderText(kKeepTimeAsItWas);
  return line;
}

}  // namespace

std::vector<std::string> KeptMetadataLines(const sInputMetadata& input,
                                           const sOutputMetadata& output,
                                           const sHeaderLayout& layout, const sWaveFormat& format,
                                           std::int64_t dataBytes) {
  std::vector<std::string> lines;
  const bool wideInput = layout.form != "RIFF";
  if (wideInput) lines.push_back(HeaderText(kListForm) + ShownId(layout.form));
  const sOutputChunks chunks = {
      [&output](WaveHeaderBuilder& builder) { AppendAll(output, builder); }, true};
  const sOutputHeader header = BuildOutputHeader(format, dataBytes, chunks);
  const bool wideOutput = header.bytes.size() >= 4 && std::memcmp(header.bytes.data(), "RF64", 4) == 0;
  if (wideInput || wideOutput) {
    lines.push_back(PlacelessLine(!wideOutput ? kKeepLeftOutOpen
                                  : wideInput ? kKeepRewrittenOpen
                                              : kKeepAddedOpen,
                                  "ds64", wideOutput ? kWhyDs64Added : kWhyDs64Dropped));
  }
  for (const sChunkVerdict& verdict : input.listed) lines.push_back(VerdictLine(AsWritten(verdict, output)));
  const std::int64_t unlisted = input.chunkCount - static_cast<std::int64_t>(input.listed.size());
  if (unlisted > 0) {
    lines.push_back(HeaderText(kListMoreOpen) + std::to_string(unlisted) + HeaderText(kKeepMoreClose));
  }
  if (input.factAdded) lines.push_back(PlacelessLine(kKeepAddedOpen, "fact", kWhyFactNeeded));
  if (output.hasTimeReference) lines.push_back(TimeReferenceLine(output, format.sampleRate));
  if (input.markers) {
    std::string line = HeaderText(kKeepMarkers) + std::to_string(output.markers) + HeaderText(kKeepMarkersClose);
    if (output.markersLeftOut) line += HeaderText(kKeepMarkersLeftOut);
    lines.push_back(line);
  }
  return lines;
}
