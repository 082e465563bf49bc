// The help both front ends show: after Generate it tells how the file reaches the handheld,
// differently for the two schemes.
#include "prc/help_text.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace pictavo {
namespace {

TEST(HelpText, AfterGenerateFollowsTheScheme) {
  const std::string t3 =
      AfterGenerateText(NamingScheme::kT3AgendaBg, "F3T3AgendaBeach.pdb", "Beach");
  EXPECT_NE(t3.find("F3T3AgendaBeach.pdb"), std::string::npos) << t3;
  EXPECT_NE(t3.find("HotSync"), std::string::npos) << t3;
  EXPECT_NE(t3.find("T3AgendaBG background manager"), std::string::npos) << t3;
  // The quotes are part of the search: the file name already holds Beach, so the bare word would
  // be found even if the text never gave the name.
  EXPECT_NE(t3.find("\"Beach\""), std::string::npos) << t3;

  const std::string own =
      AfterGenerateText(NamingScheme::kDatebook, "DatebookAgendaBG-Beach.pdb", "Beach");
  EXPECT_NE(own.find("DatebookAgendaBG-Beach.pdb"), std::string::npos) << own;
  EXPECT_NE(own.find("replaces the handheld's own agenda background"), std::string::npos) << own;
  // Searched with its quotes too, since DatebookAgendaBG-Beach.pdb must appear and holds the bare
  // word.
  EXPECT_EQ(own.find("\"Beach\""), std::string::npos) << own;
}

TEST(HelpText, EverySectionHasItsOwnKeyAndShowsInTheWholeText) {
  const std::string whole = HelpText();
  std::set<std::string> ids;
  for (const HelpSection& section : HelpSections()) {
    // insert gives second == false for an id already in the set, so a repeated key fails here and
    // is printed.
    EXPECT_TRUE(ids.insert(section.id).second) << section.id;
    // Title, one line break and text must stand together in the whole text.
    EXPECT_NE(whole.find(std::string(section.title) + "\n" + section.text), std::string::npos)
        << section.id;
  }
  // Fails on an empty help, which the loop would pass with no sections to check.
  EXPECT_NE(whole.find("Load a picture"), std::string::npos);
}

}  // namespace
}  // namespace pictavo
