// Address components are kept as the bytes they were given, so a size query and a copy give
// back exactly what was added.
#include "platform/net/dpaddress.h"

#include <algorithm>
#include <cstring>

namespace platform::net {

HRESULT DpAddress::SetSP(const GUID& serviceProvider) {
  mServiceProvider = serviceProvider;
  mHasServiceProvider = true;
  return S_OK;
}

// Until SetSP has run there is no provider to give back, and on either failure the caller's GUID
// is left untouched.
HRESULT DpAddress::GetSP(GUID* serviceProvider) const {
  if (serviceProvider == nullptr)
    return DPNERR_INVALIDPARAM;
  if (!mHasServiceProvider)
    return DPNERR_DOESNOTEXIST;
  *serviceProvider = mServiceProvider;
  return S_OK;
}

HRESULT DpAddress::AddComponent(const char* name, const void* data, uint32_t size, uint32_t dataType) {
  // Null data is accepted only with size 0. The string cases below test the size before they read
  // a byte, so that null is not dereferenced.
  if (name == nullptr || *name == '\0' || (data == nullptr && size != 0))
    return DPNERR_INVALIDPARAM;
  const auto* bytes = static_cast<const uint8_t*>(data);
  switch (dataType) {
  case DPNA_DATATYPE_STRING:
    // Whole UTF-16 units ending in a zero unit.
    if (size < 2 || size % 2 != 0 || bytes[size - 1] != 0 || bytes[size - 2] != 0)
      return DPNERR_INVALIDPARAM;
    break;
  case DPNA_DATATYPE_STRING_ANSI:
    if (size < 1 || bytes[size - 1] != 0)
      return DPNERR_INVALIDPARAM;
    break;
  case DPNA_DATATYPE_DWORD:
    if (size != 4)
      return DPNERR_INVALIDPARAM;
    break;
  case DPNA_DATATYPE_GUID:
    if (size != 16)
      return DPNERR_INVALIDPARAM;
    break;
  case DPNA_DATATYPE_BINARY:
    break;
  default:
    return DPNERR_INVALIDPARAM;
  }
  Component component{name, dataType, std::vector<uint8_t>(bytes, bytes + size)};
  // Names are matched exactly, case included, and stay unique: a second "port" takes the place of
  // the first, and the component count does not change.
  auto existing = std::find_if(mComponents.begin(), mComponents.end(),
                               [&](const Component& c) { return c.name == component.name; });
  if (existing != mComponents.end())
    *existing = std::move(component);
  else
    mComponents.push_back(std::move(component));
  return S_OK;
}

// The pointer leads into mComponents, so it holds only until the next AddComponent, which may move
// or overwrite the entry.
const DpAddress::Component* DpAddress::Find(const char* name) const {
  if (name == nullptr)
    return nullptr;
  for (const Component& c : mComponents)
    if (c.name == name)
      return &c;
  return nullptr;
}

HRESULT DpAddress::GetComponentByName(const char* name, void* buffer, uint32_t* size, uint32_t* dataType) const {
  if (name == nullptr || size == nullptr || dataType == nullptr)
    return DPNERR_INVALIDPARAM;
  const Component* component = Find(name);
  if (component == nullptr)
    return DPNERR_DOESNOTEXIST;
  const auto needed = static_cast<uint32_t>(component->data.size());
  // A null buffer is a size query, and it gets this answer even for an empty component. A UTF-16
  // "ab" with its terminator needs 6 bytes, so a call with *size 4 comes back with 6 and leaves
  // *dataType as it was.
  if (buffer == nullptr || *size < needed) {
    *size = needed;
    return DPNERR_BUFFERTOOSMALL;
  }
  // An empty vector may hand out a null pointer, which memcpy must not be given even for zero
  // bytes.
  if (needed != 0)
    std::memcpy(buffer, component->data.data(), needed);
  *size = needed;
  *dataType = component->dataType;
  return S_OK;
}

std::string DpAddress::HostName() const {
  const Component* component = Find(DPNA_KEY_HOSTNAME);
  std::string text;
  if (component == nullptr)
    return text;
  const std::vector<uint8_t>& d = component->data;
  if (component->dataType == DPNA_DATATYPE_STRING) {
    // Units are stored low byte first: 0x41 0x00 gives 0x0041, 'A'. A host name component of any
    // type but the two strings leaves the text empty.
    for (size_t i = 0; i + 1 < d.size(); i += 2) {
      const auto unit = static_cast<uint16_t>(d[i] | d[i + 1] << 8);
      if (unit == 0)
        break;
      // Host names are ASCII (names or dotted numbers); other units cannot name a host.
      text.push_back(unit < 0x80 ? static_cast<char>(unit) : '?');
    }
  } else if (component->dataType == DPNA_DATATYPE_STRING_ANSI) {
    for (uint8_t c : d) {
      if (c == 0)
        break;
      text.push_back(static_cast<char>(c));
    }
  }
  return text;
}

std::optional<uint16_t> DpAddress::Port() const {
  const Component* component = Find(DPNA_KEY_PORT);
  if (component == nullptr || component->dataType != DPNA_DATATYPE_DWORD)
    return std::nullopt;
  const std::vector<uint8_t>& d = component->data;
  // AddComponent lets a word in only with exactly 4 bytes, so the four reads stay in range. The
  // low byte comes first: 0x10 0x27 0 0 is 0x2710, port 10000.
  const uint32_t value = d[0] | d[1] << 8 | d[2] << 16 | static_cast<uint32_t>(d[3]) << 24;
  // A word too large for a port counts as no port rather than being cut down: 65536 gives none,
  // not 0.
  if (value > 0xFFFF)
    return std::nullopt;
  return static_cast<uint16_t>(value);
}

void DpAddress::SetHostName(const std::string& hostName) {
  std::vector<uint8_t> units;
  // Each character becomes one unit with a zero high byte, and two more zero bytes end the string
  // as AddComponent demands. "ab" is stored as 61 00 62 00 00 00.
  for (char c : hostName) {
    units.push_back(static_cast<uint8_t>(c));
    units.push_back(0);
  }
  units.push_back(0);
  units.push_back(0);
  AddComponent(DPNA_KEY_HOSTNAME, units.data(), static_cast<uint32_t>(units.size()), DPNA_DATATYPE_STRING);
}

void DpAddress::SetPort(uint16_t port) {
  const uint32_t value = port;
  const uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8), 0, 0};
  AddComponent(DPNA_KEY_PORT, bytes, 4, DPNA_DATATYPE_DWORD);
}

} // namespace platform::net
