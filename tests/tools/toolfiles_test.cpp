// The tools as a user meets them: every tool reads inputs from another folder, named through ".."
// or by an absolute name, with spaces in the names, and writes its output where it is told;
// "--help" and "-h" print the usage on standard output with exit code 0, a wrong command line
// prints it on standard error with exit code 2, and a damaged input is "tool: file: reason" with
// exit code 1. Nothing ends through a signal.
#include "fixtures/audio/audiofixtures.h"
#include "fixtures/bmpbuilder.h"
#include "fixtures/dbfbuilder.h"
#include "fixtures/tempdir.h"
#include "fixtures/toolrun.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using fixtures::ToolRun;

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

// The tools' folder layout: the user works in "work", the inputs lie in "other folder", the
// outputs go to "the results".
struct Workspace {
  fixtures::TempDirectory dir;
  Workspace() {
    dir.MakeDirectory("work");
    dir.MakeDirectory("the results");
    dir.WriteFile("other folder/a picture.bmp", fixtures::WriteBmp(Picture()));
    fixtures::DbfBuilder table;
    table.AddField("NAME", 'C', 8).AddField("HP", 'N', 4);
    table.AddRecord({"Elf", "12"}).AddRecord({"Orc", "7"});
    dir.WriteFile("other folder/a table.dbf", table.Bytes());
    dir.WriteFile("other folder/a table.csv", "NAME:C:8,HP:N:4\nElf,12\n");
    dir.WriteFile("other folder/a sound.wav", fixtures::PcmWav(1, 22050, fixtures::TestTone(500, 1)));
    dir.WriteFile("other folder/my script.scr", "function main() { return 6 * 7; }\n");
    dir.WriteFile("other folder/content/DATA/a file.txt", "some data");
  }
  static fixtures::BmpLayout Picture() {
    fixtures::BmpLayout layout;
    layout.width = 3;
    layout.height = 2;
    layout.pixels = {0xFF0000, 0x00FF00, 0x0000FF, 0x102030, 0x405060, 0x708090};
    return layout;
  }
  // Runs the command in "work".
  ToolRun Run(const std::string& command) const { return fixtures::RunInDirectoryApart(dir, "cd work && " + command); }
};

struct ToolCase {
  const char* what;
  // The command line with IN for the input folder and OUT for the output folder, each already
  // followed by "/".
  std::string command;
  std::function<void(const Workspace&, const ToolRun&)> check;
};

