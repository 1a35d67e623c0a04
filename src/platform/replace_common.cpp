// What both sides of the replace share: the sets of one, and the seam that tests check the
// commit's calls through.
#include "platform/replace.h"
#include "platform/replace_shared.h"

namespace {

CommitCallCheck gCheck = nullptr;

}  // namespace

CommitCallsChecked::CommitCallsChecked(CommitCallCheck check) { gCheck = check; }

CommitCallsChecked::~CommitCallsChecked() { gCheck = nullptr; }

long CommitCallFailure(eCommitCall call, std::size_t member) {
  return gCheck != nullptr ? gCheck(call, member) : 0;
}

eCommit CommitReplacement(sReplacement& replacement) { return CommitReplacements({&replacement}); }

void AbandonReplacement(sReplacement& replacement) { AbandonReplacements({&replacement}); }

sReplacement::sReplacement() = default;

sReplacement::sReplacement(sReplacement&& other) noexcept = default;

sReplacement::~sReplacement() {
  if (held) AbandonReplacement(*this);
}

void ClearOutcome(sReplacement& replacement, const std::string& name) {
  replacement.error = {};
  replacement.failedName = name;
  replacement.replaced = false;
}

void ReadyToBegin(sReplacement& replacement, const std::string& finalName) {
  if (replacement.held) AbandonReplacement(replacement);
  ClearOutcome(replacement, finalName);
}

void ClearOutcomes(const ReplacementSet& set) {
  for (sReplacement* member : set) ClearOutcome(*member, member->finalName);
}

sSetLock::sSetLock() = default;

sSetLock::~sSetLock() { UnlockSet(*this); }
