// The tools as a user meets them: every tool reads inputs from another folder, named through ".."
// or by an absolute name, with spaces in the names, and writes its output where it is told;
// "--help" and "-h" print the usage on standard output with exit code 0, a wrong command line
// prints it on standard error with exit code 2, and a damaged input is "tool: file: reason" with
// exit code 1. Nothing ends through a signal.
#include "fixtures/audio/audiofixtures.h"
#include "fixtures/bmpbuilder.h"
#include "fixtures/buildpaths.h"
#include "fixtures/dbfbuilder.h"
#include "fixtures/tempdir.h"
#include "fixtures/toolrun.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace toolfiles_tests {
namespace {

using fixtures::ToolRun;

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

// The tools' folder layout: the user works in "work", the inputs lie in "other folder", the
// outputs go to "the results", all in a folder of the given name ("" for the top).
struct Workspace {
  fixtures::TempDirectory dir;
  std::string root;
  explicit Workspace(std::string folder = "") : root(std::move(folder)) {
    dir.MakeDirectory(root + "work");
    dir.MakeDirectory(root + "the results");
    Write("other folder/a picture.bmp", fixtures::WriteBmp(Picture()));
    fixtures::DbfBuilder table;
    table.AddField("NAME", 'C', 8).AddField("HP", 'N', 4);
    table.AddRecord({"Elf", "12"}).AddRecord({"Orc", "7"});
    Write("other folder/a table.dbf", table.Bytes());
    Write("other folder/a table.csv", "NAME:C:8,HP:N:4\nElf,12\n");
    Write("other folder/a sound.wav", fixtures::PcmWav(1, 22050, fixtures::TestTone(500, 1)));
    Write("other folder/my script.scr", "function main() { return 6 * 7; }\n");
    Write("other folder/content/DATA/a file.txt", "some data");
  }
  void Write(const std::string& name, const std::string& bytes) const { dir.WriteFile(root + name, bytes); }
  std::string Read(const std::string& name) const { return dir.ReadFile(root + name); }
  bool Exists(const std::string& name) const { return dir.Exists(root + name); }
  static fixtures::BmpLayout Picture() {
    fixtures::BmpLayout layout;
    layout.width = 3;
    layout.height = 2;
    layout.pixels = {0xFF0000, 0x00FF00, 0x0000FF, 0x102030, 0x405060, 0x708090};
    return layout;
  }
  // Runs the command in "work".
  ToolRun Run(const std::string& command) const {
    return fixtures::RunInDirectoryApart(dir, "cd " + Quoted(root + "work") + " && " + command);
  }
};

struct ToolCase {
  const char* what;
  // The command line for the input folder and the output folder, each already followed by "/".
  std::function<std::string(const std::string& in, const std::string& out)> command;
  std::function<void(const Workspace&, const ToolRun&)> check;
};

TEST(ToolFiles, EveryToolTakesNamesOfOtherFoldersAbsoluteNamesAndSpaces) {
  using Names = const std::string&;
  const std::string texconv = Quoted(buildpaths::kTexconv), mokdat = Quoted(buildpaths::kMokdat), moktable = Quoted(buildpaths::kMoktable);
  const std::string mokmedia = Quoted(buildpaths::kMokmedia), scriptrun = Quoted(buildpaths::kScriptrun);
  const std::vector<ToolCase> cases = {
      {"texconv", [&](Names in, Names out) { return texconv + " " + Quoted(in + "a picture.bmp") + " " + Quoted(out + "a picture.png"); },
       [](const Workspace& w, const ToolRun&) { EXPECT_EQ(w.Read("the results/a picture.png").substr(1, 3), "PNG"); }},
      {"mokdat pack and list",
       [&](Names in, Names out) {
         return mokdat + " pack " + Quoted(out + "an archive.dat") + " -C " + Quoted(in + "content") + " DATA && " +
                mokdat + " list " + Quoted(out + "an archive.dat");
       },
       [](const Workspace&, const ToolRun& run) {
         EXPECT_NE(run.output.find("DATA\\a file.txt\t9\n"), std::string::npos) << run.output;
       }},
      {"mokdat extract",
       [&](Names in, Names out) {
         return mokdat + " pack " + Quoted(out + "x.dat") + " -C " + Quoted(in) + " 'content/DATA/a file.txt' && " +
                mokdat + " extract " + Quoted(out + "x.dat") + " " + Quoted(out + "unpacked here");
       },
       [](const Workspace& w, const ToolRun&) {
         EXPECT_EQ(w.Read("the results/unpacked here/content/DATA/a file.txt"), "some data");
       }},
      {"moktable dump", [&](Names in, Names) { return moktable + " dump " + Quoted(in + "a table.dbf"); },
       [](const Workspace&, const ToolRun& run) { EXPECT_EQ(run.output, "NAME:C:8,HP:N:4\nElf,12\nOrc,7\n"); }},
      {"moktable build",
       [&](Names in, Names out) { return moktable + " build " + Quoted(in + "a table.csv") + " " + Quoted(out + "a table.dbf"); },
       [](const Workspace& w, const ToolRun&) { EXPECT_TRUE(w.Exists("the results/a table.dbf")); }},
      {"mokmedia sound",
       [&](Names in, Names out) { return mokmedia + " sound " + Quoted(in + "a sound.wav") + " " + Quoted(out + "a sound.wav"); },
       [](const Workspace& w, const ToolRun&) {
         EXPECT_EQ(w.Read("the results/a sound.wav"), fixtures::PcmWav(1, 22050, fixtures::TestTone(500, 1)));
       }},
      {"scriptrun", [&](Names in, Names) { return scriptrun + " " + Quoted(in + "my script.scr"); },
       [](const Workspace& w, const ToolRun& run) {
         EXPECT_EQ(run.output, "0 Integer: 42\n");
         EXPECT_TRUE(w.Exists("other folder/my script.cps")) << "the compiled copy lies beside the script";
       }},
  };
  // The folders lie at the top of a temporary folder, and once in a folder whose name holds the
  // words a command might be written with.
  for (const char* root : {"", "INPUT and OUTPUT IN OUT/"}) {
    for (const ToolCase& c : cases) {
      for (const bool absolute : {false, true}) {
        SCOPED_TRACE(std::string(c.what) + (absolute ? " with absolute names" : " with names through ..") + " in '" +
                     root + "'");
        Workspace w(root);
        const std::string base = absolute ? w.dir.Path() + "/" + root : std::string("../");
        const std::string command = c.command(base + "other folder/", base + "the results/");
        const ToolRun run = w.Run(command);
        ASSERT_EQ(run.code, 0) << command << "\n" << run.errors;
        EXPECT_EQ(run.errors, "") << "no progress or noise when standard error is no terminal";
        c.check(w, run);
      }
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
      {buildpaths::kTexconv, "only-one.bmp", "bad.bin out.png", "bad.bin"},
      {buildpaths::kMokdat, "frobnicate x", "list bad.bin", "bad.bin"},
      {buildpaths::kMoktable, "dump", "dump bad.bin", "bad.bin"},
      {buildpaths::kMokmedia, "sound only-one", "sound bad.bin out.wav", "bad.bin"},
      {buildpaths::kScriptrun, "", "bad.bin", "bad.bin"},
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

}  // namespace toolfiles_tests
