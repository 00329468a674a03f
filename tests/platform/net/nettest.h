// What the transport tests share: a handler that records every message it is given (with the
// thread it ran on), waits with deadlines of their own, and hosts and clients on 127.0.0.1.
#pragma once

#include "platform/net/dpaddress.h"
#include "platform/net/dpclient.h"
#include "platform/net/dpserver.h"
#include "platform/net/dptypes.h"

#include "platform/net/dpservice.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace platform::net::test {

// Deadline of every wait for something that must happen: far beyond what a loaded machine
// needs, so only a fault runs into it.
inline constexpr uint32_t kDeadlineMs = 30000;

inline constexpr GUID kTestApplication = {0x1234ABCD, 0x0102, 0x0304, {1, 2, 3, 4, 5, 6, 7, 8}};

// One message as the handler saw it, its pointers copied out.
struct Seen {
  uint32_t id = 0;
  std::thread::id thread;
  HRESULT result = S_OK;
  DPNID player = 0; // dpnidPlayer, or dpnidSender of a receive
  void* context = nullptr;
  uint32_t reason = 0;
  std::vector<uint8_t> data; // received payload, connect data or reply data
  void* buffer = nullptr;    // pvBuffer of RETURN_BUFFER
  // ENUM_HOSTS_RESPONSE
  DPN_APPLICATION_DESC desc;
  std::u16string sessionName;
  std::string senderHost;
  uint16_t senderPort = 0;
  uint32_t latency = 0;
  uint32_t atMs = 0; // when it was seen
};

class Recorder {
public:
  // Answers a message before it is recorded: the handler's result (S_OK unless it says).
  std::function<HRESULT(uint32_t id, void* message)> answer;
  // A receive with a payload is passed here as well, for tests that check payloads as they come.
  std::function<void(const DPNMSG_RECEIVE&)> onReceive;

  static HRESULT Handler(void* context, uint32_t id, void* message);

  std::vector<Seen> Snapshot();
  size_t Count(uint32_t id);
  // Waits until the predicate holds over what was seen, at most timeoutMs.
  bool WaitUntil(const std::function<bool(const std::vector<Seen>&)>& done, uint32_t timeoutMs = kDeadlineMs);
  bool WaitForCount(uint32_t id, size_t count, uint32_t timeoutMs = kDeadlineMs);
  // The first message of the kind, which must be there.
  Seen First(uint32_t id);

  // From now on a handler call is a fault (the transport has been closed).
  void MarkClosed() { mClosed = true; }
  bool CalledAfterClose() const { return mCalledAfterClose; }
  bool Overlapped() const { return mOverlapped; }
  std::set<std::thread::id> Threads();

private:
  HRESULT Handle(uint32_t id, void* message);

  std::mutex mLock;
  std::condition_variable mChanged;
  std::vector<Seen> mSeen;
  std::set<std::thread::id> mThreads;
  std::atomic<int> mInside{0};
  std::atomic<bool> mOverlapped{false};
  std::atomic<bool> mClosed{false};
  std::atomic<bool> mCalledAfterClose{false};
};

// The 21 bytes of connect data of a player name.
inline std::vector<uint8_t> ConnectData(const std::string& name);

inline DPN_APPLICATION_DESC HostDesc(const std::u16string& name, uint32_t maxPlayers, const std::u16string& password = {});

// Hosts on 127.0.0.1 with a free port and waits for the own player; answers the port.
inline uint16_t StartServer(DpServer& server, Recorder& recorder, const DPN_APPLICATION_DESC& desc,
                     void* ownContext = nullptr);

// Initialises the client, connects from 127.0.0.1 and waits for CONNECT_COMPLETE; answers its
// result (also on a refusal).
inline HRESULT ConnectClient(DpClient& client, Recorder& recorder, uint16_t port, const std::vector<uint8_t>& connectData,
                      const std::u16string& password = {}, const GUID& application = kTestApplication);

inline DpAddress LocalAddress(uint16_t port);

// Payload bytes that say who sent them, which message of that sender they are, and their size,
// so a receiver checks them whole.
inline std::vector<uint8_t> NumberedPayload(uint32_t sender, uint32_t index, uint32_t size);

// ---- definitions ----


inline HRESULT Recorder::Handler(void* context, uint32_t id, void* message) {
  return static_cast<Recorder*>(context)->Handle(id, message);
}

