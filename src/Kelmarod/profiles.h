// The profile list: every player profile under "PROFILES\", one folder per profile with its
// file "config.pro" and the previous copy "config.bak". It loads them all at start-up, makes,
// deletes and saves profiles for the scripts, and writes the changed ones when the program ends.
#pragma once

#include "Kelmarod/userprofile.h"
#include "scripting/bodkable.h"

#include <cstdint>
#include <map>
#include <string>

class cGame;

// The one script object "Profiles": indexed by a name or a number, with four members.
class Profiles : public ScriptMemberObject {
public:
  // Kind 24, indexable and with members, an empty list; the members are registered by
  // RegisterMembers once the profiles are loaded.
  Profiles();
  ~Profiles() override;

  // Loads every profile folder; true when every one loaded, and when there is no "PROFILES"
  // folder at all.
  bool LoadAll();
  // Reads the folder's "config.pro" and lists the profile under the folder's name; a name
  // listed already keeps its profile. False, with the list unchanged, for a file that cannot
  // be read, another file version or a damaged file.
  bool LoadProfile(const std::string& name);
  cRefPtr<cUserProfile> FindProfile(const std::string& name) const;
  // A new empty profile of that name, with its folder made; for a listed name the existing
  // profile with returnExisting, null without replace, else a new one in place of the old
  // profile, whose folder is emptied first.
  cRefPtr<cUserProfile> CreateProfile(const std::string& name, bool replace, bool returnExisting);
  // Drops a listed profile and deletes its folder; false for a name that is not listed.
  bool DeleteProfile(const std::string& name);
  // Writes the listed profile's file, keeping the previous one as "config.bak".
  bool SaveProfile(const std::string& name);
  // The save at the end of the program: every profile that changed (all with force). False
  // when the list is empty or a write failed.
  bool SaveOnExit(bool force);
  // Empties the member table, then CreateProfile, DeleteProfile, SaveProfile and Count.
  void RegisterMembers();

  size_t Count() const { return mProfiles.size(); }
  const std::map<std::string, cRefPtr<cUserProfile>>& List() const { return mProfiles; }
  // Lets go of every profile that no script value still holds, and of the members: the list
  // answers no member until RegisterMembers runs again.
  void Empty() {
    mProfiles.clear();
    members.ClearMembers();
  }

  // A name gives the profile of that name (an Object value without object when absent); a
  // number n the n-th profile in name order (the first for n of 0 or less, Integer 0 past the
  // end); any other index Integer 0.
  void GetIndexedElement(ScriptCallContext* context, ScriptConstant* result, ScriptConstant* index) override;
  // Looks the member up in the member table.
  void GetSubobject(ScriptCallContext* context, ScriptConstant* result, ScriptConstant* key) override;

  ScriptAutomaticBodkable members;

private:
  // Writes the profile's file; the previous file stays the profile's file until the new one
  // is whole, and becomes "config.bak" then.
  bool WriteProfileFile(const std::string& name, cUserProfile& profile);

  int32_t NativeCreateProfile(ScriptCallContext* context, ScriptConstant* result,
                              const cRefPtr<ScriptExpressionList>& arguments, uint32_t userWord);
  int32_t NativeDeleteProfile(ScriptCallContext* context, ScriptConstant* result,
                              const cRefPtr<ScriptExpressionList>& arguments, uint32_t userWord);
  int32_t NativeSaveProfile(ScriptCallContext* context, ScriptConstant* result,
                            const cRefPtr<ScriptExpressionList>& arguments, uint32_t userWord);
  int32_t NativeCount(ScriptCallContext* context, ScriptConstant* result,
                      const cRefPtr<ScriptExpressionList>& arguments, uint32_t userWord);

  std::map<std::string, cRefPtr<cUserProfile>> mProfiles;
};

// Gives the game object its profile list, which it keeps for the life of the program: the
// loading of the rule tables then fills the list from the profile folders and registers its
// members, and the freeing of the tables empties it. Called once at start-up, before the tables
// are loaded. The name registry enters the list as the script global "Profiles".
void InstallProfileList(cGame& game);
// The game object's profile list; null before InstallProfileList.
Profiles* ProfileListOf(const cGame& game);

// Deletes the files of a profile folder one by one, then the folder. An entry that cannot be
// deleted (a sub-folder, a file in use) ends the deletion and leaves the folder.
void DeleteProfileFolder(const std::string& folder);
