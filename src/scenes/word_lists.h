// The two word lists the text cyclers show: the greetings of scene 4 and the closing words of
// scene 6. Constant data, any thread.
#pragma once

// Sixteen names of demo groups, then empty strings up to the 33 entries scene 4's cycler indexes.
constexpr int greetingNameCount = 16;
constexpr int greetingListLength = 33;
extern const char* const greetingList[greetingListLength];

// The first text of every cycler (replaced by the first render).
constexpr int cyclerInitialEntry = 5;

constexpr int closingWordCount = 13;
extern const char* const closingWordList[closingWordCount];
