// The song source's words: a line-by-line tokenizer (quoted texts with escapes, '#' comments)
// and the parsers of whole numbers, amounts (N/D or decimals) and note names. Any thread; a
// fault is thrown as a SourceError at the word's line and column.
#pragma once
#include <string>
#include <vector>

namespace song_source {

struct Token {
  std::string text;
  int line = 0;
  int col = 0;
  bool quoted = false;
};

struct SourceError {
  int line;
  int col;
  std::string message;
};

// Where a word stood, kept with what it made (events) for later messages.
struct Place {
  int line = 0;
  int col = 0;
};
inline Place placeOf(const Token& t) { return {t.line, t.col}; }

[[noreturn]] inline void fail(const Token& t, const std::string& message) { throw SourceError{t.line, t.col, message}; }
[[noreturn]] inline void fail(const Place& p, const std::string& message) { throw SourceError{p.line, p.col, message}; }

// The words of each non-empty line, comments dropped.
std::vector<std::vector<Token>> tokenize(const std::string& text);
// A whole number in [lo, hi]; `what` names it in messages.
long long parseInteger(const Token& t, long long lo, long long hi, const char* what);
// A fraction "N/D" or a whole or decimal number, >= 0 (s: the part of t to read).
double parseAmount(const Token& t, const std::string& s, const char* what);
// A note number or a name: C3 is note 60 (130.81 Hz), A3 is 69 (220 Hz); sharps '#', flats 'b'.
int parsePitch(const Token& t);

}  // namespace song_source
