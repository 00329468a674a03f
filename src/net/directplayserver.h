// The hosting side of a network game: admits joiners and gives them computer ids, announces
// joined and departed computers, answers requests for the list of computers, stores every
// computer's tick messages and relays them and the check-point records to the other clients.
#pragma once

#include "net/netsession.h"
#include "net/sessionmessages.h"
#include "platform/net/dpaddress.h"
#include "platform/net/dpserver.h"

#include <array>
#include <atomic>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace net {

class DirectPlayServer : public NetSession {
public:
  DirectPlayServer();
  ~DirectPlayServer() override;

  // Hosts on the port (0: any free one) with at most maximumPlayers computers (at most 16).
  HRESULT Host(uint16_t port, const std::string& sessionName, uint32_t maximumPlayers, const std::string& ownPlayerName,
               const std::string& password);

  void SetLocalPlayerInfo(const std::string& name, const void* data, uint32_t size) override;
  HRESULT Send(const void* data, uint32_t size, uint32_t flags) override;
  HRESULT SendToServer(const void* data, uint32_t size, uint32_t flags) override;
  void ReturnBuffer(DPNHANDLE handle) override;
  bool IsServer() const override { return true; }
  uint8_t GetLocalComputerId() const override { return 0; }
  std::string GetLocalPlayerName() const override;
  virtual HRESULT SendToPlayer(DPNID player, const void* data, uint32_t size, uint32_t flags);
  virtual HRESULT RelayToOthers(DPNID sender, const void* data, uint32_t size, uint32_t flags);
  // Disconnects a client; a reason other than 0 reaches it as the session's terminate data
  // (kKickNoSlot: the game started without it).
  virtual bool KickPlayer(DPNID player, uint16_t reason = 0);

  // The statistics of the connection to a computer and the sends queued for it; false for a
  // computer id the session does not have.
  bool GetConnectionInfo(int32_t computerId, platform::net::DPN_CONNECTION_INFO* info);
  bool GetSendQueueInfo(int32_t computerId, uint32_t* messages, uint32_t* bytes, uint32_t flags);
  // The addresses the session is reached on: asked for their number first, then for them.
  std::vector<platform::net::DpAddress> GetLocalHostAddresses();

  // The local address to bind (empty: any); tests use 127.0.0.1.
  void SetDeviceHost(const std::string& host) { mDeviceHost = host; }
  // The port the session is bound to, once hosted.
  uint16_t BoundPort() const { return mServer ? mServer->GetPort() : 0; }

  // The lobby state the session layer changes, under the lock.
  PlayerSlotTable mSlotTable;
  RelationMatrix mRelations; // a * 16 + b
  std::array<std::array<uint8_t, 16>, 16> mPendingAllianceRequests{};
  uint8_t mComputerJoined = 0;
  uint8_t mComputerLeft = 0;
  uint8_t mGameInProgress = 0;
  uint8_t mGameLocked = 0;
  uint32_t mObserverMessageMode = 1;
  std::set<uint8_t> mFreeComputerIds;

  // The handler given to the layer (context: this transport); the layer's thread calls it.
  static HRESULT MessageHandler(void* context, uint32_t messageId, void* message);

private:
  HRESULT Handle(uint32_t messageId, void* message);
  void HandleReceive(const platform::net::DPNMSG_RECEIVE& receive);

  std::unique_ptr<platform::net::DpServer> mServer;
  platform::net::DpAddress mDevice;
  std::string mDeviceHost;
  std::atomic<bool> mClosing{false};
  uint32_t mMaximumPlayers = 0;
  std::map<uint8_t, std::string> mPendingNames;
  std::string mOwnPlayerName;
};

} // namespace net
