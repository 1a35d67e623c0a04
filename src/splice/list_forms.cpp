#include "splice/list_forms.h"

#include <iterator>

#include "splice/ktl_list.h"

namespace {

// The default form first: it also reads every name that no other row claims (Audacity's .txt
// label files among them).
const sListForm kListForms[] = {
    // The tool's own lists keep the truncating rule they have always been cut by.
    {"ktl", {".ktl", nullptr, nullptr}, ReadKtlRecords, &kKtlNotes, eFramesRule::kTruncate},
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

}  // namespace

const sListForm& DefaultListForm() { return kListForms[0]; }

const sListForm& ListFormOfName(const std::string& cutListName) {
  for (auto form = std::next(std::begin(kListForms)); form != std::end(kListForms); ++form) {
    for (const char* extension : form->extensions) {
      if (extension != nullptr && EndsWithInAnyCase(cutListName, extension)) return *form;
    }
  }
  return DefaultListForm();
}
