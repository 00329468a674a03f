// The program mok: the arguments joined by single blanks make the command line that the
// entry expects, and its answer is the exit status.
#include "main/startup.h"
#include "utils/excepthandler.h"

#include <string>
#include <vector>

int main(int argc, char** argv) {
  // Named, so that the crash handler is linked in and installs itself before main runs.
  static_cast<void>(&gCrashHandler);
  std::string line;
  for (int i = 1; i < argc; ++i) {
    if (i > 1)
      line += ' ';
    line += argv[i];
  }
  std::vector<char> commandLine(line.begin(), line.end());
  commandLine.push_back('\0');
  return WinMain(nullptr, nullptr, commandLine.data(), 1);
}
