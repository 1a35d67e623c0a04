// The names a run derives from the base name of each file given: the one place where the
// extensions and the output's suffix are spelt.
#pragma once

#include <string>

// The files of one run.
struct sRunNames {
  std::string inputName;
  std::string cutListName;
  std::string outputName;
};

// The names of a run over baseName, given as argument: the input the argument itself where it
// names a file whose name ends in ".wav" in any case (take.Wav), else base + ".wav"; the cut
// list cutListOption where it is given, else base + the default form's extension (".ktl");
// where no file has such a lower-case name and one has the same name with the extension in
// capitals (ZOOM0001.WAV), that one; the output outputOption where it is given, else
// base + "_kt.wav".
sRunNames NamesOfRun(const std::string& baseName, const std::string& argument,
                     const std::string& cutListOption, const std::string& outputOption);

// The base name of the input whose output, named as a run names it, has the base name
// outputBase; false when outputBase is no output's by its form.
bool InputBaseOfOutput(const std::string& outputBase, std::string& inputBase);

// Whether the base name has a cut list of its own, as a run without -c would read it.
bool HasOwnCutList(const std::string& baseName);

// The name a cut list saved with a hidden ".txt" after it has, as Notepad saves it where
// Explorer hides known extensions.
std::string HiddenTextName(const std::string& cutListName);
