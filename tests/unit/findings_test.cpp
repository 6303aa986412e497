// What the core tells the platform besides its boxes: the cause it can see
// itself in a refusal or a failed copy, and the tally of a whole run.
#include <gtest/gtest.h>

#include <string>

#include "app/win_main.h"
#include "tests/unit/patch_machine.h"

namespace pache {
namespace {

using namespace machine;

TEST(Findings, InstallDirRefusalNamesWhatTheDefinitionShows) {
  // CRLF keys that name the sample; each case appends its own DIR_REG line, or none.
  const std::string keys =
      "TITOL=Sample Story\r\nVERSION=1.03\r\nVERSION_TXT=version.txt\r\n";
  struct Case {
    const char* name;
    std::string definition;  // before scrambling
    FindingCause cause;
    std::string reference;
  } cases[] = {
      {"LF line ends", "TITOL=Sample Story\nDIR_REG=2SOFTWARE\\SampleMaker\\SampleStory-InstallDir\n"
                       "VERSION=1.03\n",
       FindingCause::LoneLineFeeds,
       "2SOFTWARE\\SampleMaker\\SampleStory-InstallDir\nVERSION=1.03\n"},
      {"no key", keys, FindingCause::KeyMissing, ""},
      {"no dash", keys + "DIR_REG=2SOFTWARE\\SampleMaker\r\n", FindingCause::NotAReference,
       "2SOFTWARE\\SampleMaker"},
      {"root digit", keys + "DIR_REG=9SOFTWARE\\SampleMaker\\SampleStory-InstallDir\r\n",
       FindingCause::NotAReference, "9SOFTWARE\\SampleMaker\\SampleStory-InstallDir"},
      {"too long", keys + "DIR_REG=2" + std::string(600, 'k') + "-InstallDir\r\n",
       FindingCause::TooLong, "2" + std::string(510, 'k')},
      // A sound reference: the registry must tell why.
      {"no such value", keys + "DIR_REG=2SOFTWARE\\SampleMaker\\SampleStory-Elsewhere\r\n",
       FindingCause::Unknown, "2SOFTWARE\\SampleMaker\\SampleStory-Elsewhere"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlatform fake;
    // The sample's definition is then overwritten with this case's text, scrambled as the patch
    // reads it.
    InstallSample(fake);
    fake.files.AddFile("C:\\patch\\PACH.suk", Scrambled(c.definition));
    PatchSession session(fake.platform());
    // A refused install folder still ends WinMain with 0.
    EXPECT_EQ(WinMain(session, SW_SHOWNORMAL), 0);

    auto findings = fake.system.findings();
    // The refusal is the only finding; no run summary follows it.
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0].finding.kind, FindingKind::InstallDirNotRead);
    EXPECT_EQ(findings[0].finding.cause, c.cause);
    // With bare LF ends no CR closes the line, so the reference runs on to the end of the text. A
    // too long reference is cut to 511 bytes: "2" and 510 'k'. Root digit 9 is refused where 2 is
    // accepted.
    EXPECT_EQ(findings[0].reference, c.reference);
  }
}

TEST(Findings, RefusalsCompareWhatTheyRead) {
  FakePlatform fake;
  InstallSample(fake);
  // The title read from version.txt differs from the definition's TITOL.
  fake.files.AddFile("C:\\Game\\version.txt", "Other Story\r\n1.02\r\n");
  PatchSession session(fake.platform());
  WinMain(session, SW_SHOWNORMAL);
  auto findings = fake.system.findings();
  ASSERT_EQ(findings.size(), 1u);
  EXPECT_EQ(findings[0].expected, "Sample Story");
  EXPECT_EQ(findings[0].found, "Other Story");
}

// A run with one good copy, three failed ones, a folder, a rewritten value
// and two skipped registry lines.
Definition MixedPatch() {
  Definition definition;
  // One folder line, one good copy and three failing ones; the three registry lines give one
  // rewrite and two skipped lines, the "no dash here" line among them.
  definition.copyLines = {"data\\voice",
                          "story.exe=story.exe",
                          "missing.dat=missing.dat",
                          "=nosource.dat",
                          "voice01.dat=" + std::string(600, 'x')};
  definition.registryLines = {"2SOFTWARE\\SampleMaker\\SampleStory-Version=1.03",
                              "2SOFTWARE\\SampleMaker\\SampleStory-Absent=1", "no dash here"};
  return definition;
}

TEST(Findings, FailedCopiesTellTheirCauseAndTheRunIsSummedUp) {
  FakePlatform fake;
  InstallSample(fake, MixedPatch());
  PatchSession session(fake.platform());
  EXPECT_EQ(WinMain(session, SW_SHOWNORMAL), 0);

  auto findings = fake.system.findings();
  // Three copy failures in line order, then the run summary.
  ASSERT_EQ(findings.size(), 4u);
  // The last line is cut to 511 bytes: "voice01.dat=" is 12 bytes, leaving 499 'x' for the target
  // name.
  struct Expected {
    FindingCause cause;
    std::string path, target;
  } copies[] = {
      {FindingCause::Unknown, "C:\\patch\\missing.dat", "C:\\Game\\missing.dat"},
      {FindingCause::NoSourceName, "C:\\patch\\", "C:\\Game\\nosource.dat"},
      // Cut to 511 bytes, the line is never acted on as if whole.
      {FindingCause::TooLong, "C:\\patch\\voice01.dat", "C:\\Game\\" + std::string(499, 'x')},
  };
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(findings[i].finding.kind, FindingKind::CopyFailed);
    EXPECT_EQ(findings[i].finding.cause, copies[i].cause);
    EXPECT_EQ(findings[i].path, copies[i].path);
    EXPECT_EQ(findings[i].target, copies[i].target);
  }
  const auto& summary = findings[3];
  EXPECT_EQ(summary.finding.kind, FindingKind::RunFinished);
  // The summary names the install log the run updated.
  EXPECT_EQ(summary.path, kLogPath);
  EXPECT_EQ(summary.tally.filesCopied, 1);
  EXPECT_EQ(summary.tally.copiesFailed, 3);
  EXPECT_EQ(summary.tally.valuesRewritten, 1);
  EXPECT_EQ(summary.tally.linesSkipped, 2);
  EXPECT_EQ(summary.tally.log, LogOutcome::Updated);
}

