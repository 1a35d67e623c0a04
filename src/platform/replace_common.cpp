// What both sides of the replace share: the sets of one, and the seam that tests check the
// commit's calls through.
#include "platform/replace.h"

namespace {

CommitCallCheck gCheck = nullptr;

}  // namespace

CommitCallsChecked::CommitCallsChecked(CommitCallCheck check) { gCheck = check; }

CommitCallsChecked::~CommitCallsChecked() { gCheck = nullptr; }

long CommitCallFailure(eCommitCall call, std::size_t member) {
  return gCheck != nullptr ? gCheck(call, member) : 0;
}

eCommit CommitReplacement(sReplacement& replacement) {
  return CommitReplacements({&replacement});
}

void AbandonReplacement(sReplacement& replacement) { AbandonReplacements({&replacement}); }
