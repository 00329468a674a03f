// A DirectPlay address: the service provider and named components, of which the transport
// reads "hostname" (a UTF-16 or ANSI string) and "port" (a 32-bit word).
#pragma once

#include "platform/net/dptypes.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform::net {

inline constexpr uint32_t DPNA_DATATYPE_STRING = 1;
inline constexpr uint32_t DPNA_DATATYPE_DWORD = 2;
inline constexpr uint32_t DPNA_DATATYPE_GUID = 3;
inline constexpr uint32_t DPNA_DATATYPE_BINARY = 4;
inline constexpr uint32_t DPNA_DATATYPE_STRING_ANSI = 5;

inline constexpr const char* DPNA_KEY_HOSTNAME = "hostname";
inline constexpr const char* DPNA_KEY_PORT = "port";

class DpAddress {
public:
  HRESULT SetSP(const GUID& serviceProvider);
  HRESULT GetSP(GUID* serviceProvider) const;

  // Adds or replaces a component. A string is UTF-16 with its terminator (size in bytes), an
  // ANSI string ends with its zero byte, a word is 4 bytes.
  HRESULT AddComponent(const char* name, const void* data, uint32_t size, uint32_t dataType);
  // Copies a component into the buffer. With no buffer or too small a size, *size becomes the
  // size needed and the answer is DPNERR_BUFFERTOOSMALL; a missing name DPNERR_DOESNOTEXIST.
  HRESULT GetComponentByName(const char* name, void* buffer, uint32_t* size, uint32_t* dataType) const;
  uint32_t GetNumComponents() const { return static_cast<uint32_t>(mComponents.size()); }

  // Convenience for the layer and its tests: the host name in 8-bit characters (empty when
  // there is none) and the port (none when absent).
  std::string HostName() const;
  std::optional<uint16_t> Port() const;
  void SetHostName(const std::string& hostName);
  void SetPort(uint16_t port);

private:
  struct Component {
    std::string name;
    uint32_t dataType = 0;
    std::vector<uint8_t> data;
  };
  const Component* Find(const char* name) const;

  GUID mServiceProvider;
  bool mHasServiceProvider = false;
  std::vector<Component> mComponents;
};

} // namespace platform::net
