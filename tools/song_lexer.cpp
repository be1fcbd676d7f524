// The song source's tokenizer and word parsers. Any thread.
#include "song_lexer.h"

#include <cctype>
#include <cmath>
#include <stdexcept>

namespace song_source {

// Lines without words are left out, so an index into the result is not a line number; each token
// carries its own. Lines and columns count from 1, and a tab counts as one column.
std::vector<std::vector<Token>> tokenize(const std::string& text) {
  std::vector<std::vector<Token>> lines;
  int lineNo = 1;
  std::size_t i = 0;
  std::vector<Token> current;
  int col = 1;
  // Runs one step past the end, where a made-up newline pushes the last line even if the text has
  // no final line break.
  while (i <= text.size()) {
    char c = i < text.size() ? text[i] : '\n';
    if (c == '\n') {
      if (!current.empty()) lines.push_back(std::move(current));
      // Puts the moved-from vector back into a known empty state before it is reused.
      current.clear();
      ++lineNo;
      col = 1;
      ++i;
      continue;
    }
    if (c == '#') {
      while (i < text.size() && text[i] != '\n') ++i;
      // The column is not advanced over the comment, which does no harm because the newline that
      // comes next resets it.
      continue;
    }
    // Treating '\r' as a blank lets files with CRLF line ends read the same.
    if (c == ' ' || c == '\t' || c == '\r') {
      ++i;
      ++col;
      continue;
    }
    Token t;
    // Taken before any character is consumed, so messages point at the word's start or its opening
    // quote.
    t.line = lineNo;
    t.col = col;
    if (c == '"') {
      t.quoted = true;
      ++i;
      ++col;
      bool closed = false;
      // Stops at a newline, so a quoted text cannot span lines.
      while (i < text.size() && text[i] != '\n') {
        char d = text[i];
        if (d == '"') {
          closed = true;
          ++i;
          ++col;
          break;
        }
        if (d == '\\' && i + 1 < text.size()) {
          char e = text[i + 1];
          if (e == '"' || e == '\\') {
            t.text += e;
            i += 2;
            col += 2;
            continue;
          }
          // Exactly two hex digits are taken: \x41B gives 'A' followed by a plain 'B'.
          if (e == 'x' && i + 3 < text.size() && std::isxdigit((unsigned char)text[i + 2]) &&
              std::isxdigit((unsigned char)text[i + 3])) {
            t.text += char(std::stoi(text.substr(i + 2, 2), nullptr, 16));
            i += 4;
            col += 4;
            continue;
          }
          // Reported at the backslash, not at the start of the text.
          throw SourceError{lineNo, col, "unknown escape in a text (use \\\", \\\\ or \\xNN)"};
        }
        t.text += d;
        ++i;
        ++col;
      }
      if (!closed) throw SourceError{t.line, t.col, "text has no closing quote"};
    } else {
      // '#' starts a comment only at the start of a word, so F#2 is a note name.
      while (i < text.size() && text[i] != ' ' && text[i] != '\t' && text[i] != '\r' && text[i] != '\n') {
        t.text += text[i];
        ++i;
        ++col;
      }
    }
    // An empty quoted text is still pushed, as a token with no characters.
    current.push_back(t);
  }
  return lines;
}

long long parseInteger(const Token& t, long long lo, long long hi, const char* what) {
  if (t.quoted) fail(t, std::string(what) + " wants a number, not a text");
  const std::string& s = t.text;
  const std::string range = " is out of range (" + std::to_string(lo) + " to " + std::to_string(hi) + ")";
  // An optional sign, then digits; read digit by digit so no number, however long, overflows.
  std::size_t i = s.size() > 1 && (s[0] == '-' || s[0] == '+') ? 1 : 0;
  // True only for an empty word. A lone sign is not skipped above, so it fails the digit test in
  // the loop.
  if (i == s.size()) fail(t, std::string(what) + " wants a whole number, not '" + s + "'");
  const bool negative = s[0] == '-';
  // The largest magnitude allowed on the side of zero that the sign picks.
  const long long limit = negative ? -lo : hi;  // lo <= 0 when a minus sign can be in range
  long long v = 0;
  bool over = false;
  for (; i < s.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(s[i]))) fail(t, std::string(what) + " wants a whole number, not '" + s + "'");
    // Tests before multiplying. With a limit of 127, "128" reaches v = 12 and (127 - 8) / 10 = 11,
    // so it is over; "127" gives 12 and passes. Scanning goes on afterwards, so a stray letter is
    // still reported as not a number.
    if (!over && v > (limit - (s[i] - '0')) / 10) over = true;
    if (!over) v = v * 10 + (s[i] - '0');
  }
  if (negative) v = -v;
  // The bounds are still tested here because the division rounds toward zero: with a limit of 5,
  // the digit 7 gets past the loop.
  if (over || v < lo || v > hi) fail(t, std::string(what) + " " + s + range);
  return v;
}

