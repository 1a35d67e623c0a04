#include "splice/record_notes.h"

#include "platform/terminal.h"
#include "splice/saturating.h"

ePlace PlaceOutsideAudio(std::int64_t start, std::int64_t length, std::int64_t audioBytes) {
  if (length <= 0) return ePlace::kEmpty;
  const std::int64_t end = SaturatingAdd(start, length);
  if (end <= 0 || start >= audioBytes) return ePlace::kWhollyOutside;
  return ePlace::kPartlyOutside;
}

eDryRunText PlaceNoteText(const sRecordNotes& notes, const sFormNotes& form) {
  switch (notes.place) {
    case ePlace::kEmpty:
      return form.emptyAs.bit != 0 && (notes.textNotes & form.emptyAs.bit) != 0
                 ? form.emptyAs.text
                 : kDryNoteEmpty;
    case ePlace::kWhollyOutside:
      return kDryNoteWhollyOutside;
    case ePlace::kPartlyOutside:
    case ePlace::kInAudio:
      break;
  }
  return kDryNotePartlyOutside;
}

std::optional<eDryRunText> NoteOnOutput(std::size_t spanCount, std::int64_t dataBytes) {
  if (spanCount == 0) return kDryNoteNoSpans;
  if (dataBytes == 0) return kDryNoteNoAudio;
  return std::nullopt;
}

void RunNotes::Add(std::int64_t line, eDryRunText text) {
  if (shown_.size() < kShownNotes) {
    shown_.emplace_back(line, text);
  } else {
    ++more_;
  }
}

void RunNotes::Print(const std::string& cutListName, Report& report) const {
  const std::string name = TextFromFileName(cutListName);
  for (const auto& note : shown_) {
    const std::string text = DryRunText(note.second);
    const std::string where = note.first > 0 ? name + ":" + std::to_string(note.first) : name;
    report.Diagnostic(where + ": " + text.substr(text.find_first_not_of(' ')));
  }
  if (more_ > 0) {
    report.Diagnostic(name + ": " + UiText(kUiMoreNotesOpen) + std::to_string(more_) +
                       UiText(kUiMoreNotesClose));
  }
}
