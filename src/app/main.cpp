// kutsel: splices the spans listed in a .ktl file out of a .wav file into name_kt.wav.
#include "app/command_line.h"
#include "app/console.h"
#include "platform/process.h"
#include "platform/terminal.h"
#include "splice/messages.h"
#include "splice/splice_job.h"

namespace {

// The prompt and the wait that end the usage text and every splice run, unless asked away.
void WaitForEnter(const sRequest& request, Console& console) {
  if (request.noWait) return;
  console.Line(UiText(kUiPrompt));
  console.WaitForOneByte();
}

// Audio on standard output is for a pipe or a file; on a terminal it would be noise.
bool WritesAudioToTerminal(const sRequest& request) {
  return request.options.outputName == "-" && !request.options.dryRun &&
         IsTerminal(eStandardStream::kOutput);
}

int Run(const sRequest& request, Console& console) {
  switch (request.kind) {
    // Help, version, a slip on the command line and the dry run are for scripts too: no
    // prompt, no wait.
    case kRequestHelp:
      PrintHelp(console);
      return 0;
    case kRequestVersion:
      PrintVersion(console);
      return 0;
    case kRequestError:
      console.Diagnostic(request.error);
      return 1;
    case kRequestUsage:
      PrintUsage(console);
      WaitForEnter(request, console);
      return 0;
    case kRequestSplice:
      break;
  }
  if (WritesAudioToTerminal(request)) {
    console.Diagnostic(std::string("kutsel: ") + UiText(kUiAudioToTerminal));
    return 1;
  }
  // Standard output carries the audio, or the manifest, alone.
  if ((request.options.outputName == "-" || request.options.manifestName == "-") &&
      !request.options.dryRun) {
    console.MoveLinesToStandardError();
  }
  if (request.options.quiet) console.HideProgress();
  RunOutputs outputs(request.options);
  int status = 0;
  if (const StageResult refused = outputs.Prepare(request.fileNames, BaseNamesOf(request.fileNames))) {
    status = EndRun(refused, console);
  } else {
    status = RunEachFile(request.fileNames, request.options.split, console,
                         [&](const std::string& fileName, const std::string& baseName) {
                           return RunSpliceJob(baseName, request.options, console, fileName,
                                               &outputs);
                         });
    // The manifest goes last, once every output it names stands.
    status = WorseResult(status, EndRun(outputs.Finish(), console));
  }
  if (!request.options.dryRun) WaitForEnter(request, console);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  PrepareProcess();
  SetTextLanguage(LanguageFor(MessageLanguages()));
  const sRequest request = ReadRequest(ProgramArguments(argc, argv));
  Console console;
  EndRunsThatRunOutOfMemory(console, !request.options.dryRun && !request.noWait);
  const int status = Run(request, console);
  console.Flush();
  return status;
}
