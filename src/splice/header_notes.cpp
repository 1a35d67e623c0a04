#include "splice/header_notes.h"

#include <cstdint>

std::string ShownId(const std::string& id) {
  std::string shown = id;
  for (char& c : shown) {
    if (c < 0x20 || c > 0x7E) c = '?';
  }
  return shown;
}

namespace {

std::string Number(std::int64_t value) { return std::to_string(value); }

}  // namespace

std::string RefusalHintText(const sHeaderLayout& layout) {
  const std::string open = HeaderText(kHintChunkOpen);
  switch (layout.refusal) {
    case eRefusalCause::kNone:
      break;
    case eRefusalCause::kWideForm:
      return open + ShownId(layout.form) + HeaderText(kHintWideFormClose);
    case eRefusalCause::kChunkBeforeFormat:
      return open + ShownId(layout.refusalChunk.id) + HeaderText(kHintBeforeFormatClose);
    case eRefusalCause::kChunkBeforeData:
      return open + ShownId(layout.refusalChunk.id) + HeaderText(kHintBeforeDataClose);
    case eRefusalCause::kPadAfterFormat:
      return HeaderText(kHintPadAfterFormat);
  }
  return "";
}

std::vector<std::string> HeaderListingLines(const sHeaderLayout& layout) {
  std::vector<std::string> lines;
  if (layout.form != "RIFF") lines.push_back(HeaderText(kListForm) + ShownId(layout.form));
  for (const sChunkSeen& chunk : layout.skipped) {
    lines.push_back(HeaderText(kListSkippedOpen) + ShownId(chunk.id) + HeaderText(kListSkippedAt) +
                    Number(chunk.offset) + HeaderText(kListSizeOf) + Number(chunk.size) +
                    HeaderText(kListBytes));
  }
  const std::int64_t unlisted =
      layout.skippedCount - static_cast<std::int64_t>(layout.skipped.size());
  if (unlisted > 0) {
    lines.push_back(HeaderText(kListMoreOpen) + Number(unlisted) + HeaderText(kListMoreClose));
  }
  lines.push_back(HeaderText(kListAudioAt) + Number(layout.dataStart) + HeaderText(kListAudioFor) +
                  Number(layout.audioBytes) + HeaderText(kListBytes));
  return lines;
}
