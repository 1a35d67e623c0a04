// kutsel: splices the spans listed in a .ktl file out of a .wav file into name_kt.wav.
#include "app/command_line.h"
#include "platform/process.h"
#include "splice/console.h"
#include "splice/splice_job.h"

namespace {

// The prompt and the wait that end the usage text and every splice run.
void WaitForEnter(Console& console) {
  console.Line(kPromptText);
  console.WaitForOneByte();
}

int Run(const sRequest& request, Console& console) {
  switch (request.kind) {
    // Help, version and the dry run are for scripts too: no prompt, no wait.
    case kRequestHelp:
      PrintHelp(console);
      return 0;
    case kRequestVersion:
      PrintVersion(console);
      return 0;
    case kRequestUsage:
      PrintUsage(console);
      WaitForEnter(console);
      return 0;
    case kRequestSplice:
      break;
  }
  const int status = RunEachFile(request.fileNames, console, [&](const std::string& baseName) {
    return RunSpliceJob(baseName, request.options, console);
  });
  if (!request.options.dryRun) WaitForEnter(console);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  PrepareProcess();
  const sRequest request = ReadRequest(ProgramArguments(argc, argv));
  Console console;
  EndRunsThatRunOutOfMemory(console, !request.options.dryRun && request.kind == kRequestSplice);
  const int status = Run(request, console);
  console.Flush();
  return status;
}