double parseAmount(const Token& t, const std::string& s, const char* what) {
  std::size_t slash = s.find('/');
  try {
    std::size_t used = 0;
    if (slash != std::string::npos) {
      std::string a = s.substr(0, slash), b = s.substr(slash + 1);
      long long n = std::stoll(a, &used);
      // stoll stops at the first character it cannot use, so a shorter count means trailing junk,
      // as in "3x/4". The thrown 1 only leads to the message at the end.
      if (used != a.size()) throw 1;
      long long d = std::stoll(b, &used);
      if (used != b.size() || d <= 0 || n < 0) throw 1;
      return double(n) / double(d);
    }
    double v = std::stod(s, &used);
    // Written as a negated comparison so that NaN, which stod accepts, is refused too.
    if (used != s.size() || !(v >= 0.0) || !std::isfinite(v)) throw 1;
    return v;
  } catch (const std::out_of_range&) {
    // Thrown from inside a handler, this leaves the function; the catch-all beside it does not
    // intercept it.
    fail(t, std::string(what) + " " + s + " is out of range");
  } catch (...) {
  }
  fail(t, std::string(what) + " wants a number or a fraction N/D of 0 or more, not '" + s + "'");
}

int parsePitch(const Token& t) {
  const std::string& s = t.text;
  if (!s.empty() && (std::isdigit((unsigned char)s[0]))) return int(parseInteger(t, 0, 127, "note"));
  // Semitones above C, indexed from the letter A.
  static const int base[7] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
  if (s.empty()) fail(t, "note wants a number or a name like C3, F#2, Bb4");
  char letter = char(std::toupper((unsigned char)s[0]));
  if (letter < 'A' || letter > 'G') fail(t, "note wants a number or a name like C3, F#2, Bb4, not '" + s + "'");
  // Accidentals may push this outside 0 to 11, which carries into the next octave: Cb3 is 60 - 1 =
  // 59 and B#3 is 60 + 12 = 72.
  int pc = base[letter - 'A'];
  std::size_t i = 1;
  while (i < s.size() && (s[i] == '#' || s[i] == 'b')) pc += s[i++] == '#' ? 1 : -1;
  // The octave: an optional minus sign and at most two digits (C-2 is note 0, G8 is note 127).
  const std::string octave = s.substr(i);
  const std::size_t digits = !octave.empty() && octave[0] == '-' ? 1 : 0;
  // False for a missing octave and for a lone minus sign.
  bool number = octave.size() > digits;
  for (std::size_t k = digits; k < octave.size(); ++k) number = number && std::isdigit(static_cast<unsigned char>(octave[k]));
  if (!number) fail(t, "note name '" + s + "' needs an octave number (C3 is note 60)");
  // Two digits at most also keeps stoi below from overflowing.
  if (octave.size() - digits > 2) fail(t, "note " + s + ": octave " + octave + " is out of range (octaves -2 to 8)");
  const int oct = std::stoi(octave);
  // Octave -2 starts at note 0: Bb4 is (4 + 2) * 12 + 10 = 82. Octaves such as 9 get this far and
  // are refused by the range test, since C9 would be 132.
  const int n = (oct + 2) * 12 + pc;
  if (n < 0 || n > 127) fail(t, "note " + s + " is out of range (note numbers 0 to 127, C-2 to G8)");
  return n;
}

}  // namespace song_source
