// The transport's frame and enumeration readers on any bytes from the network: a frame the
// check lets through reads into exactly one record, which writes back to the same bytes; every
// other input is dropped without a read past its end.
#include "fuzzsupport.h"

#include "platform/net/dpframe.h"

#include <algorithm>
#include <vector>

namespace netframe_fuzz {

using namespace platform::net;

namespace {

bool Same(const std::vector<uint8_t>& written, const uint8_t* data, size_t size) {
  return written.size() == size && std::equal(written.begin(), written.end(), data);
}

void Check(const uint8_t* data, size_t size) {
  const int kind = CheckFrame(data, size);
  ConnectRequest request;
  const bool isRequest = ReadConnectRequest(data, size, request);
  MOK_FUZZ_CHECK(isRequest == (kind == kFrameConnectRequest));
  if (isRequest) {
    MOK_FUZZ_CHECK(request.connectData.size() <= kMaxConnectDataSize);
    MOK_FUZZ_CHECK(Same(WriteConnectRequest(request), data, size));
  }
  ConnectAnswer answer;
  const bool isAnswer = ReadConnectAnswer(data, size, answer);
  MOK_FUZZ_CHECK(isAnswer == (kind == kFrameConnectAnswer));
  if (isAnswer) {
    MOK_FUZZ_CHECK(answer.reply.size() <= kMaxReplyDataSize);
    MOK_FUZZ_CHECK(Same(WriteConnectAnswer(answer), data, size));
  }
  ConnectChallenge challenge;
  const bool isChallenge = ReadConnectChallenge(data, size, challenge);
  MOK_FUZZ_CHECK(isChallenge == (kind == kFrameConnectChallenge));
  if (isChallenge)
    MOK_FUZZ_CHECK(Same(WriteConnectChallenge(challenge), data, size));
  if (kind == kFramePayload)
    MOK_FUZZ_CHECK(Same(WritePayloadFrame(data + 1, size - 1), data, size));

  EnumQuery query;
  if (ReadEnumQuery(data, size, query)) {
    MOK_FUZZ_CHECK(IsEnumQueryDatagram(data, size));
    MOK_FUZZ_CHECK(Same(WriteEnumQuery(query), data, size));
  }
  EnumResponse response;
  if (ReadEnumResponse(data, size, response)) {
    MOK_FUZZ_CHECK(!IsEnumQueryDatagram(data, size));
    MOK_FUZZ_CHECK(response.sessionName.size() <= kMaxSessionNameUnits);
    MOK_FUZZ_CHECK(Same(WriteEnumResponse(response), data, size));
  }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::LeaveCrashesToTheFuzzer();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 21))
    return 0;
  Check(data, size);
  return 0;
}

}  // namespace netframe_fuzz
