// Session strings and the enumeration's session arrays on any input: the first byte chooses how
// the host's address holds its name (none, UTF-16, 8-bit, or another kind), the second how many
// bytes of the rest are that name; the remainder is the name the session answered with. The
// split never reads past its text and keeps what it read, the array is built only for a named
// host of a session string, and a built string splits back to its parts.
#include "fuzzsupport.h"

#include "net/directplayclient.h"
#include "net/sessionlayer.h"
#include "scripting/arrays.h"

#include <string>
#include <vector>

namespace sessionstring_fuzz {

using namespace net;
using namespace platform::net;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::LeaveCrashesToTheFuzzer();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > (1u << 14))
    return 0;
  const uint8_t kind = data[0];
  const size_t addressSize = std::min<size_t>(data[1], size - 2);
  const std::vector<uint8_t> address(data + 2, data + 2 + addressSize);
  const std::string name(reinterpret_cast<const char*>(data + 2 + addressSize), size - 2 - addressSize);

  const SplitSession split = SplitSessionString(name);
  MOK_FUZZ_CHECK(!split.ok || (name.size() >= 24 && split.text == name.substr(24)));
  MOK_FUZZ_CHECK(split.ok || split.text.empty());

  NetHostRecord host;
  host.sessionName = name;
  host.currentPlayers = data[1];
  host.maxPlayers = kind;
  if (kind % 4 != 0) {
    const uint32_t type = kind % 4 == 1 ? DPNA_DATATYPE_STRING : kind % 4 == 2 ? DPNA_DATATYPE_STRING_ANSI : kind;
    host.hostAddress.AddComponent(DPNA_KEY_HOSTNAME, address.empty() ? nullptr : address.data(),
                                  static_cast<uint32_t>(address.size()), type);
  }
  std::string hostName;
  const bool named = GetAddressHostName(host.hostAddress, &hostName);
  MOK_FUZZ_CHECK(named || hostName.empty());
  cRefPtr<ScriptNormalArray> session;
  const bool built = BuildSessionArray(host, &session);
  MOK_FUZZ_CHECK(built == (named && split.ok));
  MOK_FUZZ_CHECK(built == (session.Get() != nullptr));
  if (built) {
    MOK_FUZZ_CHECK(session->Count() == 9);
    ScriptConstant element;
    MOK_FUZZ_CHECK(session->GetElement(0, &element) && element.stringValue == hostName);
    MOK_FUZZ_CHECK(session->GetElement(4, &element) && element.stringValue == split.text);
  }

  // The host's own strings read back whole.
  const int32_t second = static_cast<int32_t>(name.size() * 2654435761u);
  const SplitSession back = SplitSessionString(BuildSessionString(name, second, -static_cast<int32_t>(addressSize)));
  MOK_FUZZ_CHECK(back.ok && back.text == name && back.first == 1 && back.second == second &&
                 back.third == -static_cast<int32_t>(addressSize));
  return 0;
}

}  // namespace sessionstring_fuzz
