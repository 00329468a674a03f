// moktable: turns the game's dBASE tables into CSV text and back. Tables are read with the
// game's own reader, so the text shows what the game reads, and written with the table writer.
//   moktable dump [--deleted] TABLE.dbf     the table as CSV on standard output
//   moktable build TABLE.csv OUT.dbf        the table (and its FPT memo file) from that text
//
// The first CSV line names the fields as NAME:TYPE:LENGTH[:DECIMALS]; each further line is a
// record, a memo field holding its text. Values are quoted as RFC 4180 has it. With --deleted
// the records marked deleted are shown too, after a first column "*" that holds their mark,
// and build reads that column back. With --codepage 1250 the text of character and memo fields
// is UTF-8 in the CSV and code page 1250 in the table, as the game's own tables hold it.
#include "platform/codepage.h"
#include "platform/files.h"
#include "toolsupport/toolfiles.h"
#include "utils/allocator.h"
#include "utils/appservices.h"
#include "utils/dbf.h"
#include "utils/dbfwriter.h"
#include "utils/log.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The header column of the deletion marks, which no field name can be.
constexpr const char* kDeletedColumn = "*";

constexpr const char* kUsage =
    "usage: moktable dump [--deleted] [--codepage 1250] TABLE.dbf   the table as CSV on standard output\n"
    "       moktable build [--codepage 1250] TABLE.csv OUT.dbf      the table (and its memo file) from that text\n"
    "  --codepage 1250  texts are UTF-8 in the CSV and code page 1250 in the table\n"
    "examples:\n"
    "  moktable dump ../game/DATA/races.dbf > races.csv\n"
    "  moktable build --codepage 1250 races.csv \"/tmp/new tables/races.dbf\"\n";

int Usage() { return ShowUsage(kUsage, false); }

int Fail(const std::string& message) {
  std::fprintf(stderr, "moktable: %s\n", message.c_str());
  return 1;
}

// The reader's message about a file, with the file named as the user named it.
std::string AsShown(const std::string& message, const std::string& path, const std::string& shown) {
  return message.compare(0, path.size() + 1, path + ":") == 0 ? shown + message.substr(path.size()) : message;
}

// ---- CSV ----

struct CsvLine {
  // The line of the text on which the record starts; a quoted value may span further lines.
  size_t line = 0;
  std::vector<std::string> values;
};