// Each refused line is a failed copy that was never tried, with its cause.
TEST(Findings, RefusedCopiesTellWhy) {
  // A path of 554 bytes, 3 + 300 + 1 + 250 with the file name, past the 511-byte limit once the
  // link leads there.
  const std::string deepFolder = std::string("C:\\").append(300, 'd');
  struct Case {
    std::string line;
    FindingCause cause;
    std::string link = "";  // C:\patch\link, when set, leads there
  } cases[] = {
      {"story.exe=..\\Elsewhere\\story.exe", FindingCause::TargetOutside},
      {"story.exe=data\\..\\..\\story.exe", FindingCause::TargetOutside},
      {"..\\Game\\story.exe=copy.exe", FindingCause::SourceOutside},
      // Both outside: the target is what a patch must never touch.
      {"..\\Game\\story.exe=..\\story.exe", FindingCause::TargetOutside},
      {"story.exe=CON", FindingCause::TargetDevice},
      {"story.exe=data\\aux.txt", FindingCause::TargetDevice},
      {"story.exe=lpt1\\story.exe", FindingCause::TargetDevice},
      {"story.exe=story.exe:hidden", FindingCause::TargetStream},
      {"prn=story.exe", FindingCause::SourceDevice},
      {"story.exe:x=story.exe", FindingCause::SourceStream},
      // A link in the patch folder that leads out of it, to a file or a folder.
      {"link=story.exe", FindingCause::SourceOutside, "C:\\Game\\version.txt"},
      {"link\\version.txt=story.exe", FindingCause::SourceOutside, "C:\\Game"},
      {"link=story.exe", FindingCause::TooLong, deepFolder + "\\" + std::string(250, 'f')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line + " " + c.link);
    FakePlatform fake;
    Definition definition;
    definition.copyLines = {c.line};
    InstallSample(fake, definition);
    // Added in every case; only the last case links to it.
    fake.files.AddFile(deepFolder + "\\" + std::string(250, 'f'), "far away");
    if (!c.link.empty()) {
      ASSERT_TRUE(fake.files.AddLink("C:\\patch\\link", c.link));
    }
    PatchSession session(fake.platform());
    WinMain(session, SW_SHOWNORMAL);
    auto findings = fake.system.findings();
    // The refused copy and the summary, nothing else.
    ASSERT_EQ(findings.size(), 2u);
    EXPECT_EQ(findings[0].finding.kind, FindingKind::CopyFailed);
    EXPECT_EQ(findings[0].finding.cause, c.cause);
    EXPECT_EQ(findings[1].tally.copiesFailed, 1);
    // Nothing was copied and the game's story.exe kept its old content.
    EXPECT_TRUE(fake.files.copies().empty());
    EXPECT_EQ(fake.files.Content("C:\\Game\\story.exe"), "story 1.02");
  }
}

