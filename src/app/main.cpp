// kutsel: splices the spans listed in a .ktl file out of a .wav file into name_kt.wav.
#include "app/console.h"
#include "platform/platform.h"
#include "splice/splice_job.h"

int main(int argc, char** argv) {
  PrepareProcess();
  const sRequest request = ReadRequest(ProgramArguments(argc, argv));
  EndRunsThatRunOutOfMemory(request.kind != kRequestDryRun);
  int status = 0;
  switch (request.kind) {
    // Help, version and the dry run are for scripts too: no prompt, no wait.
    case kRequestHelp:
      PrintHelp();
      return 0;
    case kRequestVersion:
      PrintVersion();
      return 0;
    case kRequestDryRun:
      return RunEachFile(request.fileNames, DryRunSpliceJob);
    case kRequestUsage:
      PrintUsage();
      break;
    case kRequestSplice:
      status = RunEachFile(request.fileNames, RunSpliceJob);
      break;
  }
  WaitForEnter();
  return status;
}
