// The profile list: loading every profile at start-up, creating, deleting and saving profiles,
// the exit save, the profile file with its backup, and the script side of the list.
#include "Kelmarod/profiles.h"

#include "Kelmarod/game.h"
#include "Kelmarod/memberglue.h"
#include "platform/debugoutput.h"
#include "platform/files.h"
#include "scripting/calls.h"
#include "scripting/nativeargs.h"
#include "scripting/reference.h"
#include "utils/appservices.h"
#include "utils/serialarchive.h"

#include <vector>

namespace {

// Keeps the user profiles in a map keyed by folder name, with each one stored as a file in its own
// folder under "PROFILES". LoadAll fills the map from disk, and the create, delete and save calls
// work on the map first and then on the folder. Scripts reach the same operations through the
// native members and fetch a profile by name or position. Installing the list creates it empty:
// LoadAll and RegisterMembers are separate calls. Archive errors arrive as thrown ints and are
// turned into a false result here.
const char kProfilesFolder[] = "PROFILES";
constexpr uint32_t kProfileFileVersion = 1;

// The name goes into the path unchanged: "abc" gives PROFILES\abc, and its file is
// PROFILES\abc\config.pro. These helpers check nothing, so the name must have passed
// IsPlainProfileName before the path is used to open or delete anything.
std::string ProfileFolder(const std::string& name) { return std::string(kProfilesFolder) + "\\" + name; }
std::string ProfileFile(const std::string& name) { return ProfileFolder(name) + "\\config.pro"; }
std::string BackupFile(const std::string& name) { return ProfileFolder(name) + "\\config.bak"; }

// An index that stands for a variable or a literal, resolved until it is a plain value.
void ResolveIndex(ScriptCallContext* context, ScriptConstant* index) {
  // The loop stops early when resolving gives back the same object. The limit of 64 ends a chain
  // that keeps changing, such as two references that lead to each other.
  for (int depth = 0; depth < 64 && index->type == kValueObject; ++depth) {
    const ScriptObject* before = index->objectValue.Get();
    ResolveConstantReference(context, index);
    if (index->type == kValueObject && index->objectValue.Get() == before)
      return;
  }
}

} // namespace

Profiles::Profiles() { flags |= kScriptFlagIndexable | kScriptFlagMembers; }

// The registered members were given this object's address, so they are dropped before the object
// goes.
Profiles::~Profiles() { members.ClearMembers(); }

bool Profiles::LoadAll() {
  std::vector<std::string> names;
  // A folder that cannot be listed counts as having no profiles, which is not a failure.
  if (!platform::ListDirectory(StartDirectory, kProfilesFolder, names))
    return true;
  bool all = true;
  // One failed profile makes the result false but does not stop the others: LoadProfile stands
  // before "&& all", so it runs even after a failure. Entries that are not folders are passed
  // over.
  for (const std::string& name : names)
    if (platform::IsDirectory(StartDirectory, ProfileFolder(name)))
      all = LoadProfile(name) && all;
  return all;
}

// The profile enters the map only after it has been read whole, so a load that fails halfway
// leaves the map unchanged.
bool Profiles::LoadProfile(const std::string& name) {
  if (!IsPlainProfileName(name))
    return false;
  cRefPtr<SerialFileBuffer> buffer = AdoptRef(new SerialFileBuffer);
  if (!buffer->Open(ProfileFile(name), 1))
    return false;
  bool loaded = false;
  {
    // The prototypes are declared before the archive that is given their addresses, so they are
    // destroyed after it. The enclosing block ends the archive's life before the buffer is closed.
    cUserProfile profilePrototype;
    SingleLevelData levelPrototype;
    HeroInfo heroPrototype;
    SerialArchive archive(buffer.Get(), 1, 0);
    archive.RegisterPrototype(&profilePrototype);
    archive.RegisterPrototype(&levelPrototype);
    archive.RegisterPrototype(&heroPrototype);
    try {
      uint32_t version = 0;
      archive.SerializeDword(version);
      if (version != kProfileFileVersion) {
        platform::DebugOutput("Invalid profile save file version\n");
      } else {
        cRefPtr<cUserProfile> profile = AdoptRef(new cUserProfile);
        archive.SerializeObject(*profile);
        profile->RegisterMembers();
        // The key is the folder's name, not the Name read from the file. An entry already held
        // under that key stays, as emplace does not overwrite.
        mProfiles.emplace(name, profile);
        loaded = true;
      }
    } catch (int) {
      platform::DebugOutput("Profile load failed\n");
    }
  }
  buffer->Close();
  return loaded;
}