inline HRESULT Recorder::Handle(uint32_t id, void* message) {
  if (mClosed)
    mCalledAfterClose = true;
  if (++mInside > 1)
    mOverlapped = true;
  HRESULT result = answer ? answer(id, message) : S_OK;
  Seen seen;
  seen.id = id;
  seen.thread = std::this_thread::get_id();
  seen.atMs = NowMs();
  switch (id) {
  case DPN_MSGID_CONNECT_COMPLETE: {
    auto* m = static_cast<DPNMSG_CONNECT_COMPLETE*>(message);
    seen.result = m->hResultCode;
    const auto* reply = static_cast<const uint8_t*>(m->pvApplicationReplyData);
    seen.data.assign(reply, reply + m->dwApplicationReplyDataSize);
    seen.context = m->pvUserContext;
    break;
  }
  case DPN_MSGID_CREATE_PLAYER: {
    auto* m = static_cast<DPNMSG_CREATE_PLAYER*>(message);
    seen.player = m->dpnidPlayer;
    seen.context = m->pvPlayerContext;
    break;
  }
  case DPN_MSGID_DESTROY_PLAYER: {
    auto* m = static_cast<DPNMSG_DESTROY_PLAYER*>(message);
    seen.player = m->dpnidPlayer;
    seen.context = m->pvPlayerContext;
    seen.reason = m->dwReason;
    break;
  }
  case DPN_MSGID_INDICATE_CONNECT: {
    auto* m = static_cast<DPNMSG_INDICATE_CONNECT*>(message);
    const auto* data = static_cast<const uint8_t*>(m->pvUserConnectData);
    seen.data.assign(data, data + m->dwUserConnectDataSize);
    seen.context = m->pvPlayerContext;
    if (m->pAddressPlayer != nullptr)
      seen.senderHost = m->pAddressPlayer->HostName();
    break;
  }
  case DPN_MSGID_RECEIVE: {
    auto* m = static_cast<DPNMSG_RECEIVE*>(message);
    seen.player = m->dpnidSender;
    seen.context = m->pvPlayerContext;
    seen.data.assign(m->pReceiveData, m->pReceiveData + m->dwReceiveDataSize);
    if (onReceive)
      onReceive(*m);
    break;
  }
  case DPN_MSGID_RETURN_BUFFER: {
    auto* m = static_cast<DPNMSG_RETURN_BUFFER*>(message);
    seen.buffer = m->pvBuffer;
    seen.context = m->pvUserContext;
    seen.result = m->hResultCode;
    break;
  }
  case DPN_MSGID_ENUM_HOSTS_QUERY: {
    auto* m = static_cast<DPNMSG_ENUM_HOSTS_QUERY*>(message);
    seen.senderHost = m->pAddressSender->HostName();
    seen.result = result;
    break;
  }
  case DPN_MSGID_ENUM_HOSTS_RESPONSE: {
    auto* m = static_cast<DPNMSG_ENUM_HOSTS_RESPONSE*>(message);
    seen.desc = *m->pApplicationDescription;
    seen.sessionName = m->pApplicationDescription->pwszSessionName;
    seen.desc.pwszSessionName = nullptr;
    seen.senderHost = m->pAddressSender->HostName();
    seen.senderPort = m->pAddressSender->Port().value_or(0);
    seen.latency = m->dwRoundTripLatencyMS;
    seen.context = m->pvUserContext;
    break;
  }
  case DPN_MSGID_TERMINATE_SESSION:
    seen.result = static_cast<DPNMSG_TERMINATE_SESSION*>(message)->hResultCode;
    break;
  case DPN_MSGID_ASYNC_OP_COMPLETE: {
    auto* m = static_cast<DPNMSG_ASYNC_OP_COMPLETE*>(message);
    seen.result = m->hResultCode;
    seen.context = m->pvUserContext;
    break;
  }
  default:
    break;
  }
  {
    std::lock_guard<std::mutex> hold(mLock);
    mSeen.push_back(std::move(seen));
    mThreads.insert(std::this_thread::get_id());
  }
  mChanged.notify_all();
  --mInside;
  return result;
}

inline std::vector<Seen> Recorder::Snapshot() {
  std::lock_guard<std::mutex> hold(mLock);
  return mSeen;
}

inline size_t Recorder::Count(uint32_t id) {
  std::lock_guard<std::mutex> hold(mLock);
  size_t n = 0;
  for (const Seen& s : mSeen)
    n += s.id == id;
  return n;
}

inline bool Recorder::WaitUntil(const std::function<bool(const std::vector<Seen>&)>& done, uint32_t timeoutMs) {
  std::unique_lock<std::mutex> hold(mLock);
  return mChanged.wait_for(hold, std::chrono::milliseconds(timeoutMs), [&] { return done(mSeen); });
}

inline bool Recorder::WaitForCount(uint32_t id, size_t count, uint32_t timeoutMs) {
  return WaitUntil(
      [&](const std::vector<Seen>& seen) {
        size_t n = 0;
        for (const Seen& s : seen)
          n += s.id == id;
        return n >= count;
      },
      timeoutMs);
}

