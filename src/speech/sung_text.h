// Plans the notes that sing one phoneme text on the speech channel: a note starts at every "!"
// the cursor stops at, and ends a held while after every "_", so each word is one sung note.
// Runs a private copy of the text cursor; any thread. Limit: one pass through the text.
#pragma once
#include <vector>

namespace speech {

struct SungNote {
  int startBlock;  // the note-on goes in before this block's control tick
  int endBlock;    // the note-off goes in before this block's control tick
  int note;
};

struct SungText {
  std::vector<SungNote> notes;  // in order, never overlapping
  int lengthBlocks = 0;         // the whole rendering, release tail included
  bool cut = false;             // the text lasts longer than the style's maxBlocks and stops there
};

struct SingingStyle {
  int holdBlocks = 40;    // a vowel held at "_" sounds this long before its note-off
  int tailBlocks = 345;   // after the last note: release and reverb, about a second
  int maxBlocks = 10336;  // about 30 s at 128 frames per block and 44.1 kHz
};

// A text without a leading "!" starts its first note at block 0, so it sounds at once.
SungText planSungText(const char* text, const SingingStyle& style = SingingStyle{});

}  // namespace speech
