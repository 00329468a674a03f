// The joining side of a network game: finds hosts, connects to one with the player's name,
// sends to the server and files what the server sends.
#pragma once

#include "net/netsession.h"
#include "platform/event.h"
#include "platform/net/dpaddress.h"
#include "platform/net/dpclient.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace net {

class DirectPlayClient;

// One answered host of an enumeration.
class NetHostRecord : public cRefCounted {
public:
  DirectPlayClient* owner = nullptr;
  void* userContext = nullptr;
  platform::net::DpAddress hostAddress;
  platform::net::DpAddress deviceAddress;
  uint32_t currentPlayers = 0;
  uint32_t maxPlayers = 0;
  platform::net::GUID instance;
  uint32_t latency = 0;
  std::string sessionName;
  uint8_t passwordRequired = 0;
};

using EnumerationCallback = void (*)(NetHostRecord* record, uintptr_t user);

class DirectPlayClient : public NetSession {
public:
  DirectPlayClient();
  ~DirectPlayClient() override;

  HRESULT Create();
  HRESULT EnumerateHosts(const std::string& hostName, uint16_t port, EnumerationCallback callback, uintptr_t user);
  bool HasEnumerationNews();
  HRESULT CancelEnumeration();
  HRESULT Connect(size_t hostIndex, const std::string& playerName, const std::string& password);
  bool PollConnect(HRESULT* result);
  HRESULT CancelConnect();
  // Asks the server for the list of computers and waits for it, at most the player-list wait;
  // DPNERR_NOCONNECTION when the session ends or the time runs out first.
  HRESULT RequestComputerList();

  void SetLocalPlayerInfo(const std::string& name, const void* data, uint32_t size) override;
  HRESULT Send(const void* data, uint32_t size, uint32_t flags) override;
  HRESULT SendToServer(const void* data, uint32_t size, uint32_t flags) override;
  void ReturnBuffer(DPNHANDLE handle) override;
  bool IsServer() const override { return false; }
  uint8_t GetLocalComputerId() const override { return mLocalComputerId; }
  std::string GetLocalPlayerName() const override;

  // Read under the lock.
  uint8_t AnswerCode() const { return mAnswerCode; }
  bool SessionLost() const { return mSessionLost; }
  // Why the session ended (DPNERR_CONNECTIONLOST, DPNERR_HOSTTERMINATEDSESSION, ...), and
  // whether the main loop has written that to the log.
  HRESULT SessionLostResult() const { return mSessionLostResult; }
  // The host's reason word for removing this computer (kKickNoSlot, ...), 0 for none.
  uint16_t SessionLostReason() const { return mSessionLostReason; }
  bool mSessionLossReported = false;
  bool mLostGameEnded = false; // the lock step has ended the game of the lost session
  std::vector<cRefPtr<NetHostRecord>> HostList() const;

  // The statistics of the connection to the server and the sends queued for it; false when the
  // layer has none.
  bool GetConnectionInfo(platform::net::DPN_CONNECTION_INFO* info);
  bool GetSendQueueInfo(uint32_t* messages, uint32_t* bytes, uint32_t flags);
  // The address of the server joined.
  HRESULT GetServerAddress(platform::net::DpAddress* address);

  // The local address the client binds (empty: any); tests use 127.0.0.1.
  void SetDeviceHost(const std::string& host) { mDeviceHost = host; }
  // The longest wait of RequestComputerList.
  uint32_t mPlayerListWaitMs = 10000;

  // The handler given to the layer (context: this transport); the layer's thread calls it.
  static HRESULT MessageHandler(void* context, uint32_t messageId, void* message);

private:
  void HandleReceive(const platform::net::DPNMSG_RECEIVE& receive);

  std::unique_ptr<platform::net::DpClient> mClient;
  platform::net::DpAddress mDevice;
  std::string mDeviceHost;
  platform::Event mConnectEvent{platform::EventMode::kManualReset};
  platform::Event mEnumerationEvent{platform::EventMode::kAutoReset};
  platform::Event mPlayerListEvent{platform::EventMode::kManualReset};
  HRESULT mConnectResult = 0;
  uint8_t mLocalComputerId = 0;
  uint8_t mAnswerCode = 0;
  DPNHANDLE mEnumerationHandle = 0;
  EnumerationCallback mCallback = nullptr;
  uintptr_t mCallbackUser = 0;
  DPNHANDLE mConnectHandle = 0;
  std::string mLocalPlayerName;
  bool mSessionLost = false;
  HRESULT mSessionLostResult = 0;
  uint16_t mSessionLostReason = 0;
  std::vector<cRefPtr<NetHostRecord>> mHosts;
};

} // namespace net
