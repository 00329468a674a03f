// Directory searches in the manner of the original platform's find-file calls: the entries of
// one folder of the disk whose names match a pattern, handed out one at a time.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Whether a file name matches a search pattern: '*' stands for any run of characters, '?' for
// any one character, letters match without regard to ASCII case, and a pattern ending in ".*"
// also matches the name without that part (so "*.*" matches every name, "save.*" also "save").
bool MatchesSearchPattern(std::string_view pattern, std::string_view name);

// One open search. The entries are those the folder holds when the search starts ("." and ".."
// among them), in the order the system lists them.
class FileSearch {
public:
  FileSearch() = default;
  FileSearch(const FileSearch&) = delete;
  FileSearch& operator=(const FileSearch&) = delete;

  // Starts a search for the pattern, a name relative to root whose last component holds the
  // wildcards; the folders before it are found as files are (letter case ignored). False, with
  // no search open, when the folder cannot be read or no entry matches; an empty last component
  // matches nothing.
  bool Open(std::string_view root, std::string_view pattern);
  // The next matching entry's name, without its folder; false at the end.
  bool Next(std::string& name);
  void Close();
  bool IsOpen() const { return mOpen; }

private:
  std::vector<std::string> mNames;
  size_t mNext = 0;
  bool mOpen = false;
};

} // namespace platform
