// What the command line asks of every run, handed from the command line to each job.
#pragma once

struct sRunOptions {
  bool dryRun = false;  // show what a run would do and write nothing
};
