// The greeting and closing word lists. The greetings are invented group names written only with
// letters the dot font draws (no J, Q or Z, no lower case).
#include "scenes/word_lists.h"

const char* const greetingList[greetingListLength] = {
    "KROMBLE",   "PLIXBORN", "ORVANTEK", "MIDNUL",  "WOBSTERIA", "TRUNDELIX", "FEXAPOD",   "GLIM VAT",
    "SOLBRIK",   "NOTHEX",   "DRAPHONIK", "YELMORIA", "OX.MOLT",  "HEPTAGRIM", "VURNSTED", "BIT KELPO",
    "",          "",         "",          "",         "",         "",          "",          "",
    "",          "",         "",          "",         "",         "",          "",          "",
    "",
};

const char* const closingWordList[closingWordCount] = {
    "", "", "THANKS", "FOR", "WATCHING", "-VEXTAL-", "", "", "", "", "", "", "",
};