bool AtLineEnd(const std::string& text, size_t pos) {
  return pos < text.size() &&
         (text[pos] == '\n' || (text[pos] == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n'));
}

// Splits the text into records. A record ends at LF or CR LF outside quotes; the text may end
// with or without one.
bool ParseCsv(const std::string& text, std::vector<CsvLine>& out, std::string& error) {
  size_t pos = 0;
  size_t line = 1;
  while (pos < text.size()) {
    CsvLine record;
    record.line = line;
    for (;;) {
      std::string value;
      if (pos < text.size() && text[pos] == '"') {
        const size_t opened = line;
        ++pos;
        for (;;) {
          if (pos >= text.size()) {
            error = "line " + std::to_string(opened) + ": a quoted value is never closed";
            return false;
          }
          if (text[pos] == '"') {
            if (pos + 1 < text.size() && text[pos + 1] == '"') {
              value += '"';
              pos += 2;
              continue;
            }
            ++pos;
            break;
          }
          if (text[pos] == '\n')
            ++line;
          value += text[pos++];
        }
        if (pos < text.size() && text[pos] != ',' && !AtLineEnd(text, pos)) {
          error = "line " + std::to_string(line) + ": text after the closing quote of a value";
          return false;
        }
      } else {
        while (pos < text.size() && text[pos] != ',' && !AtLineEnd(text, pos)) {
          if (text[pos] == '"') {
            error = "line " + std::to_string(line) + ": a quote inside a value that is not quoted";
            return false;
          }
          value += text[pos++];
        }
      }
      record.values.push_back(std::move(value));
      if (pos < text.size() && text[pos] == ',') {
        ++pos;
        continue;
      }
      if (pos < text.size())
        pos += text[pos] == '\r' ? 2 : 1;
      ++line;
      break;
    }
    out.push_back(std::move(record));
  }
  return true;
}

// A value as one CSV field: quoted when it holds a separator, a quote or a line break, or
// starts or ends with a blank that an editor might drop.
std::string CsvField(const std::string& value) {
  const bool quoted = value.find_first_of(",\"\r\n") != std::string::npos ||
                      (!value.empty() && (value.front() == ' ' || value.back() == ' '));
  if (!quoted)
    return value;
  std::string out = "\"";
  for (char c : value) {
    if (c == '"')
      out += '"';
    out += c;
  }
  return out + "\"";
}

void AppendCsvLine(const std::vector<std::string>& values, std::string& out) {
  for (size_t i = 0; i < values.size(); ++i) {
    if (i > 0)
      out += ',';
    out += CsvField(values[i]);
  }
  out += '\n';
}

// ---- dump ----

std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos)
    return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::string FieldSpec(const std::string& name, const DbfFieldInfo& info) {
  std::string field = name + ":" + info.type + ":" + std::to_string(info.length);
  if (info.decimals != 0)
    field += ":" + std::to_string(info.decimals);
  return field;
}

struct DumpField {
  std::string name;
  DbfFieldInfo info;
};

// The fields the table holds, up to the terminator byte that ends its descriptors: a header
// with room after the terminator (FoxPro's) gives the reader descriptors of zero bytes there,
// which hold no data.
bool CollectFields(DbfTable& table, const std::string& tableName, std::vector<DumpField>& fields) {
  bool ended = false;
  for (int32_t i = 0; i < table.FieldCount(); ++i) {
    DumpField field;
    table.GetFieldInfo(i, field.name, field.info);
    const std::string where = tableName + ": field " + std::to_string(i + 1);
    if (!field.name.empty() && field.name[0] == '\x0D')
      ended = true;
    if (ended) {
      if (field.info.length != 0) {
        Fail(where + ": a descriptor past the terminator of the field list claims record bytes");
        return false;
      }
      continue;
    }
    if (field.name.empty()) {
      Fail(where + ": the field has no name");
      return false;
    }
    if (std::strchr("CNFLDM", field.info.type) == nullptr || field.info.type == '\0') {
      Fail(where + " (" + field.name + "): type '" + std::string(1, field.info.type) + "' has no text form");
      return false;
    }
    // The reader finds fields by name: one that it cannot find, or that it finds elsewhere,
    // holds data the game never reads.
    DbfFieldInfo found;
    table.FindField(field.name.c_str(), found);
    if (table.Failed()) {
      Fail(table.Error());
      return false;
    }
    if (found.offset != field.info.offset) {
      Fail(where + ": a second field named " + field.name + ", which the reader never reaches");
      return false;
    }
    fields.push_back(field);
  }
  return true;
}

// Whether the field holds text (and so a code page's characters).
bool IsTextField(char type) { return type == 'C' || type == 'M'; }

// The UTF-8 text of a field in code page 1250, or the first character the code page lacks.
bool ToCodePage(const std::string& utf8, std::string& out, std::string& error) {
  out.clear();
  size_t pos = 0;
  char32_t c = 0;
  while (platform::NextUtf8Character(utf8, pos, c)) {
    const int32_t byte = c == U'\uFFFD' ? -1 : platform::UnicodeToCp1250(c);
    if (byte < 0) {
      char code[16];
      std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
      error = std::string("the character ") + code + " has no place in code page 1250";
      return false;
    }
    out += static_cast<char>(byte);
  }
  return true;
}

int Dump(const std::string& tableName, const std::string& shownName, bool withDeleted, bool codePage) {
  DbfTable table;
  table.ReportErrors();
  table.Open(tableName.c_str());
  if (table.Failed())
    return Fail(AsShown(table.Error(), tableName, shownName));
  std::vector<DumpField> fields;
  if (!CollectFields(table, shownName, fields))
    return 1;

  std::string out;
  std::vector<std::string> values;
  if (withDeleted)
    values.push_back(kDeletedColumn);
  for (const DumpField& field : fields)
    values.push_back(FieldSpec(field.name, field.info));
  AppendCsvLine(values, out);

  std::string raw;
  for (table.First(); !table.Eof(); table.Next()) {
    if (table.Deleted() && !withDeleted)
      continue;
    values.clear();
    if (withDeleted)
      values.push_back(table.Deleted() ? "*" : "");
    for (const DumpField& field : fields) {
      if (field.info.type == 'C' || field.info.type == 'M') {
        char* text = nullptr;
        table.GetText(field.name.c_str(), &text);
        values.push_back(codePage ? platform::Cp1250ToUtf8(text ? text : "") : std::string(text ? text : ""));
        CountedFree(text);
      } else {
        table.GetRaw(field.name.c_str(), raw);
        values.push_back(Trimmed(raw));
      }
      if (table.Failed())
        return Fail(shownName + ": record " + std::to_string(table.CurrentRecord()) + ", field " +
                    field.name + ": " + table.Error());
    }
    AppendCsvLine(values, out);
  }
  table.Close();
  // Only a whole table reaches standard output.
  if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size() || std::fflush(stdout) != 0)
    return Fail("standard output cannot be written");
  return 0;
}

