// The in-game desktop as the paper GUI reaches it: its current selection panel, which the
// desktop's input pass updates when the panel asks for it. The in-game interface builds the
// desktop with its bars and panels; until it does, the pointer stays none.
#pragma once

#include <cstdint>

class cPaper;

// A selection panel of the in-game desktop (a building, one soldier, a group).
class cBookMan {
public:
  virtual ~cBookMan() = default;
  virtual const char* GetName() const = 0;
  // Rebuilds the panel from the current selection.
  virtual void Update() = 0;

  // Set when the selection changed; the panel's update clears it.
  uint8_t needsUpdate = 0;
};

class cDesktop {
public:
  // The current selection panel, or none.
  cBookMan* selectionPanel = nullptr;
  // The paper the selection panels are drawn on; hint boxes stand on its top edge.
  cPaper* selectionPanelPaper = nullptr;
};

// The in-game desktop; none while the in-game interface is not built.
extern cDesktop* gDesktop;
