// The script natives of the lobby and of the running game (slots, the start, relations,
// alliances, state, chat, defeats, the end, pings) and those that name the session's players by
// their nicks: the player list, kicking, user lists and name completion.
#include "net/directplayserver.h"
#include "net/netsession.h"
#include "net/packets.h"
#include "net/sessionlayer.h"
#include "net/sessionmessages.h"
#include "net/sessionops.h"
#include "natives/nativetable.h"
#include "papers2/markuplayout.h"
#include "scripting/arrays.h"
#include "scripting/calls.h"
#include "scripting/nativeargs.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <vector>

namespace net {

namespace {

using Arguments = cRefPtr<ScriptExpressionList>;

int32_t Bool(bool value) { return value ? 1 : 0; }

// Up to 16 integers of an array argument, in index order; the rest, and all for another kind, 0.
std::array<int32_t, kPlayerSlotCount> IntegerElements(const ScriptConstant& value) {
  // Value-initialised, so elements that the array lacks or that cannot be read stay 0. An array of
  // 3 elements gives its three values and thirteen zeros.
  std::array<int32_t, kPlayerSlotCount> integers{};
  const cRefPtr<ScriptObject> object = ReadObjectArg(value);
  // The kind code must be checked before the static_cast below, since any object kind can arrive
  // as a script argument.
  if (!object || object->kindCode != kKindNormalArray)
    return integers;
  auto* array = static_cast<ScriptNormalArray*>(object.Get());
  // The clamp keeps the writes inside the 16 integers when a script passes a longer array.
  const uint32_t count = std::min<uint32_t>(array->Count(), kPlayerSlotCount);
  for (uint32_t i = 0; i < count; ++i) {
    ScriptConstant element;
    if (array->GetElement(static_cast<int32_t>(i), &element))
      integers[i] = ReadIntegerArg(element, 0);
  }
  return integers;
}

// ---- nicks; the callers hold the session lock ----

// "#n" names computer n ("#" alone none); any other text the first computer whose name equals
// it without regard to case; -1 for none.
int32_t ComputerIdFromNick(const NetSession& session, const std::string& text) {
  // The number after "#" is not looked up among the connected computers: "#99" gives 99 whether or
  // not such a computer exists. Callers that use the id as an index must check its range first.
  if (!text.empty() && text[0] == '#') {
    if (text.size() < 2)
      return -1;
    ScriptConstant number;
    SetTextResult(&number, text.substr(1));
    return ReadIntegerArg(number, 0);
  }
  // The stored names are already in lower case, so only the text has to be folded. If two
  // computers bear the same name, the first in the container's order wins, and the other can only
  // be named by "#n".
  const std::string lower = LowerCaseCopy(text);
  for (const auto& [id, computer] : session.ConnectedComputers)
    if (computer->lowerName == lower)
      return id;
  return -1;
}

// The name of the first computer whose name begins with the word, without regard to case.
std::vector<std::string> FindNickCompletion(const NetSession& session, const std::string& word) {
  // Gives one name at most. An empty word matches the first connected computer, since comparing
  // zero characters always succeeds. A name shorter than the word is compared in its whole length
  // and does not match.
  const std::string lower = LowerCaseCopy(word);
  for (const auto& [id, computer] : session.ConnectedComputers)
    if (computer->lowerName.compare(0, lower.size(), lower) == 0)
      return {computer->name};
  return {};
}

// The longest prefix all names share without regard to case, in the first name's spelling.
std::string CommonNamePrefix(const std::vector<std::string>& names) {
  if (names.empty())
    return std::string();
  // The length starts as that of the whole first name and can only shrink. For "Martin" and
  // "MAREK" the first round compares "Martin" with itself and keeps 6, the second stops at t
  // against E, and the result is "Mar".
  size_t length = names[0].size();
  for (const std::string& name : names) {
    size_t same = 0;
    // The casts to unsigned char are needed because std::tolower is undefined for negative values,
    // which letters outside ASCII have where char is signed.
    while (same < length && same < name.size() &&
           std::tolower(static_cast<unsigned char>(name[same])) ==
               std::tolower(static_cast<unsigned char>(names[0][same])))
      ++same;
    length = same;
  }
  return names[0].substr(0, length);
}

// ---- the lobby and the game ----

int32_t NativeNetSendStartGame(ScriptCallContext*, ScriptConstant* result, const Arguments&, uint32_t) {
  // As in the natives below, the answer goes to the script through result as an Integer 1 or 0,
  // while the C++ return value stays 0 whether the operation succeeded or not.
  SetIntegerResult(result, Bool(NetSendStartGameImpl()));
  return 0;
}

int32_t NativeNetTakePlayer(ScriptCallContext* context, ScriptConstant* result, const Arguments& arguments,
                            uint32_t) {
  ScriptConstant values[2];
  // The count tells which values were given, and missing ones get defaults: slot 0 and take 1. So
  // a call with a slot alone takes it, and a second argument of 0 releases it. HandleTakeSlot in
  // the dispatcher acts only on slots 1 to 15, so a request for slot 0 changes nothing there.
  const int32_t count = EvaluateNativeArguments(context, 2, values, arguments, true);
  const int32_t slot = count > 0 ? ReadIntegerArg(values[0], 0) : 0;
  const int32_t take = count > 1 ? ReadIntegerArg(values[1], 1) : 1;
  SetIntegerResult(result, Bool(NetTakePlayerImpl(slot, take != 0)));
  return 0;
}

int32_t NativeNetToggleAiPlayer(ScriptCallContext* context, ScriptConstant* result, const Arguments& arguments,
                                uint32_t) {
  ScriptConstant values[2];
  const int32_t count = EvaluateNativeArguments(context, 2, values, arguments, true);
  const int32_t slot = count > 0 ? ReadIntegerArg(values[0], 0) : 0;
  const int32_t on = count > 1 ? ReadIntegerArg(values[1], 1) : 1;
  // Switching off shares its operation with NativeNetRemovePlayer but passes true where that
  // native passes false, so a change to NetRemovePlayerImpl touches both natives.
  SetIntegerResult(result, Bool(on != 0 ? NetSetComputerPlayerImpl(slot) : NetRemovePlayerImpl(slot, true)));
  return 0;
}

int32_t NativeNetRemovePlayer(ScriptCallContext* context, ScriptConstant* result, const Arguments& arguments,
                              uint32_t) {
  ScriptConstant values[1];
  const int32_t count = EvaluateNativeArguments(context, 1, values, arguments, true);
  SetIntegerResult(result, Bool(NetRemovePlayerImpl(count > 0 ? ReadIntegerArg(values[0], 0) : 0, false)));
  return 0;
}

int32_t NativeNetSetState(ScriptCallContext* context, ScriptConstant* result, const Arguments& arguments, uint32_t) {
  ScriptConstant values[1];
  const int32_t count = EvaluateNativeArguments(context, 1, values, arguments, true);
  // HandleSetState reads the state from a single byte of the message, so only states from 0 to 255
  // can arrive at the other computers.
  const int32_t state = count > 0 ? ReadIntegerArg(values[0], 0) : 0;
  SetIntegerResult(result, Bool(NetSetStateImpl(static_cast<uint32_t>(state))));
  return 0;
}

int32_t NativeNetSendMessage(ScriptCallContext* context, ScriptConstant* result, const Arguments& arguments,
                             uint32_t) {
  ScriptConstant values[3];
  const int32_t count = EvaluateNativeArguments(context, 3, values, arguments, true);
  // Tags are stripped before the text is sent, so markup typed by a player does not go out with
  // the line.
  const std::string text = StripMarkupTags(count > 0 ? ReadTextArg(values[0]) : std::string());
  // One flag of 0 or 1 for each of 16 indices, the same shape as the array that
  // NativeNetParseUsersString returns. Any nonzero element counts as 1.
  std::array<uint8_t, kPlayerSlotCount> flags{};
  if (count >= 2) {
    const auto integers = IntegerElements(values[1]);
    for (size_t i = 0; i < kPlayerSlotCount; ++i)
      flags[i] = integers[i] != 0 ? 1 : 0;
  }
  bool sent;
  // The number of arguments picks the form of the call, not their values: the text alone passes no
  // flags, a second argument passes the flags, and a third passes true with no flags, whatever its
  // value is. Without arguments an empty text goes with flags that are all 0.
  if (count == 1)
    sent = NetSendMessageImpl(text, nullptr, false);
  else if (count == 2 || count == 0)
    sent = NetSendMessageImpl(text, flags.data(), false);
  else
    sent = NetSendMessageImpl(text, nullptr, true);
  SetIntegerResult(result, Bool(sent));
  return 0;
}

// relation & 3: 0 allied, 1 hostile, 2 neutral, 3 hostile; bit 2 the pair's flag.
int32_t NativeNetSetRelation(ScriptCallContext* context, ScriptConstant* result, const Arguments& arguments,
                             uint32_t) {
  ScriptConstant values[3];
  const int32_t count = EvaluateNativeArguments(context, 3, values, arguments, true);
  const int32_t a = count > 0 ? ReadIntegerArg(values[0], 0) : 0;
  const int32_t b = count > 1 ? ReadIntegerArg(values[1], 0) : 0;
  const int32_t relation = count > 2 ? ReadIntegerArg(values[2], 1) : 1;
  // Translates the script's relation numbers into the codes the operation takes. Relation 6 is
  // binary 110: its low two bits give 2, which becomes code 1, and bit 2 gives a flag of 1. The
  // mask keeps the index between 0 and 3 even for a negative number. A missing relation counts as
  // 1, hostile, which becomes code 0.
  static constexpr int32_t kCodes[4] = {2, 0, 1, 0};
  SetIntegerResult(result, Bool(NetSetRelationImpl(a, b, kCodes[relation & 3], (relation >> 2) & 1, true)));
  return 0;
}

int32_t NativeNetPlayerDefeated(ScriptCallContext* context, ScriptConstant* result, const Arguments& arguments,
                                uint32_t) {
  // Set first, so that the early return answers 0. The check stands before the evaluation: with a
  // wrong count, or on a computer that is not the server, the argument is not evaluated here. The
  // dispatcher keeps the same rule, as its server side drops defeat messages from other computers.
  SetIntegerResult(result, 0);
  if (NativeArgumentCount(arguments) != 1 || !IsServerSession())
    return 0;
  ScriptConstant values[1];
  EvaluateNativeArguments(context, 1, values, arguments, true);
  SetIntegerResult(result, Bool(NetPlayerDefeatedImpl(ReadIntegerArg(values[0], 0))));
  return 0;
}

int32_t NativeNetGameFinished(ScriptCallContext* context, ScriptConstant* result, const Arguments& arguments,
                              uint32_t) {
  SetIntegerResult(result, 0);
  if (NativeArgumentCount(arguments) != 1 || !IsServerSession())
    return 0;
  ScriptConstant values[1];
  EvaluateNativeArguments(context, 1, values, arguments, true);
  // Anything but an array gives 16 zeros here, and the call still goes on with them.
  const auto integers = IntegerElements(values[0]);
  std::array<uint32_t, kPlayerSlotCount> results{};
  // The cast keeps the bits, so -1 becomes 0xFFFFFFFF. Bit 0 does not last: HandleGameFinished
  // clears it in each result and sets it again for players in use who are not defeated. A 5 given
  // for a defeated player reaches the script's event as 4.
  for (size_t i = 0; i < kPlayerSlotCount; ++i)
    results[i] = static_cast<uint32_t>(integers[i]);
  SetIntegerResult(result, Bool(NetGameFinishedImpl(results)));
  return 0;
}

int32_t NativeNetSetObserverMessageMode(ScriptCallContext* context, ScriptConstant* result,
                                        const Arguments& arguments, uint32_t) {
  ScriptConstant values[1];
  // The mode changes only when an argument is given, but the answer is read afterwards in both
  // cases. A call without arguments therefore just asks for the current mode.
  if (EvaluateNativeArguments(context, 1, values, arguments, true) == 1)
    NetSetObserverMessageModeImpl(ReadIntegerArg(values[0], 0));
  SetIntegerResult(result, Bool(NetGetObserverMessageModeImpl()));
  return 0;
}

// A native of one player or computer argument: the operation's answer, or the fallback without
// the argument.
int32_t OneArgument(ScriptCallContext* context, const Arguments& arguments, int32_t fallback,
                    int32_t (*operation)(int32_t)) {
  // The operation is a plain function pointer, so a lambda passed here cannot capture anything.
  // The fallback must be a value the script can tell from a real answer.
  ScriptConstant values[1];
  if (EvaluateNativeArguments(context, 1, values, arguments, true) < 1)
    return fallback;
  return operation(ReadIntegerArg(values[0], 0));
}

int32_t NativeNetComputerIdToPlayerId(ScriptCallContext* context, ScriptConstant* result, const Arguments& arguments,
                                      uint32_t) {
  // The fallback is -1 and not 0, because this answer is an id and -1 is the value used for no
  // computer or player.
  SetIntegerResult(result, OneArgument(context, arguments, -1, &NetComputerIdToPlayerIdImpl));
  return 0;
}

int32_t NativeNetPlayerIdToComputerId(ScriptCallContext* context, ScriptConstant* result, const Arguments& arguments,
                                      uint32_t) {
  SetIntegerResult(result, OneArgument(context, arguments, -1, &NetPlayerIdToComputerIdImpl));
  return 0;
}

int32_t NativeNetCreateAlliance(ScriptCallContext* context, ScriptConstant* result, const Arguments& arguments,
                                uint32_t) {
  // The lambda turns the operation's bool into the int32_t that OneArgument's pointer type asks
  // for. The fallback 0 reads as a failure.
  SetIntegerResult(result, OneArgument(context, arguments, 0, [](int32_t p) { return Bool(NetCreateAllianceImpl(p)); }));
  return 0;
}

int32_t NativeNetBreakAlliance(ScriptCallContext* context, ScriptConstant* result, const Arguments& arguments,
                               uint32_t) {
  SetIntegerResult(result, OneArgument(context, arguments, 0, [](int32_t p) { return Bool(NetBreakAllianceImpl(p)); }));
  return 0;
}

int32_t NativeNetSendAllianceReply(ScriptCallContext* context, ScriptConstant* result, const Arguments& arguments,
                                   uint32_t) {
  // Exactly two arguments are required, with no defaults: a reply without its player or its answer
  // is not sent, and the script gets 0.
  SetIntegerResult(result, 0);
  if (NativeArgumentCount(arguments) != 2)
    return 0;
  ScriptConstant values[2];
  EvaluateNativeArguments(context, 2, values, arguments, true);
  SetIntegerResult(result,
                   Bool(NetSendAllianceReplyImpl(ReadIntegerArg(values[0], 0), ReadIntegerArg(values[1], 0) != 0)));
  return 0;
}

int32_t NativeNetExistsAlliance(ScriptCallContext* context, ScriptConstant* result, const Arguments& arguments,
                                uint32_t) {
  // A 0 can mean two things to the script: no alliance between the two players, or a call with the
  // wrong number of arguments.
  SetIntegerResult(result, 0);
  if (NativeArgumentCount(arguments) != 2)
    return 0;
  ScriptConstant values[2];
  EvaluateNativeArguments(context, 2, values, arguments, true);
  SetIntegerResult(result, Bool(NetExistsAllianceImpl(ReadIntegerArg(values[0], 0), ReadIntegerArg(values[1], 0))));
  return 0;
}

int32_t NativeNetPing(ScriptCallContext*, ScriptConstant* result, const Arguments&, uint32_t) {
  // The answer tells nothing of the round trip: clients turn the ping into a reply in HandlePing,
  // and the dispatcher ignores that reply.
  SetIntegerResult(result, Bool(NetPingImpl()));
  return 0;
}

// ---- the players by their nicks ----

int32_t NativeNetGetNetworkPlayers(ScriptCallContext*, ScriptConstant* result, const Arguments&, uint32_t) {
  // Each element is an array of name, state and computer id, in that order. Without a session the
  // script gets an empty array.
  cRefPtr<ScriptNormalArray> players = AdoptRef(new ScriptNormalArray);
  // The local reference keeps the session alive for as long as its lock is held, even if
  // gNetSession changes meanwhile.
  if (const cRefPtr<NetSession> session = gNetSession) {
    std::lock_guard<std::recursive_mutex> hold(session->Lock());
    int32_t index = 0;
    for (const auto& [id, computer] : session->ConnectedComputers) {
      cRefPtr<ScriptNormalArray> player = AdoptRef(new ScriptNormalArray);
      ScriptConstant element;
      SetTextResult(&element, computer->name);
      player->SetElement(0, element);
      SetIntegerResult(&element, static_cast<int32_t>(computer->state));
      player->SetElement(1, element);
      SetIntegerResult(&element, id);
      player->SetElement(2, element);
      SetObjectResult(&element, player.Get());
      // The index counts up without gaps and is not the computer id. Computers 0 and 3 land at
      // indices 0 and 1, so scripts must take the id from the third value.
      players->SetElement(index++, element);
    }
  }
  SetObjectResult(result, players.Get());
  return 0;
}

int32_t NativeNetKick(ScriptCallContext* context, ScriptConstant* result, const Arguments& arguments, uint32_t) {
  SetIntegerResult(result, 0);
  const cRefPtr<NetSession> session = gNetSession;
  if (NativeArgumentCount(arguments) != 1 || !session || !session->IsServer())
    return 0;
  ScriptConstant values[1];
  EvaluateNativeArguments(context, 1, values, arguments, true);
  int32_t id = -1;
  // The value's type decides how it is read. The Integer 3 kicks computer 3, while the String "3"
  // looks for a computer named 3; as text, the id has to be written "#3".
  switch (values[0].type) {
  case kValueString: {
    std::lock_guard<std::recursive_mutex> hold(session->Lock());
    id = ComputerIdFromNick(*session, values[0].stringValue.str());
    break;
  }
  case kValueInteger:
  case kValueFloat:
    id = ReadIntegerArg(values[0], -1);
    break;
  default:
    return 0;
  }
  // The lock is left before the kick: the transport's threads take it while the client goes.
  if (id != -1)
    SetIntegerResult(result, Bool(NetKickImpl(id)));
  return 0;
}

int32_t NativeNetParseUsersString(ScriptCallContext* context, ScriptConstant* result, const Arguments& arguments,
                                  uint32_t) {
  ScriptConstant values[1];
  const int32_t count = EvaluateNativeArguments(context, 1, values, arguments, true);
  std::string users = count > 0 ? ReadTextArg(values[0]) : std::string();
  std::array<uint8_t, kPlayerSlotCount> flags{};
  if (const cRefPtr<NetSession> session = gNetSession) {
    std::lock_guard<std::recursive_mutex> hold(session->Lock());
    // Cuts off one part at each comma. "Anna,#3" gives "Anna", then "#3", which has no comma and
    // empties the rest, ending the loop. Spaces are not trimmed, so they count as part of a name.
    while (!users.empty()) {
      const size_t comma = users.find(',');
      const std::string part = users.substr(0, comma);
      users = comma == std::string::npos ? std::string() : users.substr(comma + 1);
      const int32_t id = ComputerIdFromNick(*session, part);
      // The check guards the array: an unknown name gives -1, and "#20" gives 20, beyond the 16
      // flags. Both are passed over, and a computer named twice just sets its flag again.
      if (id >= 0 && id < static_cast<int32_t>(kPlayerSlotCount))
        flags[static_cast<size_t>(id)] = 1;
    }
  }
  cRefPtr<ScriptNormalArray> array = AdoptRef(new ScriptNormalArray);
  // The array has 16 elements even without a session or with an empty list, so a script can index
  // it by computer id without asking for its size.
  for (size_t i = 0; i < kPlayerSlotCount; ++i) {
    ScriptConstant element;
    SetIntegerResult(&element, flags[i]);
    array->SetElement(static_cast<int32_t>(i), element);
  }
  SetObjectResult(result, array.Get());
  return 0;
}

int32_t NativeNetCompleteStringWNick(ScriptCallContext* context, ScriptConstant* result, const Arguments& arguments,
                                     uint32_t) {
  ScriptConstant values[1];
  if (EvaluateNativeArguments(context, 1, values, arguments, true) < 1) {
    SetTextResult(result, std::string());
    return 0;
  }
  std::string line = ReadTextArg(values[0]);
  if (const cRefPtr<NetSession> session = gNetSession) {
    // The word to complete starts after the last space or comma, or at the line's start if there
    // is none. Only that last word is compared, so the typed beginning of a name with a space in
    // it does not match past the space.
    const size_t last = line.find_last_of(" ,");
    const std::string word = last == std::string::npos ? line : line.substr(last + 1);
    std::string completion;
    {
      std::lock_guard<std::recursive_mutex> hold(session->Lock());
      completion = CommonNamePrefix(FindNickCompletion(*session, word));
    }
    // Only the missing end is added, so what the player typed keeps its case: "hi ma" with a
    // computer named "Martin" becomes "hi martin". Without a match the completion is empty, and
    // the size check also keeps substr from throwing on a start beyond its end.
    if (completion.size() > word.size())
      line += completion.substr(word.size());
  }
  SetTextResult(result, std::move(line));
  return 0;
}

} // namespace

// The bodies have internal linkage, so other files can reach them only through these entries. A
// native added above needs its own line here, under the exact name the scripts call.
void InstallLobbyNatives() {
  InstallNativeBody("NetSendStartGame", &NativeNetSendStartGame);
  InstallNativeBody("NetTakePlayer", &NativeNetTakePlayer);
  InstallNativeBody("NetToggleAiPlayer", &NativeNetToggleAiPlayer);
  InstallNativeBody("NetRemovePlayer", &NativeNetRemovePlayer);
  InstallNativeBody("NetSetState", &NativeNetSetState);
  InstallNativeBody("NetSendMessage", &NativeNetSendMessage);
  InstallNativeBody("NetSetRelation", &NativeNetSetRelation);
  InstallNativeBody("NetPlayerDefeated", &NativeNetPlayerDefeated);
  InstallNativeBody("NetGameFinished", &NativeNetGameFinished);
  InstallNativeBody("NetSetObserverMessageMode", &NativeNetSetObserverMessageMode);
  InstallNativeBody("NetComputerIdToPlayerId", &NativeNetComputerIdToPlayerId);
  InstallNativeBody("NetPlayerIdToComputerId", &NativeNetPlayerIdToComputerId);
  InstallNativeBody("NetCreateAlliance", &NativeNetCreateAlliance);
  InstallNativeBody("NetBreakAlliance", &NativeNetBreakAlliance);
  InstallNativeBody("NetSendAllianceReply", &NativeNetSendAllianceReply);
  InstallNativeBody("NetExistsAlliance", &NativeNetExistsAlliance);
  InstallNativeBody("NetPing", &NativeNetPing);
  InstallNativeBody("NetGetNetworkPlayers", &NativeNetGetNetworkPlayers);
  InstallNativeBody("NetKick", &NativeNetKick);
  InstallNativeBody("NetParseUsersString", &NativeNetParseUsersString);
  InstallNativeBody("NetCompleteStringWNick", &NativeNetCompleteStringWNick);
}

} // namespace net
