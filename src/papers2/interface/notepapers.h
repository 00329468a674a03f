// The papers of the mission notes: the objectives paper, the paper of an info or a tip, and the
// row of note icons above the bottom bar that opens them.
#pragma once

class cComButton;
class cNote;
class cPaper;

// The objectives paper or the note paper now shown, or none: at most one of them is open.
extern cPaper* gObjectivesPaper;

namespace Objectives {
// Opens the objectives paper over the disabled desktop, closing a paper of the two still open.
void View();
// A note icon's action: runs an info's function of the map's script, then shows the note's
// paper, or, for a note without text, removes the note and its icon.
void ShowNote(cNote* note);
void OnViewClosed(cComButton* button);
void OnNoteClosed(cComButton* button);
void OnNoteIconClicked(cComButton* button);
} // namespace Objectives

bool IsObjectivesPaperOpen();

// The notes' services of the interface: an icon paper's close, and the close of a note paper
// whose info list was freed (with a reset also of the objectives paper, which is forgotten).
void InstallNotePapers();
