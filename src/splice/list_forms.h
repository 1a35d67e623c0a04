// The forms a cut list can take, one row each: a new form is its row and its reader.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "splice/byte_source.h"
#include "splice/exact_time.h"
#include "splice/list_record.h"

// One form of cut list.
struct sListForm {
  const char* name;           // as the user names the form
  const char* extensions[3];  // lower case, the first the one a run looks for; unused ones null
  std::unique_ptr<CutListRecords> (*read)(ByteSource& source);  // its reader, over the list's bytes
  const sFormNotes* notes;                                   // the texts of its note bits
  eFramesRule framesRule;  // how its times become units where --frames does not say
};

// The form a run reads when nothing says otherwise: the tool's own .ktl.
const sListForm& DefaultListForm();

// The form a cut list of this name is read as: the one whose extension ends the name, in any
// case; the default form for every other name.
const sListForm& ListFormOfName(const std::string& cutListName);
