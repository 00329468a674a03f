// Reading input scripts.
#include "platform/ui/inputscript.h"

#include "platform/ui/messages.h"

#include <cctype>
#include <charconv>

namespace platform {

namespace {

// Turns the text of an input script into a list of timed events, stopping at the first bad line.
// ParseInputScript cuts the text into lines, deals with the optional time and passes the remainder
// to ParseEvent, which reads the command and its arguments word by word. The word splitter
// consumes the view it is given, so the order of the calls is the order of the words. Key names go
// through VirtualKeyOfName, where 0 stands for an unknown key. Errors travel up as a reason, and
// the line number is put in front at the top.
struct KeyName {
  const char* name;
  uint8_t vk;
};

// Names that are neither a single character, an F key nor a hexadecimal code; VirtualKeyOfName
// tries those forms first. Some keys have two names, such as "esc" and "escape".
constexpr KeyName kKeyNames[] = {
    {"backspace", VK_BACK}, {"tab", VK_TAB},         {"enter", VK_RETURN},      {"return", VK_RETURN},
    {"shift", VK_SHIFT},    {"ctrl", VK_CONTROL},    {"control", VK_CONTROL},   {"alt", VK_MENU},
    {"pause", VK_PAUSE},    {"capslock", VK_CAPITAL}, {"escape", VK_ESCAPE},    {"esc", VK_ESCAPE},
    {"space", VK_SPACE},    {"pageup", VK_PRIOR},    {"pagedown", VK_NEXT},     {"end", VK_END},
    {"home", VK_HOME},      {"left", VK_LEFT},       {"up", VK_UP},             {"right", VK_RIGHT},
    {"down", VK_DOWN},      {"printscreen", VK_SNAPSHOT}, {"insert", VK_INSERT}, {"delete", VK_DELETE},
    {"numlock", VK_NUMLOCK}, {"scrolllock", VK_SCROLL},
};

bool SameWord(std::string_view a, std::string_view b) {
  if (a.size() != b.size())
    return false;
  // The casts matter: tolower is undefined for negative values, which bytes above 127 become where
  // char is signed.
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// Splits off the next blank-separated word.
std::string_view NextWord(std::string_view& rest) {
  size_t start = 0;
  while (start < rest.size() && (rest[start] == ' ' || rest[start] == '\t'))
    ++start;
  size_t end = start;
  while (end < rest.size() && rest[end] != ' ' && rest[end] != '\t')
    ++end;
  std::string_view word = rest.substr(start, end - start);
  // The blank that ended the word stays at the front of the rest; char and wait count on that to
  // find where their text starts. At the end of the line the word is empty.
  rest.remove_prefix(end);
  return word;
}

bool ParseInt(std::string_view word, int32_t* value) {
  if (word.empty())
    return false;
  const char* end = word.data() + word.size();
  // The number must fill the word: "12a" fails, and so do "+5" and values beyond 32 bits.
  auto [last, status] = std::from_chars(word.data(), end, *value);
  return status == std::errc() && last == end;
}

// One line without its time; false with the reason.
bool ParseEvent(std::string_view rest, InputEvent* event, std::string* reason) {
  const std::string_view command = NextWord(rest);
  // Captures the rest by reference, so it checks what is left at the time of the call, after the
  // arguments were taken.
  auto noMore = [&](const char* usage) {
    if (!NextWord(rest).empty()) {
      *reason = std::string("extra words after ") + usage;
      return false;
    }
    return true;
  };
  if (SameWord(command, "key")) {
    event->kind = InputEvent::kKey;
    const std::string_view direction = NextWord(rest);
    if (!SameWord(direction, "down") && !SameWord(direction, "up")) {
      *reason = "key needs down or up";
      return false;
    }
    event->down = SameWord(direction, "down");
    const std::string_view name = NextWord(rest);
    event->key = VirtualKeyOfName(name);
    if (event->key == 0) {
      *reason = "unknown key '" + std::string(name) + "'";
      return false;
    }
    return noMore("the key");
  }
  if (SameWord(command, "char")) {
    event->kind = InputEvent::kChar;
    // Everything after the one blank that follows the word, blanks included.
    if (rest.empty() || rest.size() < 2) {
      *reason = "char needs a text";
      return false;
    }
    // Drops exactly one blank and keeps the others: "char  hi" with two blanks types " hi".
    // Trailing blanks count as text too.
    event->text = std::string(rest.substr(1));
    return true;
  }
  if (SameWord(command, "wait")) {
    event->kind = InputEvent::kWaitFile;
    if (rest.size() < 2) {
      *reason = "wait needs a file";
      return false;
    }
    // Taken as it stands, not split into words, so a path may contain blanks.
    event->text = std::string(rest.substr(1));
    return true;
  }
  if (SameWord(command, "mouse")) {
    const std::string_view what = NextWord(rest);
    if (SameWord(what, "move")) {
      event->kind = InputEvent::kMouseMove;
      // The || fixes the order: X is taken from the rest before Y.
      if (!ParseInt(NextWord(rest), &event->x) || !ParseInt(NextWord(rest), &event->y)) {
        *reason = "mouse move needs X and Y";
        return false;
      }
      return noMore("the position");
    }
    if (SameWord(what, "down") || SameWord(what, "up")) {
      event->kind = InputEvent::kMouseButton;
      event->down = SameWord(what, "down");
      const std::string_view button = NextWord(rest);
      if (SameWord(button, "left"))
        event->button = 0;
      else if (SameWord(button, "right"))
        event->button = 1;
      else if (SameWord(button, "middle"))
        event->button = 2;
      else {
        *reason = "unknown mouse button '" + std::string(button) + "'";
        return false;
      }
      return noMore("the button");
    }
    *reason = "mouse needs move, down or up";
    return false;
  }
  if (SameWord(command, "wheel")) {
    event->kind = InputEvent::kWheel;
    // The limits are those of a signed 16-bit number, the size in which a Windows wheel message
    // carries its delta.
    if (!ParseInt(NextWord(rest), &event->delta) || event->delta < -32768 || event->delta > 32767) {
      *reason = "wheel needs a delta from -32768 to 32767";
      return false;
    }
    return noMore("the delta");
  }
  // Commands without arguments; they differ just in the event kind.
  const struct {
    const char* word;
    InputEvent::Kind kind;
  } plain[] = {{"minimize", InputEvent::kMinimize}, {"restore", InputEvent::kRestore}, {"close", InputEvent::kClose}};
  for (const auto& p : plain)
    if (SameWord(command, p.word)) {
      event->kind = p.kind;
      return noMore(p.word);
    }
  *reason = "unknown command '" + std::string(command) + "'";
  return false;
}

} // namespace

uint8_t VirtualKeyOfName(std::string_view name) {
  if (name.size() == 1) {
    // Virtual-key codes of letters and digits equal their ASCII codes, with letters in upper case:
    // "a" gives 0x41.
    const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
      return static_cast<uint8_t>(c);
    return 0;
  }
  // "f12" reads 12 and gives VK_F1 + 11. A number out of range, as in "f25", falls through to the
  // name table and ends as 0.
  if ((name[0] == 'f' || name[0] == 'F') && name.size() <= 3) {
    int32_t number = 0;
    if (ParseInt(name.substr(1), &number) && number >= 1 && number <= 24)
      return static_cast<uint8_t>(VK_F1 + number - 1);
  }
  if (name.size() > 2 && name[0] == '0' && (name[1] == 'x' || name[1] == 'X')) {
    uint32_t code = 0;
    const char* end = name.data() + name.size();
    // from_chars does not accept a 0x prefix, so reading starts two characters in. Code 0 is
    // refused because it is the answer for an unknown key.
    auto [last, status] = std::from_chars(name.data() + 2, end, code, 16);
    if (status == std::errc() && last == end && code >= 1 && code <= 0xFE)
      return static_cast<uint8_t>(code);
    return 0;
  }
  for (const KeyName& k : kKeyNames)
    if (SameWord(name, k.name))
      return k.vk;
  return 0;
}

bool ParseInputScript(std::string_view text, InputScript* script, std::string* error) {
  // Old events go first. After a failure the script still holds the events of the lines before the
  // bad one.
  script->events.clear();
  // Carried from line to line: after "at 250 key down a", a plain "key up a" is also at 250. Times
  // are stored as written, without sorting.
  uint32_t time = 0;
  int32_t number = 0;
  while (!text.empty()) {
    // Counted before blank lines and comments are skipped, so the number in an error matches the
    // file.
    ++number;
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // A last line without a newline uses up the whole text, which ends the loop.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    // The carriage return of a CRLF ending is no separator for NextWord and would otherwise stick
    // to the last word or to the text of char.
    if (!line.empty() && line.back() == '\r')
      line.remove_suffix(1);
    // Looks at the first word through a copy, so the line itself stays whole for a command without
    // a time.
    std::string_view probe = line;
    const std::string_view first = NextWord(probe);
    if (first.empty() || first[0] == '#')
      continue;
    std::string reason;
    InputEvent event;
    std::string_view rest = line;
    if (SameWord(first, "at")) {
      // Drops the word "at" itself; the next word is the time.
      NextWord(rest);
      int32_t ms = 0;
      if (!ParseInt(NextWord(rest), &ms) || ms < 0) {
        *error = "line " + std::to_string(number) + ": at needs a time in ms";
        return false;
      }
      time = static_cast<uint32_t>(ms);
    }
    // The command starts at its first word.
    while (!rest.empty() && (rest[0] == ' ' || rest[0] == '\t'))
      rest.remove_prefix(1);
    if (!ParseEvent(rest, &event, &reason)) {
      *error = "line " + std::to_string(number) + ": " + reason;
      return false;
    }
    event.time = time;
    script->events.push_back(std::move(event));
  }
  return true;
}

} // namespace platform
