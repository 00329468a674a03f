// The DirectPlay 8 vocabulary the multiplayer transport speaks: result codes, player ids,
// send, session and connect flags, the application description, and the messages a handler
// receives with their fields. The values are those the program tests and stores; the layer
// that carries them over ENet is DpServer and DpClient.
#pragma once

#include <cstdint>
#include <cstring>

namespace platform::net {

using HRESULT = int32_t;
using DPNID = uint32_t;
using DPNHANDLE = uint32_t;

constexpr HRESULT MakeDpnResult(uint32_t code) { return static_cast<HRESULT>(0x80158000u | code); }

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
inline constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
inline constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
// An asynchronous operation has started; its end arrives as a message.
inline constexpr HRESULT DPNSUCCESS_PENDING = static_cast<HRESULT>(0x0015800Eu);
inline constexpr HRESULT DPNERR_GENERIC = E_FAIL;
inline constexpr HRESULT DPNERR_INVALIDPARAM = E_INVALIDARG;
inline constexpr HRESULT DPNERR_OUTOFMEMORY = E_OUTOFMEMORY;
inline constexpr HRESULT DPNERR_ABORTED = MakeDpnResult(0x030);
inline constexpr HRESULT DPNERR_ALREADYCONNECTED = MakeDpnResult(0x060);
inline constexpr HRESULT DPNERR_ALREADYINITIALIZED = MakeDpnResult(0x080);
inline constexpr HRESULT DPNERR_BUFFERTOOSMALL = MakeDpnResult(0x100);
inline constexpr HRESULT DPNERR_CONNECTIONLOST = MakeDpnResult(0x160);
inline constexpr HRESULT DPNERR_DOESNOTEXIST = MakeDpnResult(0x180);
inline constexpr HRESULT DPNERR_HOSTING = MakeDpnResult(0x250);
inline constexpr HRESULT DPNERR_HOSTREJECTEDCONNECTION = MakeDpnResult(0x260);
inline constexpr HRESULT DPNERR_HOSTTERMINATEDSESSION = MakeDpnResult(0x270);
inline constexpr HRESULT DPNERR_INVALIDAPPLICATION = MakeDpnResult(0x300);
inline constexpr HRESULT DPNERR_INVALIDDEVICEADDRESS = MakeDpnResult(0x320);
inline constexpr HRESULT DPNERR_INVALIDFLAGS = MakeDpnResult(0x340);
inline constexpr HRESULT DPNERR_INVALIDHANDLE = MakeDpnResult(0x360);
inline constexpr HRESULT DPNERR_INVALIDHOSTADDRESS = MakeDpnResult(0x370);
inline constexpr HRESULT DPNERR_INVALIDINSTANCE = MakeDpnResult(0x380);
inline constexpr HRESULT DPNERR_INVALIDINTERFACE = MakeDpnResult(0x390);
inline constexpr HRESULT DPNERR_INVALIDPASSWORD = MakeDpnResult(0x410);
inline constexpr HRESULT DPNERR_INVALIDPLAYER = MakeDpnResult(0x420);
inline constexpr HRESULT DPNERR_NOCONNECTION = MakeDpnResult(0x480);
inline constexpr HRESULT DPNERR_NOTALLOWED = MakeDpnResult(0x520);
inline constexpr HRESULT DPNERR_NOTHOST = MakeDpnResult(0x530);
inline constexpr HRESULT DPNERR_SENDTOOLARGE = MakeDpnResult(0x600);
inline constexpr HRESULT DPNERR_SESSIONFULL = MakeDpnResult(0x610);
inline constexpr HRESULT DPNERR_UNINITIALIZED = MakeDpnResult(0x640);
inline constexpr HRESULT DPNERR_USERCANCEL = MakeDpnResult(0x650);

constexpr bool Failed(HRESULT result) { return result < 0; }

// The group of every player of the session, as a send target.
inline constexpr DPNID DPNID_ALL_PLAYERS_GROUP = 0;
// The id of the first player the server creates (its own); joiners follow in order.
inline constexpr DPNID kFirstPlayerId = 0x00010001u;

inline constexpr uint32_t INFINITE = 0xFFFFFFFFu;

// Send flags.
inline constexpr uint32_t DPNSEND_SYNC = 0x80000000u;
inline constexpr uint32_t DPNSEND_NOCOPY = 0x01;
inline constexpr uint32_t DPNSEND_NOCOMPLETE = 0x02;
inline constexpr uint32_t DPNSEND_COMPLETEONPROCESS = 0x04;
inline constexpr uint32_t DPNSEND_GUARANTEED = 0x08;
inline constexpr uint32_t DPNSEND_NONSEQUENTIAL = 0x10;
inline constexpr uint32_t DPNSEND_NOLOOPBACK = 0x20;
inline constexpr uint32_t DPNSEND_PRIORITY_LOW = 0x40;
inline constexpr uint32_t DPNSEND_PRIORITY_HIGH = 0x80;

// The statistics of one connection: the round trip, the throughput, and what was sent and
// received, guaranteed and not.
struct DPN_CONNECTION_INFO {
  uint32_t dwSize = sizeof(DPN_CONNECTION_INFO);
  uint32_t dwRoundTripLatencyMS = 0;
  uint32_t dwThroughputBPS = 0;     // bytes a second sent in the last second
  uint32_t dwPeakThroughputBPS = 0; // the most of any second so far
  uint32_t dwBytesSentGuaranteed = 0;
  uint32_t dwPacketsSentGuaranteed = 0;
  uint32_t dwBytesSentNonGuaranteed = 0;
  uint32_t dwPacketsSentNonGuaranteed = 0;
  uint32_t dwPacketsRetried = 0; // guaranteed packets sent again in the current loss interval
  uint32_t dwPacketsDropped = 0; // always 0: ENet ends a connection rather than give up a send
  uint32_t dwBytesReceivedGuaranteed = 0;
  uint32_t dwPacketsReceivedGuaranteed = 0;
  uint32_t dwBytesReceivedNonGuaranteed = 0;
  uint32_t dwPacketsReceivedNonGuaranteed = 0;
};

// Which sends a send-queue query counts: normal and high-priority sends share one queue, low
// priority has its own.
inline constexpr uint32_t DPNGETSENDQUEUEINFO_PRIORITY_NORMAL = 0x01;
inline constexpr uint32_t DPNGETSENDQUEUEINFO_PRIORITY_HIGH = 0x02;
inline constexpr uint32_t DPNGETSENDQUEUEINFO_PRIORITY_LOW = 0x04;

// Application description flags.
inline constexpr uint32_t DPNSESSION_CLIENT_SERVER = 0x01;
inline constexpr uint32_t DPNSESSION_MIGRATE_HOST = 0x04;
inline constexpr uint32_t DPNSESSION_NODPNSVR = 0x40;
inline constexpr uint32_t DPNSESSION_REQUIREPASSWORD = 0x80;

inline constexpr uint32_t DPNHOST_OKTOQUERYFORADDRESSING = 0x01;
inline constexpr uint32_t DPNCONNECT_OKTOQUERYFORADDRESSING = 0x01;

// Why a player left (DPNMSG_DESTROY_PLAYER::dwReason).
inline constexpr uint32_t DPNDESTROYPLAYERREASON_NORMAL = 1;
inline constexpr uint32_t DPNDESTROYPLAYERREASON_CONNECTIONLOST = 2;
inline constexpr uint32_t DPNDESTROYPLAYERREASON_SESSIONTERMINATED = 3;
inline constexpr uint32_t DPNDESTROYPLAYERREASON_HOSTDESTROYEDPLAYER = 4;

// The largest payload one send carries.
inline constexpr uint32_t kMaxPayloadSize = 1u << 20;

struct GUID {
  uint32_t Data1 = 0;
  uint16_t Data2 = 0;
  uint16_t Data3 = 0;
  uint8_t Data4[8] = {};