// Gives null for a name the map does not hold; callers must test for it.
cRefPtr<cUserProfile> Profiles::FindProfile(const std::string& name) const {
  auto found = mProfiles.find(name);
  return found == mProfiles.end() ? nullptr : found->second;
}

// For a name already in the map, returnExisting wins over replace, and with neither set the result
// is null. Replacing removes the old profile from disk too. The new profile's file is not written
// here; that takes a later save.
cRefPtr<cUserProfile> Profiles::CreateProfile(const std::string& name, bool replace, bool returnExisting) {
  if (!IsPlainProfileName(name))
    return nullptr;
  auto found = mProfiles.find(name);
  if (found != mProfiles.end()) {
    if (returnExisting)
      return found->second;
    if (!replace)
      return nullptr;
    mProfiles.erase(found);
    DeleteProfileFolder(ProfileFolder(name));
  }
  // The folder may exist already, or "PROFILES" may be missing; the profile then lives in
  // memory only and its saves fail.
  platform::MakeDirectory(StartDirectory, ProfileFolder(name));
  cRefPtr<cUserProfile> profile = AdoptRef(new cUserProfile);
  profile->Name = name;
  profile->RegisterMembers();
  mProfiles.emplace(name, profile);
  return profile;
}

// The result speaks for the map only: it is true even when the folder could not be removed. The
// name check matters because the name becomes a path whose files are deleted. A reference held
// elsewhere keeps the profile object alive.
bool Profiles::DeleteProfile(const std::string& name) {
  auto found = mProfiles.find(name);
  if (!IsPlainProfileName(name) || found == mProfiles.end())
    return false;
  mProfiles.erase(found);
  DeleteProfileFolder(ProfileFolder(name));
  return true;
}

// Writes the file whether or not the profile reports changes, unlike SaveOnExit without force.
bool Profiles::SaveProfile(const std::string& name) {
  cRefPtr<cUserProfile> profile = FindProfile(name);
  return IsPlainProfileName(name) && profile && WriteProfileFile(name, *profile);
}

// False for an empty list, but true when there are profiles and none needs saving.
bool Profiles::SaveOnExit(bool force) {
  if (mProfiles.empty())
    return false;
  bool all = true;
  // The keys can go straight into paths, since LoadProfile and CreateProfile check a name before
  // they insert it. As in LoadAll, the call stands first so that one failure does not skip the
  // rest.
  for (auto& [name, profile] : mProfiles)
    if (force || profile->NeedsSaving())
      all = WriteProfileFile(name, *profile) && all;
  return all;
}

bool Profiles::WriteProfileFile(const std::string& name, cUserProfile& profile) {
  // The new file is written under a temporary name and replaces "config.pro" only once it is
  // whole, so at every moment "config.pro" holds the old profile or the new one.
  cRefPtr<SerialFileBuffer> buffer = AdoptRef(new SerialFileBuffer);
  if (!buffer->Open(ProfileFile(name), 0))
    return false;
  bool written = false;
  {
    SerialArchive archive(buffer.Get(), 0, 0);
    try {
      uint32_t version = kProfileFileVersion;
      archive.SerializeDword(version);
      archive.SerializeObject(profile);
      written = true;
    } catch (int) {
      // Must come before Close, so that the buffer knows its content is incomplete when it is
      // closed.
      buffer->MarkFailed();
    }
  }
  // Done before Close, while "config.pro" is still the previous profile; afterwards the copy would
  // be of the new one. Neither result is tested, so a first save, with nothing to back up, goes on
  // normally.
  if (written) {
    // The previous file becomes the backup without ever leaving its own name.
    platform::DeleteFile(StartDirectory, BackupFile(name));
    platform::DuplicateFile(StartDirectory, ProfileFile(name), BackupFile(name));
  }
  // Close stands first in the condition so that the buffer is closed after a failed write as well.
  if (!buffer->Close() || !written) {
    platform::DebugOutput("Profile save failed\n");
    return false;
  }
  // Reached only after a complete save; a failed one leaves the mark as it was.
  profile.SetLevelHeroesModified(false);
  return true;
}

void Profiles::RegisterMembers() {
  // Cleared first so that calling this again does not register the names twice.
  members.ClearMembers();
  RegisterNativeMember(members, this, "CreateProfile", &Profiles::NativeCreateProfile);
  RegisterNativeMember(members, this, "DeleteProfile", &Profiles::NativeDeleteProfile);
  RegisterNativeMember(members, this, "SaveProfile", &Profiles::NativeSaveProfile);
  RegisterNativeMember(members, this, "Count", &Profiles::NativeCount);
}

