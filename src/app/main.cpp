// kutsel: splices the spans listed in a .ktl file out of a .wav file into name_kt.wav.
#include "app/console.h"
#include "platform/platform.h"
#include "splice/splice_job.h"

int main(int argc, char** argv) {
  PrepareProcess();
  EndRunsThatRunOutOfMemory();
  const sRequest request = ReadRequest(ProgramArguments(argc, argv));
  int status = 0;
  switch (request.kind) {
    // Help and version are for scripts and packaging tools too: no file, no prompt, no wait.
    case kRequestHelp:
      PrintUsage();
      return 0;
    case kRequestVersion:
      PrintVersion();
      return 0;
    case kRequestUsage:
      PrintUsage();
      break;
    case kRequestSplice:
      status = RunSpliceJob(BaseNameFromArgument(request.fileName));
      break;
  }
  WaitForEnter();
  return status;
}