TEST(Findings, AValueThatCannotBeRewrittenIsAFailureNotASkippedLine) {
  FakePlatform fake;
  Definition definition;
  definition.registryLines = {"2SOFTWARE\\SampleMaker\\SampleStory-Version=1.03",
                              "2SOFTWARE\\SampleMaker\\SampleStory-Absent=1"};
  InstallSample(fake, definition);
  // Every SetValue fails, so the Version rewrite cannot be written.
  fake.faults.registry.FailAll(RegistryCall::SetValue);
  PatchSession session(fake.platform());
  WinMain(session, SW_SHOWNORMAL);

  auto findings = fake.system.findings();
  ASSERT_EQ(findings.size(), 2u);
  EXPECT_EQ(findings[0].finding.kind, FindingKind::ValueNotWritten);
  EXPECT_EQ(findings[0].reference, "2SOFTWARE\\SampleMaker\\SampleStory-Version");
  // `found` carries the value the line tried to write.
  EXPECT_EQ(findings[0].found, "1.03");
  EXPECT_EQ(findings[1].tally.valuesRewritten, 0);
  EXPECT_EQ(findings[1].tally.valuesNotWritten, 1);
  // The absent value is skipped, not counted as a failure.
  EXPECT_EQ(findings[1].tally.linesSkipped, 1);  // the absent value, by design
  // The stored value is still the old one, with its zero.
  EXPECT_EQ(RegistryText(fake, "Version"), std::string("1.02\0", 5));
}

TEST(Findings, SummaryTellsWhyTheInstallLogWasNotUpdated) {
  struct Case {
    const char* name;
    void (*change)(FakePlatform&);
    LogOutcome outcome;
  } cases[] = {
      {"no log", [](FakePlatform& f) { f.files.Remove(kLogPath); }, LogOutcome::NotLoaded},
      {"log held elsewhere", [](FakePlatform& f) { f.files.FailOpen(kLogPath); },
       LogOutcome::NotLoaded},
      {"write fails", [](FakePlatform& f) { f.faults.files.FailAll(FileCall::Write); },
       LogOutcome::NotWritten},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlatform fake;
    InstallSample(fake);
    c.change(fake);
    PatchSession session(fake.platform());
    WinMain(session, SW_SHOWNORMAL);
    auto findings = fake.system.findings();
    // A log that was not loaded or not written makes no finding of its own, only the summary's
    // `log` outcome.
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0].finding.kind, FindingKind::RunFinished);
    // Both of the sample's copies succeed in every case.
    EXPECT_EQ(findings[0].tally.filesCopied, 2);
    EXPECT_EQ(findings[0].tally.log, c.outcome);
  }
}

}  // namespace
}  // namespace pache
