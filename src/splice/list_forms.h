// The forms a cut list can take, one row each: a new form is its row and its reader.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "splice/byte_source.h"
#include "splice/exact_time.h"
#include "splice/list_record.h"

// Where a form's records come from.
enum class eListSource {
  kListFile,  // a cut list file of its own
  kInput,     // the input WAVE file itself: no cut list file is read
};

// One form of cut list.
struct sListForm {
  const char* name;  // as the user names the form (--list-format)
  // Lower case, the first the one a run looks for; one without a leading '.' is a whole file
  // name, which a run looks for in the input's folder. Unused ones null.
  const char* extensions[3];
  // Its reader, over the list's bytes (the input's, for kInput) and what it needs of the run.
  std::unique_ptr<CutListRecords> (*read)(ByteSource& source, const sListContext& context);
  const sFormNotes* notes;  // the texts of its note bits
  eFramesRule framesRule;   // how its times become units where --frames does not say
  eListSource source;
};

// The form a run reads when nothing says otherwise: the tool's own .ktl.
const sListForm& DefaultListForm();

// The form a cut list of this name is read as: the one whose extension ends the name, or whose
// whole file name is the name's last path component, in any case; the default form for every
// other name.
const sListForm& ListFormOfName(const std::string& cutListName);

// The form of that name, as --list-format gives it (exactly, in lower case); null for none.
const sListForm* FindListForm(const std::string& name);
