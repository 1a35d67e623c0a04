#include "splice/list_forms.h"

#include <cstring>
#include <iterator>

#include "splice/cue_sheet.h"
#include "splice/form_notes.h"
#include "splice/ktl_list.h"
#include "splice/subtitle_lists.h"
#include "splice/text_lists.h"
#include "splice/wave_markers.h"

namespace {

// Each reader as the table calls it: with the context, which most forms need nothing of.
std::unique_ptr<CutListRecords> ReadKtl(ByteSource& source, const sListContext&) {
  return ReadKtlRecords(source);
}

std::unique_ptr<CutListRecords> ReadSrt(ByteSource& source, const sListContext&) {
  return ReadSrtRecords(source);
}

std::unique_ptr<CutListRecords> ReadWebVtt(ByteSource& source, const sListContext&) {
  return ReadWebVttRecords(source);
}

std::unique_ptr<CutListRecords> ReadCueSheet(ByteSource& source, const sListContext& context) {
  return ReadCueSheetRecords(source, context.inputName);
}

std::unique_ptr<CutListRecords> ReadLosslessCut(ByteSource& source, const sListContext&) {
  return ReadLosslessCutRecords(source);
}

std::unique_ptr<CutListRecords> ReadKaldi(ByteSource& source, const sListContext& context) {
  return ReadKaldiRecords(source, context.inputName);
}

// The default form first: it also reads every name that no other row claims (Audacity's .txt
// label files among them). The .ktl form keeps the design's truncating frame rule; every other
// form's times are exact values (milliseconds, CUE frames, sample counts), which are cut on
// their nearest frames.
const sListForm kListForms[] = {
    {"ktl", {".ktl", nullptr, nullptr}, ReadKtl, &kKtlNotes, eFramesRule::kTruncate,
     eListSource::kListFile},
    {"srt", {".srt", nullptr, nullptr}, ReadSrt, &kFormNotes, eFramesRule::kNearest,
     eListSource::kListFile},
    {"vtt", {".vtt", nullptr, nullptr}, ReadWebVtt, &kFormNotes, eFramesRule::kNearest,
     eListSource::kListFile},
    {"cue", {".cue", nullptr, nullptr}, ReadCueSheet, &kFormNotes, eFramesRule::kNearest,
     eListSource::kListFile},
    {"csv", {".csv", nullptr, nullptr}, ReadLosslessCut, &kFormNotes, eFramesRule::kNearest,
     eListSource::kListFile},
    {"kaldi", {"segments", nullptr, nullptr}, ReadKaldi, &kFormNotes, eFramesRule::kNearest,
     eListSource::kListFile},
    {"cues", {nullptr, nullptr, nullptr}, ReadWaveMarkerRecords, &kFormNotes,
     eFramesRule::kNearest, eListSource::kInput},
};

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EndsWithInAnyCase(const std::string& name, const std::string& extension) {
  if (name.size() < extension.size()) return false;
  const std::size_t at = name.size() - extension.size();
  for (std::size_t i = 0; i < extension.size(); ++i) {
    if (LowerAscii(name[at + i]) != extension[i]) return false;
  }
  return true;
}

// A whole file name matches the name's last path component ("segments", "data/segments").
bool NamesFileInAnyCase(const std::string& name, const std::string& fileName) {
  if (!EndsWithInAnyCase(name, fileName)) return false;
  const std::size_t at = name.size() - fileName.size();
  return at == 0 || name[at - 1] == '/' || name[at - 1] == '\\';
}

}  // namespace

const sListForm& DefaultListForm() { return kListForms[0]; }

const sListForm& ListFormOfName(const std::string& cutListName) {
  for (auto form = std::next(std::begin(kListForms)); form != std::end(kListForms); ++form) {
    for (const char* extension : form->extensions) {
      if (extension == nullptr) continue;
      if (extension[0] == '.' ? EndsWithInAnyCase(cutListName, extension)
                              : NamesFileInAnyCase(cutListName, extension)) {
        return *form;
      }
    }
  }
  return DefaultListForm();
}

const sListForm* FindListForm(const std::string& name) {
  for (const sListForm& form : kListForms) {
    if (name == form.name) return &form;
  }
  return nullptr;
}
