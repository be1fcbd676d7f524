// The shipped documents against the programs: the manual pages list exactly the options (and song tool
// commands) that --help lists and render without groff warnings; the changelog has the version's entry.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_command.h"

namespace {
// Options that the manual page already describes while their code is still on its way to this branch.
// Remove a name once `vextal --help` lists it (the test then holds it to --help like any other).
const std::set<std::string> kPendingShowOptions = {};

std::string readText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string manPage(const char* name) { return std::string(VEXTAL_SOURCE_DIR) + "/man/" + name; }

std::string helpOf(const std::string& exe) {
  std::string out;
  EXPECT_EQ(runCommand("'" + exe + "' --help", &out), 0) << out;
  return out;
}

std::vector<std::string> words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

bool isOption(const std::string& w) { return w.size() >= 2 && w[0] == '-' && w.back() != '-'; }

// The words of a roff line as printed: font changes, quotes and escaped hyphens resolved, commas split.
std::vector<std::string> roffWords(std::string line) {
  std::string plain;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '\\' && i + 1 < line.size()) {
      if (line[i + 1] == '-') {
        plain += '-';
        ++i;
      } else if (line[i + 1] == 'f' && i + 2 < line.size()) {
        i += 2;  // \fB, \fI, \fR, \fP
      } else {
        ++i;
      }
    } else if (line[i] == '"' || line[i] == ',') {
      plain += ' ';
    } else {
      plain += line[i];
    }
  }
  return words(plain);
}

// The heading words of the tagged paragraphs (.TP) of one section (.SH NAME), macro names dropped.
std::vector<std::vector<std::string>> sectionTags(const std::string& page, const std::string& section) {
  std::istringstream in(page);
  std::vector<std::vector<std::string>> tags;
  bool inside = false, tagNext = false;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(".SH", 0) == 0) {
      inside = line.find(section) != std::string::npos;
      continue;
    }
    if (!inside) continue;
    if (line == ".TP") {
      tagNext = true;
    } else if (tagNext) {
      tagNext = false;
      std::vector<std::string> w = roffWords(line);
      if (!w.empty() && w[0][0] == '.') w.erase(w.begin());
      tags.push_back(w);
    }
  }
  return tags;
}

std::set<std::string> manOptions(const std::string& page) {
  std::set<std::string> out;
  for (const auto& tag : sectionTags(page, "OPTIONS")) {
    for (const std::string& w : tag) {
      if (isOption(w)) out.insert(w);
    }
  }
  return out;
}

std::string listed(const std::set<std::string>& names) {
  std::string out;
  for (const std::string& n : names) out += " " + n;
  return out.empty() ? " (none)" : out;
}
}  // namespace

TEST(ManualPages, ShowOptionsAreThoseOfHelp) {
  // CLI11's help: each option line starts with blanks and "-x,--long" or "--long".
  std::set<std::string> help;
  std::istringstream in(helpOf(VEXTAL_EXE));
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> w = words(line);
    if (line.rfind("  -", 0) != 0 || w.empty()) continue;
    std::istringstream names(w[0]);
    for (std::string n; std::getline(names, n, ',');) help.insert(n);
  }
  ASSERT_TRUE(help.count("--shot") && help.count("--help")) << listed(help);
  std::set<std::string> man = manOptions(readText(manPage("vextal.1")));
  std::set<std::string> onlyHelp, onlyMan;
  for (const std::string& n : help) {
    if (!man.count(n)) onlyHelp.insert(n);
  }
  for (const std::string& n : man) {
    if (!help.count(n) && !kPendingShowOptions.count(n)) onlyMan.insert(n);
  }
  EXPECT_TRUE(onlyHelp.empty()) << "in --help, missing from man/vextal.1:" << listed(onlyHelp);
  EXPECT_TRUE(onlyMan.empty()) << "in man/vextal.1, not in --help:" << listed(onlyMan);
}

TEST(ManualPages, SongToolCommandsAndOptionsAreThoseOfHelp) {
  // The usage lines: "vextal-song COMMAND ARGS [-o X]" and a note naming the long form of -o.
  std::set<std::string> helpOptions, helpCommands;
  std::istringstream in(helpOf(VEXTAL_SONG_TOOL));
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> w = words(line);
    for (std::size_t i = 0; i < w.size(); ++i) {
      std::string word = w[i];
      while (!word.empty() && (word[0] == '[' || word[0] == '(')) word.erase(0, 1);
      while (!word.empty() && (word.back() == ']' || word.back() == ')' || word.back() == ';')) word.pop_back();
      if (isOption(word)) helpOptions.insert(word);
      if (i > 0 && w[i - 1] == "vextal-song" && !isOption(word)) helpCommands.insert(word);
    }
  }
  std::string page = readText(manPage("vextal-song.1"));
  std::set<std::string> manCommands;
  for (const auto& tag : sectionTags(page, "COMMANDS")) {
    if (!tag.empty()) manCommands.insert(tag[0]);
  }
  EXPECT_EQ(manOptions(page), helpOptions) << "man:" << listed(manOptions(page)) << "; --help:" << listed(helpOptions);
  EXPECT_EQ(manCommands, helpCommands) << "man:" << listed(manCommands) << "; --help:" << listed(helpCommands);
  EXPECT_EQ(helpCommands, (std::set<std::string>{"check", "compile", "dump"}));
}

TEST(ManualPages, RenderWithoutGroffWarnings) {
  if (runCommand("command -v groff >/dev/null") != 0) GTEST_SKIP() << "groff is not installed";
  for (const char* name : {"vextal.1", "vextal-song.1"}) {
    std::string out;
    EXPECT_EQ(runCommand("groff -ww -z -man '" + manPage(name) + "' 2>&1", &out), 0) << name << ": " << out;
    EXPECT_EQ(out, "") << name;
  }
}

TEST(Changelog, DescribesTheVersionThatVersionPrints) {
  std::string out;
  ASSERT_EQ(runCommand(std::string("'") + VEXTAL_EXE + "' --version", &out), 0);
  ASSERT_EQ(out.rfind("vextal ", 0), 0u) << out;
  std::string version = words(out).at(1);
  std::string changelog = readText(std::string(VEXTAL_SOURCE_DIR) + "/CHANGELOG.md");
  EXPECT_NE(changelog.find("\n## " + version + " "), std::string::npos)
      << "CHANGELOG.md has no \"## " << version << " (date)\" entry";
}
