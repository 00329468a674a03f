// The six visual controllers as saved objects: type tag, one version byte, a prototype that
// makes a new one, and -10 for another version.
#include "SGO/visualcontroler.h"

#include "fixtures/serialbytes.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

TEST(VisualControlers, EachClassSavesItsTagAndOneVersionByte) {
  fixtures::ArchiveRunner runner;
  std::vector<cSerializable*> prototypes;
  runner.Save([&prototypes](SerialArchive& archive) {
    RegisterVisualControlerPrototypes(archive);
    for (const char* name :
         {"cDefaultVC", "cDefaultShotVC", "cOhnivyDestVC", "cArrowVC", "cTorpedoVC", "cRachejtleVC"})
      prototypes.push_back(archive.FindPrototype(name));
  });
  for (cSerializable* prototype : prototypes) {
    ASSERT_NE(prototype, nullptr);
    const std::string name = prototype->GetTypeName();
    cRefPtr<cVisualControler> made = AdoptRef(dynamic_cast<cVisualControler*>(prototype->CreateInstance()));
    ASSERT_NE(made, nullptr) << name;
    EXPECT_EQ(made->GetTypeName(), name);
    EXPECT_NE(made.Get(), prototype);

    const std::string saved = runner.Save([&made](SerialArchive& archive) {
      cSerializable* p = made.Get();
      archive.SerializeObjectPtr(p);
    });
    EXPECT_EQ(saved, fixtures::Str(name) + std::string(1, '\1'));
    cSerializable* loaded = nullptr;
    EXPECT_EQ(runner.Load(saved, prototypes,
                          [&loaded](SerialArchive& archive) { archive.SerializeObjectPtr(loaded); }),
              1);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetTypeName(), name);
    prototype->DestroyInstance(loaded);

    for (char version : {0, 2}) {
      cSerializable* bad = nullptr;
      EXPECT_EQ(runner.Load(fixtures::Str(name) + std::string(1, version), prototypes,
                            [&bad](SerialArchive& archive) { archive.SerializeObjectPtr(bad); }),
                -10)
          << name;
      EXPECT_EQ(bad, nullptr);
    }
  }
}

} // namespace