// ---- build ----

// A decimal number of one to three digits, at most 255.
bool ParseSmall(const std::string& text, uint8_t& out) {
  if (text.empty() || text.size() > 3 || text.find_first_not_of("0123456789") != std::string::npos)
    return false;
  const int value = std::stoi(text);
  if (value > 255)
    return false;
  out = static_cast<uint8_t>(value);
  return true;
}

// NAME:TYPE:LENGTH[:DECIMALS]
bool ParseFieldSpec(const std::string& text, DbfFieldSpec& field) {
  std::vector<std::string> parts(1);
  for (char c : text) {
    if (c == ':')
      parts.emplace_back();
    else
      parts.back() += c;
  }
  if (parts.size() < 3 || parts.size() > 4 || parts[1].size() != 1)
    return false;
  field.name = parts[0];
  field.type = parts[1][0];
  field.decimals = 0;
  return ParseSmall(parts[2], field.length) && (parts.size() == 3 || ParseSmall(parts[3], field.decimals));
}

int Build(const std::string& csvPath, const std::string& csvName, const std::string& tableName, bool codePage) {
  std::string text;
  if (!ReadWholeDiskFile(csvPath, text))
    return Fail(csvName + ": cannot be read");
  std::vector<CsvLine> lines;
  std::string error;
  if (!ParseCsv(text, lines, error))
    return Fail(csvName + ": " + error);
  if (lines.empty())
    return Fail(csvName + ": line 1: no header naming the fields");

  DbfWriter writer;
  const CsvLine& header = lines[0];
  const bool withDeleted = !header.values.empty() && header.values[0] == kDeletedColumn;
  for (size_t i = withDeleted ? 1 : 0; i < header.values.size(); ++i) {
    DbfFieldSpec field;
    if (!ParseFieldSpec(header.values[i], field))
      return Fail(csvName + ": line 1: \"" + header.values[i] + "\" is not NAME:TYPE:LENGTH[:DECIMALS]");
    if (!writer.AddField(field, error))
      return Fail(csvName + ": line 1: " + error);
  }
  if (writer.Fields().empty())
    return Fail(csvName + ": line 1: no header naming the fields");

  for (size_t i = 1; i < lines.size(); ++i) {
    std::vector<std::string>& values = lines[i].values;
    const std::string where = csvName + ": line " + std::to_string(lines[i].line) + ": ";
    bool deleted = false;
    if (withDeleted) {
      if (values[0] != "" && values[0] != "*")
        return Fail(where + "the deletion mark \"" + values[0] + "\" is neither empty nor *");
      deleted = values[0] == "*";
      values.erase(values.begin());
    }
    if (codePage)
      for (size_t f = 0; f < values.size() && f < writer.Fields().size(); ++f) {
        if (!IsTextField(writer.Fields()[f].type))
          continue;
        std::string converted;
        if (!ToCodePage(values[f], converted, error))
          return Fail(where + "field " + writer.Fields()[f].name + ": " + error);
        values[f] = std::move(converted);
      }
    if (!writer.AddRecord(values, deleted, error))
      return Fail(where + error);
  }
  if (!writer.Write("/", tableName, error))
    return Fail(error);
  return 0;
}

} // namespace

int main(int argc, char** argv) {
  // Names are the user's (any folder); nothing of the tool writes mok.log.
  UseUserPaths();
  QuietFileOpen = 1;
  EndFatalErrorsAsFailures("moktable", nullptr);
  if (AsksForHelp(argc, argv))
    return ShowUsage(kUsage, true);
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty())
    return Usage();
  bool withDeleted = false;
  bool codePage = false;
  std::vector<std::string> names;
  for (size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--deleted" && args[0] == "dump")
      withDeleted = true;
    else if (args[i] == "--codepage" && i + 1 < args.size() && args[i + 1] == "1250") {
      codePage = true;
      ++i;
    } else if (args[i].rfind("--", 0) == 0)
      return Usage();
    else
      names.push_back(args[i]);
  }
  if (args[0] == "dump" && names.size() == 1)
    return Dump(UserPath(names[0]), names[0], withDeleted, codePage);
  if (args[0] == "build" && names.size() == 2)
    return Build(UserPath(names[0]), names[0], UserPath(names[1]), codePage);
  return Usage();
}
