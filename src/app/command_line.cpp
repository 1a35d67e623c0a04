#include "app/command_line.h"

#include <cstdlib>
#include <iterator>
#include <new>

#include "platform/files.h"
#include "platform/console.h"
#include "splice/messages.h"

namespace {

// The usage text, in print order (empty rows are "").
const char* const kUsageRows[] = {
    "kutsel - wavファイルの切り貼りをする",
    "",
    "●使い方：kutsel Filename",
    "  Filenameはwavファイルでもktlファイルでも構いません。",
    "  wavファイルがaaa.wavの場合、出力はaaa_kt.wavとなります。",
    "",
    "●ktlファイル",
    "  wavと同じ名前で拡張子をktlとしたファイル",
    "  各行に、切り取り開始位置（秒）,終了位置（同）を記述",
    "  （例）",
    "  --------",
    "  0,30",
    "  62.5,65",
    "  --------",
    "",
};

// The rows --help prints after the usage text: the options, and that several files may follow.
const char* const kOptionRows[] = {
    "●オプション（最初の引数だけ）",
    "  -n, --dry-run  ファイルを書かずに、切り貼りの内容を表示します。",
    "  -h, --help     この説明を表示します。",
    "  --version      バージョンを表示します。",
    "  --             これより後の引数はすべてファイル名です。",
    "  ファイル名はいくつでも並べられ、順に処理されます。",
};

const char kVersionLabel[] = "kutsel ";

bool IsHelpOption(const std::string& argument) {
  return argument == "--help" || argument == "-h";
}

bool IsDryRunOption(const std::string& argument) {
  return argument == "--dry-run" || argument == "-n";
}

}  // namespace

std::string BaseNameFromArgument(const std::string& argument) {
  std::string::size_type nameStart = argument.size();
  while (nameStart > 0 && !IsPathSeparator(argument[nameStart - 1])) --nameStart;
  const std::string::size_type dot = argument.rfind('.');
  return dot == std::string::npos || dot < nameStart ? argument : argument.substr(0, dot);
}

sRequest ReadRequest(const std::vector<std::string>& arguments) {
  sRequest request;
  if (arguments.empty()) return request;
  const std::string& first = arguments[0];
  if (IsHelpOption(first)) {
    request.kind = kRequestHelp;
    return request;
  }
  if (first == "--version") {
    request.kind = kRequestVersion;
    return request;
  }
  std::size_t firstFile = 0;
  request.kind = kRequestSplice;
  if (IsDryRunOption(first)) {
    request.options.dryRun = true;
    firstFile = arguments.size() > 1 && arguments[1] == "--" ? 2 : 1;
  } else if (first == "--") {
    firstFile = 1;
  }
  request.fileNames.assign(arguments.begin() + static_cast<std::ptrdiff_t>(firstFile),
                           arguments.end());
  if (request.fileNames.empty()) {
    request.kind = request.options.dryRun ? kRequestHelp : kRequestUsage;
  }
  return request;
}

void PrintUsage(Report& report) {
  for (const char* row : kUsageRows) report.Line(row);
}

void PrintHelp(Report& report) {
  PrintUsage(report);
  for (const char* row : kOptionRows) report.Line(row);
}

void PrintVersion(Report& report) { report.Line(std::string(kVersionLabel) + KUTSEL_VERSION); }

// How bad a run's code is: a dry run's 3 (something to look at) is better than any failure.
static int Severity(int code) { return code == kResultNoted ? 1 : code == 0 ? 0 : code + 1; }

int RunEachFile(const std::vector<std::string>& fileNames, Report& report,
                const std::function<int(const std::string&)>& runOne) {
  int worst = 0;
  for (const std::string& fileName : fileNames) {
    if (fileNames.size() > 1) report.Line(std::string(kFileLineLabel) + TextFromFileName(fileName));
    const int code = runOne(BaseNameFromArgument(fileName));
    if (Severity(code) > Severity(worst)) worst = code;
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
    RemovePendingTemporaryFile();
    Console& console = *gOutOfMemoryConsole;
    PrintMessage(console, kMsgKtlOpenFailed);
    if (gWaitAfterOutOfMemory) {
      console.Line(kPromptText);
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
