#include "splice/form_notes.h"

namespace {

const sNoteText kFormNoteTexts[] = {
    {kFormStartUnreadable, kDryNoteStartUnreadable},
    {kFormStartPartOver, kDryNoteStartPartOver},
    {kFormEndUnreadable, kDryNoteEndUnreadable},
    {kFormEndPartOver, kDryNoteEndPartOver},
    {kFormCueTimeOver, kDryNoteCueTimeOver},
    {kFormEndBeforeStart, kDryNoteEndBeforeStart},
    {kFormMissingField, kDryNoteMissingField},
    {kFormExtraFields, kDryNoteExtraFields},
    {kFormNoTimeLine, kDryNoteNoTimeLine},
    {kFormNoIndex, kDryNoteNoIndex},
    {kFormOpenQuote, kDryNoteOpenQuote},
    {kFormNotWebVtt, kDryNoteNotWebVtt},
    {kFormNoFileForInput, kDryNoteNoFileForInput},
    {kFormNoRecordingForInput, kDryNoteNoRecordingForInput},
    {kFormPointPastAudio, kDryNotePointPastAudio},
    {kFormPointsCut, kDryNotePointsCut},
};

}  // namespace

const sFormNotes kFormNotes = {
    kFormNoteTexts, sizeof kFormNoteTexts / sizeof kFormNoteTexts[0], 11, {0, kDryNoteEmpty}};
