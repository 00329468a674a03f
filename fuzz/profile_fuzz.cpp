// Profile files as the profile list reads them at start-up: the input is the "config.pro" of a
// profile folder. A profile that loads is unmodified, answers its level and hero look-ups, and
// saved again writes a file that loads and saves to the same bytes.
#include "fuzzsupport.h"

#include "Kelmarod/profiles.h"

#include <climits>
#include <string>

namespace profile_fuzz {

namespace {

constexpr const char* kFolder = "PROFILES/Fuzz";
constexpr const char* kFile = "PROFILES/Fuzz/config.pro";

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::SetUp();
  fuzz::MakeDirectory("PROFILES");
  fuzz::MakeDirectory(kFolder);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::SetUp();
  fuzz::MakeDirectory("PROFILES");
  fuzz::MakeDirectory(kFolder);
  fuzz::RemoveFile("PROFILES/Fuzz/config.bak");
  fuzz::WriteFile(kFile, data, size);

  Profiles list;
  if (!list.LoadProfile("Fuzz")) {
    MOK_FUZZ_CHECK(list.Count() == 0);
    return 0;
  }
  cRefPtr<cUserProfile> profile = list.FindProfile("Fuzz");
  MOK_FUZZ_CHECK(profile && !profile->NeedsSaving());
  const int32_t highest = profile->MaxLevel();
  MOK_FUZZ_CHECK(highest == -1 || profile->Levels.count(highest) == 1);
  profile->GetLevel(highest, true);
  for (const auto& [name, entry] : profile->Heroes)
    profile->FindHeroLevel(INT32_MAX, name);

  MOK_FUZZ_CHECK(list.SaveProfile("Fuzz"));
  const std::string saved = fuzz::ReadFile(kFile);
  MOK_FUZZ_CHECK(fuzz::ReadFile("PROFILES/Fuzz/config.bak") ==
                 std::string(reinterpret_cast<const char*>(data), size));
  Profiles again;
  MOK_FUZZ_CHECK(again.LoadProfile("Fuzz"));
  MOK_FUZZ_CHECK(again.SaveProfile("Fuzz"));
  MOK_FUZZ_CHECK(fuzz::ReadFile(kFile) == saved);
  return 0;
}

}  // namespace profile_fuzz
