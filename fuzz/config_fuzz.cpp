// The settings file as the application framework uses it on every start: mok.cfg loaded, the
// defaults filled in, every key read as the framework and the display set-up read it, the file
// saved, and the saved file loaded again, which must give back every value the writer knows.
#include "fuzzsupport.h"

#include "utils/config.h"

#include <string>

namespace config_fuzz {

namespace {

std::string Lower(const char* key) {
  std::string out = key;
  for (char& c : out)
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  return out;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::SetUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::SetUp();
  fuzz::WriteFile("mok.cfg", data, size);

  ConfigFile config("mok.cfg");
  config.Load();
  MOK_FUZZ_CHECK(config.loaded == 1);
  config.SetDefaultInt("resolution", 1);
  config.SetDefaultOption("usesound", 1);
  config.SetDefaultOption("swmixing", 1);
  (void)config.GetInt("resolution", 1);
  (void)config.GetInt("language", 0);
  for (const ConfigKeyRow& row : ConfigKeyTable) {
    const int32_t option = config.GetOption(Lower(row.key), 1);
    MOK_FUZZ_CHECK(option >= 0 && option < kConfigOptionCount);
  }
  config.Save();

  ConfigFile reloaded("mok.cfg");
  reloaded.Load();
  MOK_FUZZ_CHECK(reloaded.loaded == 1);
  for (const ConfigKeyRow& row : ConfigKeyTable) {
    const std::string key = Lower(row.key);
    auto before = config.values.find(key);
    auto after = reloaded.values.find(key);
    MOK_FUZZ_CHECK((before == config.values.end()) == (after == reloaded.values.end()));
    if (before != config.values.end())
      MOK_FUZZ_CHECK(before->second == after->second);
  }
  return 0;
}

}  // namespace config_fuzz
