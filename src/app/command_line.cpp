#include "app/command_line.h"

#include <getopt.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <new>

#include "platform/files.h"
#include "platform/replace.h"
#include "platform/terminal.h"
#include "splice/earlier_output.h"
#include "splice/list_forms.h"
#include "splice/messages.h"

namespace {

// A command-line slip: the line standard error gets, and the pointer to the help.
std::string UsageError(const std::string& what) {
  return "kutsel: " + what + UiText(kUiHelpPointer);
}

// Every option once: its short and long name, its value, its help row and what it sets. The
// short options' string and the long options' table that getopt_long reads are made from it,
// and so is the help.
struct sOption {
  char shortName;         // '\0' for a long option only
  const char* longName;
  const char* valueName;  // the value's name in the help; null for an option without a value
  eUiText help;
  void (*apply)(sRequest& request, const std::string& value);
};

const sOption kOptions[] = {
    {'n', "dry-run", nullptr, kUiHelpDryRun,
     [](sRequest& r, const std::string&) { r.options.dryRun = true; }},
    {'o', "output", "FILE", kUiHelpOutput,
     [](sRequest& r, const std::string& v) { r.options.outputName = v; }},
    {'c', "cut-list", "FILE", kUiHelpCutList,
     [](sRequest& r, const std::string& v) { r.options.cutListName = v; }},
    {'\0', "list-format", "FORM", kUiHelpListFormat,
     [](sRequest& r, const std::string& v) {
       r.options.listForm = FindListForm(v);
       if (r.options.listForm == nullptr) {
         r.kind = kRequestError;
         r.error = UsageError(UiText(kUiUnknownValue) + std::string("--list-format=") + v);
       }
     }},
    {'s', "skip-chunks", nullptr, kUiHelpSkipChunks,
     [](sRequest& r, const std::string&) { r.options.skipChunks = true; }},
    {'k', "keep-metadata", nullptr, kUiHelpKeepMetadata,
     [](sRequest& r, const std::string&) { r.options.keepMetadata = true; }},
    {'\0', "frames", "RULE", kUiHelpFrames,
     [](sRequest& r, const std::string& v) {
       if (v == "truncate" || v == "nearest") {
         r.options.frames = v == "nearest" ? eFramesRule::kNearest : eFramesRule::kTruncate;
       } else {
         r.kind = kRequestError;
         r.error = UsageError(UiText(kUiUnknownValue) + std::string("--frames=") + v);
       }
     }},
    {'\0', "split", nullptr, kUiHelpSplit,
     [](sRequest& r, const std::string&) { r.options.split = true; }},
    {'\0', "invert", nullptr, kUiHelpInvert,
     [](sRequest& r, const std::string&) { r.options.invert = true; }},
    {'m', "manifest", "FILE", kUiHelpManifest,
     [](sRequest& r, const std::string& v) { r.options.manifestName = v; }},
    {'\0', "no-clobber", nullptr, kUiHelpNoClobber,
     [](sRequest& r, const std::string&) { r.options.noClobber = true; }},
    {'\0', "strict", nullptr, kUiHelpStrict,
     [](sRequest& r, const std::string&) { r.options.strict = true; }},
    {'q', "quiet", nullptr, kUiHelpQuiet,
     [](sRequest& r, const std::string&) { r.options.quiet = true; }},
    {'y', "no-wait", nullptr, kUiHelpNoWait,
     [](sRequest& r, const std::string&) { r.noWait = true; }},
    {'h', "help", nullptr, kUiHelpHelp,
     [](sRequest& r, const std::string&) { r.kind = kRequestHelp; }},
    {'\0', "version", nullptr, kUiHelpVersion,
     [](sRequest& r, const std::string&) {
       if (r.kind != kRequestHelp) r.kind = kRequestVersion;
     }},
};

// Each row of a text whose rows are joined by line feeds, as a line of its own.
void PrintRows(const char* rows, Report& report) {
  const std::string text = rows;
  for (std::string::size_type at = 0;;) {
    const std::string::size_type end = text.find('\n', at);
    report.Line(text.substr(at, end - at));
    if (end == std::string::npos) return;
    at = end + 1;
  }
}

// "-x, --name VALUE" as the help shows it, padded so the texts line up.
std::string OptionHelpRow(const sOption& option) {
  std::string names = "  ";
  if (option.shortName != '\0') names += std::string("-") + option.shortName + ", ";
  names += std::string("--") + option.longName;
  if (option.valueName != nullptr) names += std::string(" ") + option.valueName;
  constexpr std::size_t kTextColumn = 23;
  names.resize(std::max(names.size() + 1, kTextColumn), ' ');
  return names + UiText(option.help);
}

}  // namespace