  friend bool operator==(const GUID& a, const GUID& b) {
    return a.Data1 == b.Data1 && a.Data2 == b.Data2 && a.Data3 == b.Data3 &&
           std::memcmp(a.Data4, b.Data4, sizeof a.Data4) == 0;
  }
};

// The TCP/IP service provider, set on every address (an id of this layer's own).
inline constexpr GUID CLSID_DP8SP_TCPIP = {0x6D4F4B01, 0x7470, 0x6970, {0x8E, 0x45, 0x4E, 0x45, 0x54, 0x31, 0x33, 0x37}};

// Strings of the DirectPlay interfaces are UTF-16, terminated.
using WCHAR = char16_t;

struct DPN_APPLICATION_DESC {
  uint32_t dwSize = sizeof(DPN_APPLICATION_DESC);
  uint32_t dwFlags = 0;
  GUID guidInstance;
  GUID guidApplication;
  uint32_t dwMaxPlayers = 0; // 0: no limit
  uint32_t dwCurrentPlayers = 0;
  const WCHAR* pwszSessionName = nullptr;
  const WCHAR* pwszPassword = nullptr;
  const void* pvReservedData = nullptr;
  uint32_t dwReservedDataSize = 0;
  const void* pvApplicationReservedData = nullptr;
  uint32_t dwApplicationReservedDataSize = 0;
};

struct DPN_BUFFER_DESC {
  uint32_t dwBufferSize = 0;
  const uint8_t* pBufferData = nullptr;
};

class DpAddress;

// The message handler: context as given to Initialize, the message id and the message record.
using PFNDPNMESSAGEHANDLER = HRESULT (*)(void* context, uint32_t messageId, void* message);

inline constexpr uint32_t DPN_MSGID_ASYNC_OP_COMPLETE = 0xFFFF0003u;
inline constexpr uint32_t DPN_MSGID_CONNECT_COMPLETE = 0xFFFF0005u;
inline constexpr uint32_t DPN_MSGID_CREATE_PLAYER = 0xFFFF0007u;
inline constexpr uint32_t DPN_MSGID_DESTROY_PLAYER = 0xFFFF0009u;
inline constexpr uint32_t DPN_MSGID_ENUM_HOSTS_QUERY = 0xFFFF000Au;
inline constexpr uint32_t DPN_MSGID_ENUM_HOSTS_RESPONSE = 0xFFFF000Bu;
inline constexpr uint32_t DPN_MSGID_INDICATE_CONNECT = 0xFFFF000Eu;
inline constexpr uint32_t DPN_MSGID_INDICATED_CONNECT_ABORTED = 0xFFFF000Fu;
inline constexpr uint32_t DPN_MSGID_RECEIVE = 0xFFFF0011u;
inline constexpr uint32_t DPN_MSGID_RETURN_BUFFER = 0xFFFF0013u;
inline constexpr uint32_t DPN_MSGID_TERMINATE_SESSION = 0xFFFF0016u;

// An asynchronous operation ended (an enumeration, cancelled or run out).
struct DPNMSG_ASYNC_OP_COMPLETE {
  uint32_t dwSize = sizeof(DPNMSG_ASYNC_OP_COMPLETE);
  DPNHANDLE hAsyncOp = 0;
  void* pvUserContext = nullptr;
  HRESULT hResultCode = S_OK;
};

// Client: the connection attempt ended; the host's reply data arrives with it either way.
struct DPNMSG_CONNECT_COMPLETE {
  uint32_t dwSize = sizeof(DPNMSG_CONNECT_COMPLETE);
  DPNHANDLE hAsyncOp = 0;
  void* pvUserContext = nullptr;
  HRESULT hResultCode = S_OK;
  const void* pvApplicationReplyData = nullptr;
  uint32_t dwApplicationReplyDataSize = 0;
};

// Server: a player was created; the handler may replace its context.
struct DPNMSG_CREATE_PLAYER {
  uint32_t dwSize = sizeof(DPNMSG_CREATE_PLAYER);
  DPNID dpnidPlayer = 0;
  void* pvPlayerContext = nullptr;
};

struct DPNMSG_DESTROY_PLAYER {
  uint32_t dwSize = sizeof(DPNMSG_DESTROY_PLAYER);
  DPNID dpnidPlayer = 0;
  void* pvPlayerContext = nullptr;
  uint32_t dwReason = 0;
};

// Server: an enumeration query arrived; S_OK answers it, any other result stays silent.
struct DPNMSG_ENUM_HOSTS_QUERY {
  uint32_t dwSize = sizeof(DPNMSG_ENUM_HOSTS_QUERY);
  const DpAddress* pAddressSender = nullptr;
  const DpAddress* pAddressDevice = nullptr;
  const void* pvReceivedData = nullptr;
  uint32_t dwReceivedDataSize = 0;
};

// Client: a host answered an enumeration. The records live for the call only.
struct DPNMSG_ENUM_HOSTS_RESPONSE {
  uint32_t dwSize = sizeof(DPNMSG_ENUM_HOSTS_RESPONSE);
  const DpAddress* pAddressSender = nullptr;
  const DpAddress* pAddressDevice = nullptr;
  const DPN_APPLICATION_DESC* pApplicationDescription = nullptr;
  const void* pvResponseData = nullptr;
  uint32_t dwResponseDataSize = 0;
  void* pvUserContext = nullptr;
  uint32_t dwRoundTripLatencyMS = 0;
};

// Server: a joiner asks to connect. S_OK accepts, any other result refuses; the reply data the
// handler sets reaches the joiner either way and comes back through DPN_MSGID_RETURN_BUFFER.
struct DPNMSG_INDICATE_CONNECT {
  uint32_t dwSize = sizeof(DPNMSG_INDICATE_CONNECT);
  const void* pvUserConnectData = nullptr;
  uint32_t dwUserConnectDataSize = 0;
  void* pvReplyData = nullptr;
  uint32_t dwReplyDataSize = 0;
  void* pvReplyContext = nullptr;
  void* pvPlayerContext = nullptr;
  const DpAddress* pAddressPlayer = nullptr;
  const DpAddress* pAddressDevice = nullptr;
};

// Server: an accepted connection ended before its player was created.
struct DPNMSG_INDICATED_CONNECT_ABORTED {
  uint32_t dwSize = sizeof(DPNMSG_INDICATED_CONNECT_ABORTED);
  void* pvPlayerContext = nullptr;
};

// A payload arrived. It stays valid for the call, or until ReturnBuffer (hBufferHandle) when
// the handler answers DPNSUCCESS_PENDING.
struct DPNMSG_RECEIVE {
  uint32_t dwSize = sizeof(DPNMSG_RECEIVE);
  DPNID dpnidSender = 0;
  void* pvPlayerContext = nullptr;
  const uint8_t* pReceiveData = nullptr;
  uint32_t dwReceiveDataSize = 0;
  DPNHANDLE hBufferHandle = 0;
};

// Server: the reply data of an INDICATE_CONNECT is no longer used.
struct DPNMSG_RETURN_BUFFER {
  uint32_t dwSize = sizeof(DPNMSG_RETURN_BUFFER);
  HRESULT hResultCode = S_OK;
  void* pvBuffer = nullptr;
  void* pvUserContext = nullptr;
};

// Client: the session ended (the host closed, removed this client, or was lost).
struct DPNMSG_TERMINATE_SESSION {
  uint32_t dwSize = sizeof(DPNMSG_TERMINATE_SESSION);
  HRESULT hResultCode = S_OK;
  const void* pvTerminateData = nullptr;
  uint32_t dwTerminateDataSize = 0;
};

} // namespace platform::net
