// A small directed graph: nodes that keep their outgoing and incoming links, and a walk that
// visits the nodes reachable from a start node in dependency order.
#pragma once

#include <cstdint>
#include <vector>

// A node of the link graph. A link from A to B stands in A's outgoing list and in B's incoming
// list; the same pair may be linked more than once and each link counts. The lists keep the
// order in which links were added. A derived class puts its work into Visit.
class cLinkNode {
public:
  // The capacities are the sizes the lists are made ready for; the lists grow past them.
  cLinkNode(int32_t outgoingCapacity, int32_t incomingCapacity);
  // Unlinks the node from every neighbour, so no list keeps a pointer to it.
  virtual ~cLinkNode();
  cLinkNode(const cLinkNode&) = delete;
  cLinkNode& operator=(const cLinkNode&) = delete;

  // Adds the link source -> this node. Returns the source.
  cLinkNode* LinkFrom(cLinkNode* source);
  // Append to one list only; return the index at which the node was stored. The other end
  // does not know of such a half link: the caller completes it or removes it before either
  // node is destroyed.
  int32_t AddOutgoing(cLinkNode* node);
  int32_t AddIncoming(cLinkNode* node);
  // Remove the first occurrence of the node from one list, keeping the order of the rest; a
  // node that is not in the list changes nothing.
  void RemoveOutgoing(cLinkNode* node);
  void RemoveIncoming(cLinkNode* node);
  // Takes this node once out of the opposite list of every neighbour, then empties both lists.
  void UnlinkAll();

  // The work done when a walk visits the node; the walk hands every node the same argument
  // and returns the result of the last visit. The base does nothing and returns 0.
  virtual int Visit(void* argument);

  int32_t OutgoingCount() const { return static_cast<int32_t>(mOutgoing.size()); }
  int32_t IncomingCount() const { return static_cast<int32_t>(mIncoming.size()); }
  const std::vector<cLinkNode*>& Outgoing() const { return mOutgoing; }
  const std::vector<cLinkNode*>& Incoming() const { return mIncoming; }
  uint32_t WalkStamp() const { return mWalkStamp; }
  int32_t Arrivals() const { return mArrivals; }

private:
  friend int WalkLinkGraph(uint32_t stamp, cLinkNode* start, void* argument);

  std::vector<cLinkNode*> mOutgoing;
  std::vector<cLinkNode*> mIncoming;
  uint32_t mWalkStamp = 0; // the stamp of the last walk that reached the node
  int32_t mArrivals = 0;   // how often that walk has reached it
};

// Visits the nodes reachable from start: a node without incoming links each time the walk
// takes it, a node with k incoming links when the walk reaches it for the k-th time, that is
// after all its predecessors the walk reached. A node with an unreachable predecessor is never
// visited, nor is anything behind it. Each walk needs a stamp no earlier walk used (0 included,
// since new nodes carry 0). Returns the result of the last Visit, or 0 when nothing was
// visited.
int WalkLinkGraph(uint32_t stamp, cLinkNode* start, void* argument);