eLanguage LanguageFor(const std::vector<std::string>& languages) {
  for (const std::string& language : languages) {
    const std::string name = language.substr(0, language.find_first_of(".@"));
    if (language.rfind("ja", 0) == 0 || name == "C" || name == "POSIX") return eLanguage::kJapanese;
    if (language.rfind("en", 0) == 0) return eLanguage::kEnglish;
  }
  return eLanguage::kJapanese;
}

std::string BaseNameFromArgument(const std::string& argument) {
  std::string::size_type nameStart = argument.size();
  while (nameStart > 0 && !IsPathSeparator(argument[nameStart - 1])) --nameStart;
  const std::string::size_type dot = argument.rfind('.');
  return dot == std::string::npos || dot < nameStart ? argument : argument.substr(0, dot);
}

namespace {

// What the arguments ask for once the options are read: the usage text without a file (the
// help for a dry run), and an output name only for a single input.
sRequest CheckRequest(sRequest request) {
  const sRunOptions& options = request.options;
  // With --split, -o names the folder every input's files go in; standard output holds one file.
  const char* slip = nullptr;
  if (options.split && options.outputName == "-") {
    slip = UiText(kUiSplitToStandardOutput);
  } else if (options.manifestName == "-" && options.outputName == "-") {
    slip = UiText(kUiManifestBesideAudio);
  }
  if (request.fileNames.empty()) {
    request.kind = options.dryRun ? kRequestHelp : kRequestUsage;
  } else if (slip != nullptr) {
    request.kind = kRequestError;
    request.error = UsageError(slip);
  } else if (!options.outputName.empty() && !options.split && request.fileNames.size() > 1) {
    request.kind = kRequestError;
    request.error = UsageError(UiText(kUiOutputNeedsOneInput));
  } else if (!request.options.cutListName.empty() && request.fileNames.size() > 1 &&
             NamesAStream(request.options.cutListName)) {
    // A stream is read once: the second file would find it at its end.
    request.kind = kRequestError;
    request.error = UsageError(UiText(kUiStreamListNeedsOneInput));
  }
  // A list read from standard input has taken what the final wait would read.
  if (request.options.cutListName == "-") request.noWait = true;
  return request;
}

// The option that getopt_long stopped at, as the user wrote it: the whole argument up to any
// '=' for a long one, "-x" for a short one (which may sit inside a bundle).
std::string OffendingOption(const char* argument, int shortName) {
  const std::string text = argument != nullptr ? argument : "";
  if (text.rfind("--", 0) == 0 || shortName == 0) return text.substr(0, text.find('='));
  return std::string("-") + static_cast<char>(shortName);
}

// The slip getopt_long stopped at, worded as its own messages tell them apart: a long option
// given a value it does not take (--dry-run=1), an abbreviation of more than one long option
// (--no: --no-wait, --no-clobber), an option without its value, or an unknown one.
std::string SlipAt(const char* argument, int shortName, bool missingValue) {
  const std::string option = OffendingOption(argument, shortName);
  const std::string text = argument != nullptr ? argument : "";
  // A long option's own slips first: not every getopt_long tells a value given to an option
  // without one from a missing value (the BSD one, which the Windows build has, returns ':').
  if (text.rfind("--", 0) == 0 && option.size() > 2) {
    const std::string name = option.substr(2);
    const sOption* exact = nullptr;
    std::vector<const sOption*> couldBe;
    for (const sOption& o : kOptions) {
      if (name == o.longName) exact = &o;
      if (std::string(o.longName).rfind(name, 0) == 0) couldBe.push_back(&o);
    }
    const sOption* chosen = exact != nullptr ? exact : couldBe.size() == 1 ? couldBe.front() : nullptr;
    if (chosen != nullptr && chosen->valueName == nullptr && text.find('=') != std::string::npos) {
      return UsageError(UiText(kUiTakesNoValue) + option);
    }
    if (chosen == nullptr && couldBe.size() > 1) {
      std::string choices;
      for (const sOption* o : couldBe) choices += (choices.empty() ? "--" : ", --") + std::string(o->longName);
      return UsageError(UiText(kUiAmbiguousOption) + option + " (" + choices + ")");
    }
  }
  if (missingValue) return UsageError(UiText(kUiMissingValue) + option);
  return UsageError(UiText(kUiUnknownOption) + option);
}

}  // namespace

