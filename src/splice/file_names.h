// The names a run derives from the base name of each file given: the one place where the
// extensions and the output's suffix are spelt.
#pragma once

#include <cstddef>
#include <string>

#include "splice/list_forms.h"

// The files of one run.
struct sRunNames {
  std::string inputName;
  std::string cutListName;
  std::string outputName;
};

// The names of a run over baseName, given as argument: the input the argument itself where it
// names a file whose name ends in ".wav" in any case (take.Wav), else base + ".wav"; the cut
// list cutListOption where it is given (but for a form read from the input itself), else base +
// the first extension of listForm (the default form's, ".ktl", where it is null), for a form
// whose extension is a whole file name ("segments") that name in the base's folder, and for a
// form read from the input itself the input's name; where no file has such a lower-case name and
// one has the same name with the extension in capitals (ZOOM0001.WAV), that one; the output
// outputOption where it is given, else base + "_kt.wav".
sRunNames NamesOfRun(const std::string& baseName, const std::string& argument,
                     const std::string& cutListOption, const std::string& outputOption,
                     const sListForm* listForm = nullptr);

// The base name of the input whose output, named as a run names it, has the base name
// outputBase; false when outputBase is no output's by its form.
bool InputBaseOfOutput(const std::string& outputBase, std::string& inputBase);

// Whether the base name has a cut list of its own, as a run without -c would read it.
bool HasOwnCutList(const std::string& baseName);

// The name a cut list saved with a hidden ".txt" after it has, as Notepad saves it where
// Explorer hides known extensions.
std::string HiddenTextName(const std::string& cutListName);

// ---- A split's files ------------------------------------------------------------------------

// The path a split of the input with this base name writes its files under, before the part
// that numbers them: the base name itself, or where folder is given, its last part in that
// folder.
std::string SplitStem(const std::string& baseName, const std::string& folder);

// The label as a part of a file name, made safe in this order: each path separator, control
// character (U+0000 to U+001F, U+007F) and each of <>:"/\|?*, which Windows forbids in names,
// becomes '_'; the result is cut to kLongestLabelBytes at a character boundary (UTF-8: never
// before a continuation byte); then leading and trailing spaces and dots are dropped. Empty
// where nothing is left.
std::string SafeLabel(const std::string& label);
constexpr std::size_t kLongestLabelBytes = 80;

// The stem of the name of a split's lock file (replace.h: SetLockNameFor): stem + "_kt".
std::string SplitLockStem(const std::string& stem);

// How many digits number the files of a split of count files: count's own, at least three.
int NumberWidth(std::size_t count);

// The name of the split's file number (from 1) of the stem: stem + "_kt_" + the number
// zero-padded to width digits, then "_" + safeLabel where it is not empty, then ".wav".
std::string SplitFileName(const std::string& stem, std::size_t number, int width,
                          const std::string& safeLabel);

// Whether name, a last part, has the form of a file of a split of stemPart (a last part):
// stemPart + "_kt_" + digits + ".wav", or stemPart + "_kt_" + digits + "_" + anything + ".wav".
bool IsSplitFileName(const std::string& name, const std::string& stemPart);

// The last part of a path: what follows its last path separator.
std::string LastPart(const std::string& path);

// The folder part of a path with its last separator; empty for a name in the working folder.
std::string FolderOf(const std::string& path);