std::string Replace(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

TEST(ToolFiles, EveryToolTakesNamesOfOtherFoldersAbsoluteNamesAndSpaces) {
  const std::vector<ToolCase> cases = {
      {"texconv", "'" TEXCONV_PATH "' 'INa picture.bmp' 'OUTa picture.png'",
       [](const Workspace& w, const ToolRun&) {
         EXPECT_EQ(w.dir.ReadFile("the results/a picture.png").substr(1, 3), "PNG");
       }},
      {"mokdat pack and list", "'" MOKDAT_PATH "' pack 'OUTan archive.dat' -C 'INcontent' DATA && '" MOKDAT_PATH
                               "' list 'OUTan archive.dat'",
       [](const Workspace&, const ToolRun& run) {
         EXPECT_NE(run.output.find("DATA\\a file.txt\t9\n"), std::string::npos) << run.output;
       }},
      {"mokdat extract", "'" MOKDAT_PATH "' pack 'OUTx.dat' -C 'IN' 'content/DATA/a file.txt' && '" MOKDAT_PATH
                         "' extract 'OUTx.dat' 'OUTunpacked here'",
       [](const Workspace& w, const ToolRun&) {
         EXPECT_EQ(w.dir.ReadFile("the results/unpacked here/content/DATA/a file.txt"), "some data");
       }},
      {"moktable dump", "'" MOKTABLE_PATH "' dump 'INa table.dbf'",
       [](const Workspace&, const ToolRun& run) { EXPECT_EQ(run.output, "NAME:C:8,HP:N:4\nElf,12\nOrc,7\n"); }},
      {"moktable build", "'" MOKTABLE_PATH "' build 'INa table.csv' 'OUTa table.dbf'",
       [](const Workspace& w, const ToolRun&) { EXPECT_TRUE(w.dir.Exists("the results/a table.dbf")); }},
      {"mokmedia sound", "'" MOKMEDIA_PATH "' sound 'INa sound.wav' 'OUTa sound.wav'",
       [](const Workspace& w, const ToolRun&) {
         EXPECT_EQ(w.dir.ReadFile("the results/a sound.wav"), fixtures::PcmWav(1, 22050, fixtures::TestTone(500, 1)));
       }},
      {"scriptrun", "'" SCRIPTRUN_PATH "' 'INmy script.scr'",
       [](const Workspace& w, const ToolRun& run) {
         EXPECT_EQ(run.output, "0 Integer: 42\n");
         EXPECT_TRUE(w.dir.Exists("other folder/my script.cps")) << "the compiled copy lies beside the script";
       }},
  };
  for (const ToolCase& c : cases) {
    for (const bool absolute : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (absolute ? " with absolute names" : " with names through .."));
      Workspace w;
      const std::string base = absolute ? w.dir.Path() + "/" : std::string("../");
      const std::string command =
          Replace(Replace(c.command, "IN", base + "other folder/"), "OUT", base + "the results/");
      const ToolRun run = w.Run(command);
      ASSERT_EQ(run.code, 0) << command << "\n" << run.errors;
      EXPECT_EQ(run.errors, "") << "no progress or noise when standard error is no terminal";
      c.check(w, run);
    }
  }
}

TEST(ToolFiles, HelpWrongUsageAndDamagedInputAnswerByTheConvention) {
  struct Case {
    const char* tool;
    const char* wrong;   // a wrong command line
    const char* damaged; // a damaged or unsupported input; the message starts "tool: file: "
    const char* file;
  };
  const Case cases[] = {
      {TEXCONV_PATH, "only-one.bmp", "bad.bin out.png", "bad.bin"},
      {MOKDAT_PATH, "frobnicate x", "list bad.bin", "bad.bin"},
      {MOKTABLE_PATH, "dump", "dump bad.bin", "bad.bin"},
      {MOKMEDIA_PATH, "sound only-one", "sound bad.bin out.wav", "bad.bin"},
      {SCRIPTRUN_PATH, "", "bad.bin", "bad.bin"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tool);
    Workspace w;
    w.dir.WriteFile("work/bad.bin", std::string("\x01\x02 not a file of any kind \x7f", 28));
    const std::string tool = Quoted(c.tool);
    const std::string name = std::string(c.tool).substr(std::string(c.tool).rfind('/') + 1);
    for (const char* help : {"--help", "-h"}) {
      const ToolRun run = w.Run(tool + " " + help);
      EXPECT_EQ(run.code, 0) << help;
      EXPECT_EQ(run.output.rfind("usage: " + name, 0), 0u) << run.output;
      EXPECT_NE(run.output.find("examples:\n"), std::string::npos) << run.output;
      EXPECT_EQ(run.errors, "");
    }
    const ToolRun wrong = w.Run(tool + " " + c.wrong);
    EXPECT_EQ(wrong.code, 2) << c.wrong;
    EXPECT_EQ(wrong.output, "");
    EXPECT_NE(wrong.errors.find("usage: " + name), std::string::npos) << wrong.errors;
    const ToolRun damaged = w.Run(tool + " " + c.damaged);
    EXPECT_EQ(damaged.code, name == "scriptrun" ? 2 : 1) << c.damaged << "\n" << damaged.errors;
    EXPECT_NE(damaged.errors.find(name + ": " + c.file + ": "), std::string::npos) << damaged.errors;
  }
}

} // namespace
