// Directory searches: the folder is read once when the search starts, and the matching names are
// handed out in the system's order.
#include "platform/filesearch.h"

#include "platform/files.h"

#include <algorithm>
#include <dirent.h>

namespace platform {

namespace {

char FoldCase(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The wildcard match proper: the last '*' met is the one to widen on a mismatch.
bool MatchWildcards(std::string_view pattern, std::string_view name) {
  size_t p = 0, n = 0;
  size_t star = std::string_view::npos, resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = n;
    } else if (p < pattern.size() && (pattern[p] == '?' || FoldCase(pattern[p]) == FoldCase(name[n]))) {
      ++p;
      ++n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*')
    ++p;
  return p == pattern.size();
}

} // namespace

bool MatchesSearchPattern(std::string_view pattern, std::string_view name) {
  if (MatchWildcards(pattern, name))
    return true;
  return pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*" &&
         MatchWildcards(pattern.substr(0, pattern.size() - 2), name);
}

bool FileSearch::Open(std::string_view root, std::string_view pattern) {
  Close();
  const size_t cut = pattern.find_last_of("/\\");
  const std::string_view folder = cut == std::string_view::npos ? std::string_view() : pattern.substr(0, cut);
  const std::string_view wildcards = cut == std::string_view::npos ? pattern : pattern.substr(cut + 1);
  if (wildcards.empty())
    return false;
  // Folders whose names differ only in case are searched as one, a name in several of them
  // handed out once.
  for (const std::string& path : ResolveAllFolders(root, folder)) {
    DIR* handle = ::opendir(path.c_str());
    if (handle == nullptr)
      continue;
    const size_t before = mNames.size();
    while (const dirent* entry = ::readdir(handle))
      if (MatchesSearchPattern(wildcards, entry->d_name) &&
          std::find(mNames.begin(), mNames.begin() + static_cast<ptrdiff_t>(before), entry->d_name) ==
              mNames.begin() + static_cast<ptrdiff_t>(before))
        mNames.emplace_back(entry->d_name);
    ::closedir(handle);
  }
  mOpen = !mNames.empty();
  return mOpen;
}

bool FileSearch::Next(std::string& name) {
  if (!mOpen || mNext >= mNames.size())
    return false;
  name = mNames[mNext++];
  return true;
}

void FileSearch::Close() {
  mNames.clear();
  mNext = 0;
  mOpen = false;
}

} // namespace platform
