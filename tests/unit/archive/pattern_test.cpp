/*
 * Tests the zip reader's entry-name checks. MatchesPattern is checked against a table of fixed
 * cases. It is then compared with ReferenceMatch, a plain recursive matcher, on 200,000 random
 * name and pattern pairs. A pattern with many stars, which a search trying every split could not
 * finish, checks its running time. IsRefusedEntryName is checked against names that do or do not
 * lead outside the target directory.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>

#include "archive/zip_reader.h"

namespace updater::archive {
namespace {

// Matching ignores ASCII case only, lets "*" and "?" cross "/" and "\\", treats a backslash as a
// plain character, and lets a trailing "." or ".*" match a name without any dot.
TEST(MatchesPatternTest, Rules) {
  const struct {
    const char* name;
    const char* pattern;
    bool matches;
  } kCases[] = {
      {"VXMain.exe", "VXMain.exe", true},
      {"vxmain.EXE", "VXMain.exe", true},
      {"VXMain.exe", "VXMain.ex", false},
      {"VXMain.ex", "VXMain.exe", false},
      {"", "", true},
      {"a", "", false},
      {"", "*", true},
      {"", "?", false},
      // Accented letters do not fold: 0x81 is u-umlaut, 0x9A U-umlaut.
      {"\x81", "\x9A", false},
      {"\x81", "\x81", true},
      // "[" and "{" are not letters, though they sit next to them.
      {"[", "{", false},
      {"@", "`", false},
      {"tool.dll", "*.dll", true},
      {"BIN/TOOL.DLL", "*.dll", true},
      {"bin\\tool.dll", "*.dll", true},
      {"tool.dlll", "*.dll", false},
      {"a/b/c", "a*c", true},
      {"abc", "a?c", true},
      {"ac", "a?c", false},
      {"a/c", "a?c", true},
      {"readme", "readme.", true},
      {"readme.", "readme.", true},
      {"readme", "readme.*", true},
      {"readme.txt", "readme.*", true},
      {"readmetxt", "readme.*", false},
      {"readme", "*.*", true},
      {"", "*.*", true},
      {"a.b.c", "*.*", true},
      {"readme", "readme*.", true},
      {"readme", "readme..", false},
      {"readme", "readme.**", false},
      {"readme.x", "readme.**", true},
      {"ab", "a*b*", true},
      {"aXbYb", "a*b", true},
      {"aXbYc", "a*b", false},
      {"mississippi", "*sip*", true},
      {"mississippi", "m*iss*ppi", true},
      {"mississippi", "m*iss*ppix", false},
      {"a*b", "a*b", true},
      {"a?b", "a\\?b", false},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(MatchesPattern(c.name, c.pattern), c.matches)
        << "name=\"" << c.name << "\" pattern=\"" << c.pattern << "\"";
  }
}

// Every choice a star can take, tried in turn: the definition the fast
// matcher must agree with.
bool ReferenceMatch(std::string_view name, std::string_view pattern) {
  // Hence "readme" matches "readme.": after "readme" the name is empty and "." remains. "readme.."
  // leaves "..", which falls through to the false below.
  if (name.empty() && (pattern == "." || pattern == ".*")) {
    return true;
  }
  if (pattern.empty()) {
    return name.empty();
  }
  // A star either matches nothing or takes one character and stays, which tries every split and
  // costs exponential time when there are many stars.
  if (pattern.front() == '*') {
    return ReferenceMatch(name, pattern.substr(1)) ||
           (!name.empty() && ReferenceMatch(name.substr(1), pattern));
  }
  if (name.empty()) {
    return false;
  }
  // Folding touches only ASCII A to Z, so bytes such as 0x81 compare as they are.
  auto fold = [](char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
  };
  if (pattern.front() != '?' && fold(pattern.front()) != fold(name.front())) {
    return false;
  }
  return ReferenceMatch(name.substr(1), pattern.substr(1));
}

TEST(MatchesPatternTest, AgreesWithTryingEveryChoice) {
  // A fixed seed makes every failing pair reproducible from the printed message.
  std::mt19937 random(4711);
  // Small alphabets make repeats, case pairs and dots common, with "*" and "?" appearing only in
  // patterns.
  const std::string name_chars = "aAb./";
  const std::string pattern_chars = "aAb./*?";
  auto make = [&](const std::string& alphabet, std::size_t max_length) {
    // The length is drawn from 0 to max_length inclusive, so empty strings occur.
    std::string s(random() % (max_length + 1), ' ');
    for (char& c : s) {
      c = alphabet[random() % alphabet.size()];
    }
    return s;
  };
  for (int i = 0; i < 200000; ++i) {
    const std::string name = make(name_chars, 8);
    const std::string pattern = make(pattern_chars, 7);
    ASSERT_EQ(MatchesPattern(name, pattern), ReferenceMatch(name, pattern))
        << "name=\"" << name << "\" pattern=\"" << pattern << "\"";
  }
}

TEST(MatchesPatternTest, HostileInputNeedsNoExponentialSearch) {
  // Trying every split of 1,000 characters among 30 stars would not end in
  // any test's lifetime.
  const std::string name(1000, 'a');
  std::string pattern;
  for (int i = 0; i < 30; ++i) {
    pattern += "*a";
  }
  // Each of the thirty "*a" pairs can find an "a", but the final "b" never matches.
  EXPECT_FALSE(MatchesPattern(name, pattern + "b"));
  EXPECT_TRUE(MatchesPattern(name, pattern));
  // The trailing "." is met by the end of the name, as when "readme." matches "readme".
  EXPECT_TRUE(MatchesPattern(name, pattern + "."));
}

// A name is refused for a leading separator, a drive colon even in a later component, or a whole
// ".." component with either separator. Dots within a component, a "." component and the empty
// name all pass.
TEST(IsRefusedEntryNameTest, RefusesNamesLeadingOutside) {
  const struct {
    const char* name;
    bool refused;
  } kCases[] = {
      {"../x.exe", true},
      {"..\\x.exe", true},
      {"/x.exe", true},
      {"\\x.exe", true},
      {"C:x.exe", true},
      {"bin/c:x", true},
      {"a/../../x", true},
      {"a\\..\\..\\x", true},
      {"a/..", true},
      {"..", true},
      {"a/b/../c", true},
      {"x.exe", false},
      {"bin/tool.dll", false},
      {"..x.exe", false},
      {"x..exe", false},
      {"a/...", false},
      {"a/..b/c", false},
      {"./x.exe", false},
      {"", false},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(IsRefusedEntryName(c.name), c.refused) << c.name;
  }
}

}  // namespace
}  // namespace updater::archive
