// Address components: the size query of a component, the copy, and what AddComponent refuses.
#include "platform/net/dpaddress.h"

#include <gtest/gtest.h>

#include <vector>

namespace platform::net {
namespace {

TEST(DpAddressTest, HostNameAnswersItsSizeFirstThenItsUtf16Text) {
  DpAddress address;
  ASSERT_EQ(address.SetSP(CLSID_DP8SP_TCPIP), S_OK);
  const char16_t name[] = u"127.0.0.1";
  // Sizes are bytes and include the terminator: nine characters and the zero are ten UTF-16 units,
  // so sizeof name is 20.
  ASSERT_EQ(address.AddComponent(DPNA_KEY_HOSTNAME, name, sizeof name, DPNA_DATATYPE_STRING), S_OK);

  uint32_t size = 0;
  uint32_t type = 0;
  // A null buffer with size 0 is the size query. It reports DPNERR_BUFFERTOOSMALL and still fills
  // in the needed size, so callers must not treat that code as a plain failure.
  EXPECT_EQ(address.GetComponentByName("hostname", nullptr, &size, &type), DPNERR_BUFFERTOOSMALL);
  EXPECT_EQ(size, sizeof name);
  std::vector<char16_t> small(3);
  // Six bytes are the three units of the vector, less than the 20 needed. The call overwrites this
  // with the required size, so a caller can retry with the same variable.
  uint32_t smallSize = 6;
  EXPECT_EQ(address.GetComponentByName("hostname", small.data(), &smallSize, &type), DPNERR_BUFFERTOOSMALL);
  EXPECT_EQ(smallSize, sizeof name);

  // The size is in bytes and the vector counts char16_t units: 20 / 2 = 10.
  std::vector<char16_t> buffer(size / 2);
  ASSERT_EQ(address.GetComponentByName("hostname", buffer.data(), &size, &type), S_OK);
  EXPECT_EQ(type, DPNA_DATATYPE_STRING);
  EXPECT_EQ(std::u16string(buffer.data()), u"127.0.0.1");
  EXPECT_EQ(address.HostName(), "127.0.0.1");

  GUID sp;
  ASSERT_EQ(address.GetSP(&sp), S_OK);
  EXPECT_EQ(sp, CLSID_DP8SP_TCPIP);
  EXPECT_EQ(address.GetComponentByName("nothing", nullptr, &size, &type), DPNERR_DOESNOTEXIST);
}

TEST(DpAddressTest, PortIsAWordAndAReplacedComponentKeepsItsPlace) {
  DpAddress address;
  const uint32_t port = 2302;
  ASSERT_EQ(address.AddComponent(DPNA_KEY_PORT, &port, 4, DPNA_DATATYPE_DWORD), S_OK);
  EXPECT_EQ(address.Port(), 2302);
  const uint32_t other = 47624;
  // Adding a name that is already there replaces its value, so the count stays at 1 and the later
  // port wins.
  ASSERT_EQ(address.AddComponent(DPNA_KEY_PORT, &other, 4, DPNA_DATATYPE_DWORD), S_OK);
  EXPECT_EQ(address.Port(), 47624);
  EXPECT_EQ(address.GetNumComponents(), 1u);
  uint32_t value = 0, size = 4, type = 0;
  ASSERT_EQ(address.GetComponentByName("port", &value, &size, &type), S_OK);
  EXPECT_EQ(value, 47624u);
  EXPECT_EQ(type, DPNA_DATATYPE_DWORD);
  // 70000 fits the 32-bit component but not a 16-bit port (at most 65535). AddComponent accepts
  // it, since it checks the form and not the meaning, and Port() then answers no value.
  const uint32_t tooLarge = 70000;
  ASSERT_EQ(address.AddComponent(DPNA_KEY_PORT, &tooLarge, 4, DPNA_DATATYPE_DWORD), S_OK);
  EXPECT_FALSE(address.Port().has_value());
}

TEST(DpAddressTest, MalformedComponentsAreRefused) {
  DpAddress address;
  const char16_t unterminated[] = {u'a', u'b'};
  const uint16_t shortWord = 5;
  const char ansi[] = "localhost";
  struct Case {
    const char* name;
    const void* data;
    uint32_t size;
    uint32_t type;
  } cases[] = {
      {"hostname", unterminated, sizeof unterminated, DPNA_DATATYPE_STRING},
      {"hostname", unterminated, 3, DPNA_DATATYPE_STRING},
      {"port", &shortWord, 2, DPNA_DATATYPE_DWORD},
      {"hostname", ansi, 3, DPNA_DATATYPE_STRING_ANSI},
      {"", ansi, sizeof ansi, DPNA_DATATYPE_STRING_ANSI},
      {"x", ansi, sizeof ansi, 99},
  };
  for (const Case& c : cases)
    EXPECT_EQ(address.AddComponent(c.name, c.data, c.size, c.type), DPNERR_INVALIDPARAM) << c.name << " " << c.size;
  // A refused component leaves no trace, not even an empty entry under its name.
  EXPECT_EQ(address.GetNumComponents(), 0u);
  // The same bytes pass once the size takes in the terminator, and HostName() reads ANSI text as
  // well as UTF-16.
  ASSERT_EQ(address.AddComponent("hostname", ansi, sizeof ansi, DPNA_DATATYPE_STRING_ANSI), S_OK);
  EXPECT_EQ(address.HostName(), "localhost");
}

} // namespace
} // namespace platform::net