inline Seen Recorder::First(uint32_t id) {
  std::lock_guard<std::mutex> hold(mLock);
  for (const Seen& s : mSeen)
    if (s.id == id)
      return s;
  ADD_FAILURE() << "no message 0x" << std::hex << id;
  return Seen{};
}

inline std::set<std::thread::id> Recorder::Threads() {
  std::lock_guard<std::mutex> hold(mLock);
  return mThreads;
}

inline std::vector<uint8_t> ConnectData(const std::string& name) {
  std::vector<uint8_t> data(21, 0);
  for (size_t i = 0; i < name.size() && i < 20; ++i)
    data[i] = static_cast<uint8_t>(name[i]);
  return data;
}

inline DPN_APPLICATION_DESC HostDesc(const std::u16string& name, uint32_t maxPlayers, const std::u16string& password) {
  // The strings must outlive the call to Host only, which copies them.
  static thread_local std::u16string keptName, keptPassword;
  keptName = name;
  keptPassword = password;
  DPN_APPLICATION_DESC desc;
  desc.dwFlags = DPNSESSION_CLIENT_SERVER | (password.empty() ? 0 : DPNSESSION_REQUIREPASSWORD);
  desc.guidApplication = kTestApplication;
  desc.dwMaxPlayers = maxPlayers;
  desc.pwszSessionName = keptName.c_str();
  desc.pwszPassword = password.empty() ? nullptr : keptPassword.c_str();
  return desc;
}

inline DpAddress LocalAddress(uint16_t port) { return MakeAddress("127.0.0.1", port); }

inline uint16_t StartServer(DpServer& server, Recorder& recorder, const DPN_APPLICATION_DESC& desc, void* ownContext) {
  EXPECT_EQ(server.Initialize(&recorder, &Recorder::Handler, 0), S_OK);
  const DpAddress device = LocalAddress(0);
  EXPECT_EQ(server.Host(&desc, &device, 1, nullptr, nullptr, ownContext, DPNHOST_OKTOQUERYFORADDRESSING), S_OK);
  EXPECT_TRUE(recorder.WaitForCount(DPN_MSGID_CREATE_PLAYER, 1));
  EXPECT_NE(server.GetPort(), 0);
  return server.GetPort();
}

inline HRESULT ConnectClient(DpClient& client, Recorder& recorder, uint16_t port, const std::vector<uint8_t>& connectData,
                             const std::u16string& password, const GUID& application) {
  EXPECT_EQ(client.Initialize(&recorder, &Recorder::Handler, 0), S_OK);
  DPN_APPLICATION_DESC desc;
  desc.guidApplication = application;
  desc.pwszPassword = password.empty() ? nullptr : password.c_str();
  desc.dwFlags = password.empty() ? 0 : DPNSESSION_REQUIREPASSWORD;
  const DpAddress host = LocalAddress(port);
  const DpAddress device = LocalAddress(0);
  DPNHANDLE handle = 0;
  const size_t before = recorder.Count(DPN_MSGID_CONNECT_COMPLETE);
  EXPECT_EQ(client.Connect(&desc, &host, &device, nullptr, nullptr, connectData.data(),
                           static_cast<uint32_t>(connectData.size()), nullptr, &handle,
                           DPNCONNECT_OKTOQUERYFORADDRESSING),
            DPNSUCCESS_PENDING);
  if (!recorder.WaitForCount(DPN_MSGID_CONNECT_COMPLETE, before + 1))
    return E_FAIL;
  size_t n = 0;
  for (const Seen& s : recorder.Snapshot())
    if (s.id == DPN_MSGID_CONNECT_COMPLETE && n++ == before)
      return s.result;
  return E_FAIL;
}

inline std::vector<uint8_t> NumberedPayload(uint32_t sender, uint32_t index, uint32_t size) {
  std::vector<uint8_t> bytes(size);
  const uint8_t head[12] = {static_cast<uint8_t>(sender), static_cast<uint8_t>(sender >> 8),
                            static_cast<uint8_t>(sender >> 16), static_cast<uint8_t>(sender >> 24),
                            static_cast<uint8_t>(index), static_cast<uint8_t>(index >> 8),
                            static_cast<uint8_t>(index >> 16), static_cast<uint8_t>(index >> 24),
                            static_cast<uint8_t>(size), static_cast<uint8_t>(size >> 8),
                            static_cast<uint8_t>(size >> 16), static_cast<uint8_t>(size >> 24)};
  for (uint32_t i = 0; i < size; ++i)
    bytes[i] = i < 12 ? head[i] : static_cast<uint8_t>(i * 31 + sender * 7 + index);
  return bytes;
}


} // namespace platform::net::test
