// The script runner: output lines, arguments, the prefix, error reports and exit codes.
#include "fixtures/buildpaths.h"
#include "fixtures/tempdir.h"
#include "fixtures/toolrun.h"

#include <gtest/gtest.h>
#include <string>

namespace scriptrun_tests {
namespace {

using RunnerRun = fixtures::ToolRun; // output: standard output only

// Runs scriptrun in the directory; standard error goes to the file "stderr.txt" there.
RunnerRun Scriptrun(const fixtures::TempDirectory& dir, const std::string& arguments) {
  return fixtures::RunInDirectory(dir, std::string("'") + buildpaths::kScriptrun + "' " + arguments + " 2>stderr.txt");
}

// show starts from an empty string, so + joins the text of its arguments; kinds has no string of
// its own, so + adds when the arguments are numbers.
const char* const kFib = "function fib(n) {\n"
                         "  if (n < 2) { return n; };\n"
                         "  return fib(n - 1) + fib(n - 2);\n"
                         "}\n"
                         "function main() { return fib(20); }\n"
                         "function show(a, b, c) { return \"\" + a + \"|\" + b + \"|\" + c; }\n"
                         "function kinds(a, b, c) { return a + b + c; }\n";

TEST(Scriptrun, CallsMainAndTheNamedFunctionsWithTypedArguments) {
  fixtures::TempDirectory dir;
  dir.WriteFile("fib.scr", kFib);
  // Colons part file, function and arguments; without a function, main runs. 2.5 comes out as
  // 2.500000, so it was passed as a Float, while x7 stays text. +3, 0.5 and 4 add up to the Float
  // 7.5, where strings would have been joined.
  RunnerRun run = Scriptrun(dir, "fib.scr fib.scr:fib:10 fib.scr:show:-7:2.5:x7 fib.scr:kinds:+3:0.5:4");
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(run.output, "0 Integer: 6765\n"
                        "0 Integer: 55\n"
                        "0 String: \"-7|2.500000|x7\"\n"
                        "0 Float: 7.500000\n");
  EXPECT_TRUE(dir.Exists("fib.cps"));
  // The second run loads the compiled file and answers the same.
  EXPECT_EQ(Scriptrun(dir, "fib.scr").output, "0 Integer: 6765\n");
}

TEST(Scriptrun, APrefixGoesBeforeEveryNameAndScriptsSeeIt) {
  fixtures::TempDirectory dir;
  dir.WriteFile("game/p.scr", "function main() { return ScriptPath; }");
  // The prefix is put in front as it stands, slash included: p.scr becomes game/p.scr, and its
  // compiled file lands there too.
  RunnerRun run = Scriptrun(dir, "-p game/ p.scr");
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(run.output, "0 String: \"game/\"\n");
  EXPECT_TRUE(dir.Exists("game/p.cps"));
}

TEST(Scriptrun, AnErrorAnswersOneAndIsLoggedAndShown) {
  fixtures::TempDirectory dir;
  dir.WriteFile("e.scr",
                "function main() { variable s; s := \"abc\"; return s * 2; }\nfunction ok() { return 1; }");
  // An error does not end the run: the call after the failed main still gives its line. A failed
  // call prints 4 and Integer 0 where a good one prints 0 and its value, and one failure is enough
  // for exit code 1.
  RunnerRun run = Scriptrun(dir, "e.scr:ok e.scr e.scr:nosuch");
  EXPECT_EQ(run.code, 1);
  EXPECT_EQ(run.output, "0 Integer: 1\n4 Integer: 0\n4 Integer: 0\n");
  const std::string log = dir.ReadFile("scripterr.log");
  EXPECT_NE(log.find("Neplatna kombinace argumentu operace (String: \"abc\") * (Integer: 2)"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("Funkce \"nosuch\" neexistuje"), std::string::npos) << log;
  EXPECT_NE(dir.ReadFile("stderr.txt").find("Chyba skriptu: Neplatna kombinace"), std::string::npos);
}

TEST(Scriptrun, AScriptThatCannotBeCompiledOrLoadedAnswersTwoAndNothingRuns) {
  fixtures::TempDirectory dir;
  dir.WriteFile("ok.scr", "function main() { return 1; }");
  dir.WriteFile("bad.scr", "function main() { return 1 }");
  // ok.scr comes first and is sound, but its main prints nothing: the scripts are compiled before
  // the first function runs. bad.scr lacks the semicolon after its return value.
  RunnerRun syntax = Scriptrun(dir, "ok.scr bad.scr");
  EXPECT_EQ(syntax.code, 2);
  EXPECT_EQ(syntax.output, "");
  EXPECT_FALSE(dir.Exists("bad.cps"));
  EXPECT_NE(dir.ReadFile("scripterr.log").find("Error at line:1"), std::string::npos);
  EXPECT_EQ(Scriptrun(dir, "missing.scr").code, 2);
  EXPECT_EQ(Scriptrun(dir, "").code, 2) << "no script given";
}

} // namespace

}  // namespace scriptrun_tests
