// kutsel: splices the spans listed in a .ktl file out of a .wav file into name_kt.wav.
#include <string>
#include <vector>

#include "app/console.h"
#include "splice/platform.h"
#include "splice/splice_job.h"

int main(int argc, char** argv) {
  PrepareProcess();
  EndRunsThatRunOutOfMemory();
  const std::vector<std::string> arguments = ProgramArguments(argc, argv);
  int status = 0;
  if (arguments.empty()) {
    PrintUsage();
  } else {
    status = RunSpliceJob(BaseNameFromArgument(arguments[0]));
  }
  WaitForEnter();
  return status;
}
