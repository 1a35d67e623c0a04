// The command line: what the user typed, the usage and help texts, running each file, and the
// final wait.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/console.h"
#include "splice/report.h"
#include "splice/run_options.h"

// What the command line asks for.
enum eRequest { kRequestUsage, kRequestHelp, kRequestVersion, kRequestSplice, kRequestError };

struct sRequest {
  eRequest kind = kRequestUsage;
  sRunOptions options;
  bool noWait = false;                 // no prompt and no wait at the end
  std::vector<std::string> fileNames;  // the file arguments of a splice or a dry run, in order
  std::string error;                   // for kRequestError: the line for standard error
};

// The language of the messages for the languages the user asks for, best first, as gettext's
// programs choose: the first that begins "ja" or names the C or POSIX locale gives Japanese,
// the first that begins "en" English; others are passed over, and where none decides (an unset
// locale among them) the messages are Japanese.
eLanguage LanguageFor(const std::vector<std::string>& languages);

// Reads the arguments as GNU getopt_long does: options anywhere before "--", short ones bundled
// ("-ny"), values as "--output=FILE", "--output FILE", "-oFILE" or "-o FILE"; "--" ends them,
// and every other argument is a file name ("-" too). --help wins over everything, then
// --version. No file name asks for the usage text and the final wait, or the help for a dry
// run. An unknown option, a missing value, a value an option does not take (--frames,
// --list-format) or -o with several files is kRequestError.
sRequest ReadRequest(const std::vector<std::string>& arguments);

// The argument without the last '.' of its last path component and what follows it; the whole
// argument when that component has no '.'. Folders, as given, stay in front.
std::string BaseNameFromArgument(const std::string& argument);

// Prints the usage rows.
void PrintUsage(Report& report);

// Prints the usage rows and then the options.
void PrintHelp(Report& report);

// Prints "kutsel " and the version the build was made as.
void PrintVersion(Report& report);

// The base names of the files given, in order (BaseNameFromArgument).
std::vector<std::string> BaseNamesOf(const std::vector<std::string>& fileNames);

// Runs runOne(file name as given, its base name) for each file name in order. With more than
// one, each run's lines follow a line naming the file as given, and an earlier run's output
// among them (X_kt.wav beside X.wav, without a cut list of its own; with splitFiles also the
// files of X's split) is passed over with a note. Returns the worst of the runs' codes
// (WorseResult).
int RunEachFile(const std::vector<std::string>& fileNames, bool splitFiles, Report& report,
                const std::function<int(const std::string&, const std::string&)>& runOne);

// The worse of two runs' codes: a failure (the larger of 1 and 2) over a dry run's 3, and 3
// over 0.
int WorseResult(int a, int b);

// From now on an allocation that fails ends the process with the cut-list message, the final
// prompt (unless waitAtTheEnd is false, as for a dry run) and that message's exit code instead of
// an exception, removing any temporary output first: only the span list grows with the input, so
// it is the cut list that cannot be taken in. The console is the one the messages go to.
void EndRunsThatRunOutOfMemory(Console& console, bool waitAtTheEnd);
