// The client side of a client/server session: LAN enumeration of hosts over UDP (repeated
// until cancelled), one connection to a host with connect data and a password, guaranteed
// ordered sends to the host, and the session's end. Instances are independent, so one process
// may run several clients.
#pragma once

#include "platform/net/dpaddress.h"
#include "platform/net/dpframe.h"
#include "platform/net/dpservice.h"
#include "platform/net/dptypes.h"

#include <atomic>
#include <deque>
#include <string>
#include <vector>

namespace platform::net {

class DpClient {
public:
  DpClient();
  ~DpClient();
  DpClient(const DpClient&) = delete;
  DpClient& operator=(const DpClient&) = delete;

  HRESULT Initialize(void* context, PFNDPNMESSAGEHANDLER handler, uint32_t flags);
  // Asks for hosts of the description's application: at the host address when it names a
  // host, else at every broadcast target; at the address's port (default 2302). Queries repeat
  // every retry interval (0: 1500 ms) until CancelAsyncOperation or, when the time-out is
  // neither 0 nor INFINITE, until it runs out; the end arrives as DPN_MSGID_ASYNC_OP_COMPLETE.
  HRESULT EnumHosts(const DPN_APPLICATION_DESC* desc, const DpAddress* host, const DpAddress* device,
                    const void* userData, uint32_t userDataSize, uint32_t enumCount, uint32_t retryIntervalMs,
                    uint32_t timeOutMs, void* userContext, DPNHANDLE* handle, uint32_t flags);
  HRESULT CancelAsyncOperation(DPNHANDLE handle, uint32_t flags);
  // Starts a connection; it ends with DPN_MSGID_CONNECT_COMPLETE, at the latest when the
  // connect time-out runs out (DPNERR_NOCONNECTION) before the host has the request, or the peer
  // time-out after it has: the host's answer to a request it holds is waited for.
  HRESULT Connect(const DPN_APPLICATION_DESC* desc, const DpAddress* host, const DpAddress* device,
                  const void* security, const void* credentials, const void* connectData,
                  uint32_t connectDataSize, void* asyncContext, DPNHANDLE* handle, uint32_t flags);
  // To the host. DPNSEND_NOLOOPBACK is not a client's flag (DPNERR_INVALIDFLAGS).
  HRESULT Send(const DPN_BUFFER_DESC* buffers, uint32_t bufferCount, uint32_t timeOut, void* asyncContext,
               DPNHANDLE* handle, uint32_t flags);
  HRESULT GetServerAddress(DpAddress* address, uint32_t flags);
  // The statistics of the connection to the host, and the sends queued for it (flags: the
  // DPNGETSENDQUEUEINFO priorities, none for all); DPNERR_NOCONNECTION when not connected.
  HRESULT GetConnectionInfo(DPN_CONNECTION_INFO* info, uint32_t flags);
  HRESULT GetSendQueueInfo(uint32_t* messages, uint32_t* bytes, uint32_t flags);
  // Receive buffers are valid for the handler call only: there is nothing to give back.
  HRESULT ReturnBuffer(DPNHANDLE handle, uint32_t flags);
  // Leaves the session (the host sees reason 1) and stops. No handler runs after it returns.
  HRESULT Close(uint32_t flags);

  // Where an enumeration without a host name sends its queries (dotted IPv4 numbers).
  const std::vector<std::string>& BroadcastTargets() const { return mBroadcastTargets; }
  void SetBroadcastTargets(std::vector<std::string> targets);

private:
  enum class State { kIdle, kConnecting, kConnected, kRefused, kEnded };
  struct Enumeration {
    DPNHANDLE handle = 0;
    GUID application;
    uint32_t nonce = 0;
    std::vector<std::pair<uint32_t, uint16_t>> targets;
    uint32_t retryMs = kDefaultEnumRetryMs;
    uint32_t queriesLeft = 0;
    bool unlimited = true;
    uint32_t nextQueryMs = 0;
    bool timed = false;
    uint32_t endMs = 0;
    void* userContext = nullptr;
    DpAddress device;
    std::vector<GUID> instances;
  };
  struct Item {
    enum Kind { kEnumerationEnded, kConnectCancelled } kind;
    DPNHANDLE handle = 0;
    void* context = nullptr;
    HRESULT result = S_OK;
  };

  // One pass of the service: the events and, with the housekeeping, the enumeration's answers,
  // the timers and the queued items; true when more events may wait.
  bool ServicePass(bool housekeeping);
  void HandleEvent(ENetEvent& event);
  void HandleDatagrams();
  void HandleTimers();
  // Ends a session whose host has acknowledged nothing for the peer time-out.
  void DropSilentHost();
  void HandleItems();
  void EndConnectAttempt(HRESULT result, const std::vector<uint8_t>& reply);
  void CloseOnServiceThread();
  uint32_t NextWakeMs();

  ServiceCore mCore;
  std::vector<std::string> mBroadcastTargets;
  int mEnumSocket = -1;
  // Guarded by mCore.lock:
  State mState = State::kIdle;
  ENetPeer* mPeer = nullptr;
  // The request waits for the host's challenge, which its password proof answers.
  ConnectRequest mRequest;
  std::u16string mPassword;
  bool mRequestSent = false;
  uint32_t mConnectDeadlineMs = 0;
  uint32_t mPeerTimeoutMs = 0; // under the lock
  DPNHANDLE mConnectHandle = 0;
  void* mConnectContext = nullptr;
  DPNID mHostPlayer = 0;
  DpAddress mServerAddress;
  PeerCounters mCounters;
  bool mEnumerating = false;
  Enumeration mEnum;
  std::deque<Item> mItems;
  DPNHANDLE mNextHandle = 1;
  std::atomic<bool> mClosed{false};
};

} // namespace platform::net
