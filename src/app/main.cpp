// kutsel: splices the spans listed in a .ktl file out of a .wav file into name_kt.wav.
#include "app/console.h"
#include "splice/splice_job.h"

int main(int argc, char** argv) {
  int status = 0;
  if (argc < 2) {
    PrintUsage();
  } else {
    status = RunSpliceJob(BaseNameFromArgument(argv[1]));
  }
  WaitForEnter();
  return status;
}