sRequest ReadRequest(const std::vector<std::string>& arguments) {
  sRequest request;
  // getopt_long takes a C argument vector, which it may permute: options come from anywhere
  // before "--", as GNU programs take them.
  std::vector<std::string> words = {"kutsel"};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(&word[0]);
  argv.push_back(nullptr);

  std::string shortOptions = ":";  // ':' first: a missing value is told apart from an unknown
  std::vector<option> longOptions;
  for (const sOption& o : kOptions) {
    if (o.shortName != '\0') {
      shortOptions += o.shortName;
      if (o.valueName != nullptr) shortOptions += ':';
    }
    longOptions.push_back({o.longName, o.valueName != nullptr ? required_argument : no_argument,
                           nullptr, o.shortName != '\0' ? o.shortName : 0x100 + static_cast<int>(&o - kOptions)});
  }
  longOptions.push_back({nullptr, 0, nullptr, 0});

  const int argc = static_cast<int>(words.size());
  optind = 0;  // a fresh scan, for every call
  opterr = 0;  // the tool words its own messages
  request.kind = kRequestSplice;
  for (;;) {
    const int previous = optind == 0 ? 1 : optind;
    const int found = getopt_long(argc, argv.data(), shortOptions.c_str(), longOptions.data(), nullptr);
    if (found == -1) break;
    if (found == '?' || found == ':') {
      const int at = optind > previous ? optind - 1 : previous;
      request.kind = kRequestError;
      request.error = SlipAt(argv[static_cast<std::size_t>(at)], optopt, found == ':');
      return request;
    }
    for (const sOption& o : kOptions) {
      const int code = o.shortName != '\0' ? o.shortName : 0x100 + static_cast<int>(&o - kOptions);
      if (code == found) o.apply(request, optarg != nullptr ? optarg : "");
    }
    // A value the option does not take is a slip like an unknown option.
    if (request.kind == kRequestError) return request;
  }
  if (request.kind != kRequestSplice) return request;
  request.fileNames.assign(argv.begin() + optind, argv.end() - 1);
  return CheckRequest(request);
}

void PrintUsage(Report& report) { PrintRows(UiText(kUiUsage), report); }

void PrintHelp(Report& report) {
  PrintUsage(report);
  report.Line(UiText(kUiOptionsHeading));
  for (const sOption& option : kOptions) report.Line(OptionHelpRow(option));
  PrintRows(UiText(kUiOptionsTail), report);
}

void PrintVersion(Report& report) {
  report.Line(std::string(UiText(kUiVersionLabel)) + KUTSEL_VERSION);
  PrintRows(UiText(kUiVersionRows), report);
}

// How bad a run's code is: a dry run's 3 (something to look at) is better than any failure.
static int Severity(int code) { return code == kResultNoted ? 1 : code == 0 ? 0 : code + 1; }

int WorseResult(int a, int b) { return Severity(b) > Severity(a) ? b : a; }

std::vector<std::string> BaseNamesOf(const std::vector<std::string>& fileNames) {
  std::vector<std::string> baseNames;
  baseNames.reserve(fileNames.size());
  for (const std::string& fileName : fileNames) baseNames.push_back(BaseNameFromArgument(fileName));
  return baseNames;
}

int RunEachFile(const std::vector<std::string>& fileNames, bool splitFiles, Report& report,
                const std::function<int(const std::string&, const std::string&)>& runOne) {
  const std::vector<std::string> baseNames = BaseNamesOf(fileNames);
  // A second run over *.wav names the first run's outputs too: those are passed over, not failed.
  const std::vector<bool> earlier = FindEarlierOutputs(baseNames, splitFiles);
  int worst = 0;
  for (std::size_t i = 0; i < fileNames.size(); ++i) {
    if (fileNames.size() > 1) {
      report.Line(std::string(UiText(kUiFileLine)) + TextFromFileName(fileNames[i]));
    }
    if (earlier[i]) {
      ReportEarlierOutput(fileNames[i], report);
      continue;
    }
    worst = WorseResult(worst, runOne(fileNames[i], baseNames[i]));
  }
  return worst;
}

namespace {

Console* gOutOfMemoryConsole = nullptr;
bool gWaitAfterOutOfMemory = true;

// Only the span list grows with the input, so memory runs out only on a cut list too long to
// hold: the run ends as one whose cut list cannot be taken in, with no temporary file left.
[[noreturn]] void EndRunOutOfMemory() {
  static bool ending = false;
  if (!ending && gOutOfMemoryConsole != nullptr) {
    ending = true;
    RemovePendingTemporaryFiles();
    Console& console = *gOutOfMemoryConsole;
    PrintMessage(console, kMsgKtlOpenFailed);
    if (gWaitAfterOutOfMemory) {
      console.Line(UiText(kUiPrompt));
      console.WaitForOneByte();
    }
    console.Flush();
  }
  std::exit(ExitCodeFor(kMsgKtlOpenFailed));
}

}  // namespace

void EndRunsThatRunOutOfMemory(Console& console, bool waitAtTheEnd) {
  gOutOfMemoryConsole = &console;
  gWaitAfterOutOfMemory = waitAtTheEnd;
  std::set_new_handler(EndRunOutOfMemory);
}