// A string looks up by name, a number by position in the map counted from 0. With three profiles,
// 2 gives the third and 3 leaves the 0 set at the start, as does an index of another type.
void Profiles::GetIndexedElement(ScriptCallContext* context, ScriptConstant* result, ScriptConstant* index) {
  result->AssignInt(0);
  ResolveIndex(context, index);
  if (index->type == kValueString) {
    *result = ScriptConstant(cRefPtr<ScriptObject>(FindProfile(index->stringValue)), false);
    return;
  }
  if (index->type != kValueInteger && index->type != kValueFloat)
    return;
  int32_t steps = ReadIntegerArg(*index);
  // The map has no access by position, so the entry is reached by stepping, and the walk stops at
  // the end however large the number is.
  auto entry = mProfiles.begin();
  for (; steps > 0 && entry != mProfiles.end(); --steps)
    ++entry;
  if (entry != mProfiles.end())
    *result = ScriptConstant(cRefPtr<ScriptObject>(entry->second), false);
}

void Profiles::GetSubobject(ScriptCallContext* context, ScriptConstant* result, ScriptConstant* key) {
  members.GetSubobject(context, result, key);
}

int32_t Profiles::NativeCreateProfile(ScriptCallContext* context, ScriptConstant* result,
                                      const cRefPtr<ScriptExpressionList>& arguments, uint32_t) {
  // Set first so that a call without arguments still gives the script 0. The script's value
  // travels through result; the returned 0 is not it.
  result->AssignInt(0);
  ScriptConstant values[3];
  const int32_t count = EvaluateNativeArguments(context, 3, values, arguments, true);
  if (count < 1)
    return 0;
  // Both flags are optional and count as false when left out, so a plain call never replaces an
  // existing profile.
  const bool replace = count >= 2 && ReadFlagArg(values[1]);
  const bool returnExisting = count >= 3 && ReadFlagArg(values[2]);
  cRefPtr<cUserProfile> profile = CreateProfile(ReadTextArg(values[0]), replace, returnExisting);
  *result = ScriptConstant(cRefPtr<ScriptObject>(profile), false);
  return 0;
}

int32_t Profiles::NativeDeleteProfile(ScriptCallContext* context, ScriptConstant* result,
                                      const cRefPtr<ScriptExpressionList>& arguments, uint32_t) {
  result->AssignInt(0);
  ScriptConstant name;
  if (EvaluateNativeArguments(context, 1, &name, arguments, true) == 1)
    result->AssignInt(DeleteProfile(ReadTextArg(name)) ? 1 : 0);
  return 0;
}

int32_t Profiles::NativeSaveProfile(ScriptCallContext* context, ScriptConstant* result,
                                    const cRefPtr<ScriptExpressionList>& arguments, uint32_t) {
  result->AssignInt(0);
  ScriptConstant name;
  if (EvaluateNativeArguments(context, 1, &name, arguments, true) == 1)
    result->AssignInt(SaveProfile(ReadTextArg(name)) ? 1 : 0);
  return 0;
}

int32_t Profiles::NativeCount(ScriptCallContext*, ScriptConstant* result,
                              const cRefPtr<ScriptExpressionList>&, uint32_t) {
  result->AssignInt(static_cast<int32_t>(mProfiles.size()));
  return 0;
}

void InstallProfileList(cGame& game) {
  // An existing list is kept, so a repeated call does not lose loaded profiles.
  if (ProfileListOf(game) == nullptr)
    game.Profiles = AdoptRef<cRefCounted>(new Profiles);
}

Profiles* ProfileListOf(const cGame& game) { return dynamic_cast<Profiles*>(game.Profiles.Get()); }

// Deletes the entries one at a time and removes the folder only once a listing comes back empty.
// It does not descend into subfolders, and a failed listing or deletion leaves the rest in place
// without telling the caller.
void DeleteProfileFolder(const std::string& folder) {
  std::vector<std::string> names;
  for (;;) {
    if (!platform::ListDirectory(StartDirectory, folder, names))
      return;
    if (names.empty())
      break;
    // Listed again after every deletion, as the entries shift; one that stays ends the work.
    if (!platform::DeleteFile(StartDirectory, folder + "\\" + names.front()))
      return;
  }
  platform::RemoveDirectory(StartDirectory, folder);
}
