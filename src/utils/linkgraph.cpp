// The link graph: node lists and the dependency-order walk.
#include "utils/linkgraph.h"

#include <algorithm>
#include <deque>

namespace {

void RemoveFirst(std::vector<cLinkNode*>& list, cLinkNode* node) {
  auto it = std::find(list.begin(), list.end(), node);
  if (it != list.end())
    list.erase(it);
}

} // namespace

cLinkNode::cLinkNode(int32_t outgoingCapacity, int32_t incomingCapacity) {
  mOutgoing.reserve(static_cast<size_t>(std::max<int32_t>(outgoingCapacity, 0)));
  mIncoming.reserve(static_cast<size_t>(std::max<int32_t>(incomingCapacity, 0)));
}

cLinkNode::~cLinkNode() { UnlinkAll(); }

cLinkNode* cLinkNode::LinkFrom(cLinkNode* source) {
  if (!source)
    return source;
  source->AddOutgoing(this);
  AddIncoming(source);
  return source;
}

int32_t cLinkNode::AddOutgoing(cLinkNode* node) {
  mOutgoing.push_back(node);
  return OutgoingCount() - 1;
}

int32_t cLinkNode::AddIncoming(cLinkNode* node) {
  mIncoming.push_back(node);
  return IncomingCount() - 1;
}

void cLinkNode::RemoveOutgoing(cLinkNode* node) { RemoveFirst(mOutgoing, node); }

void cLinkNode::RemoveIncoming(cLinkNode* node) { RemoveFirst(mIncoming, node); }

void cLinkNode::UnlinkAll() {
  // A link to itself makes a neighbour's list one of our own: the first loop then edits only
  // mIncoming and the second only mOutgoing, never the list being walked.
  for (cLinkNode* neighbour : mOutgoing)
    if (neighbour)
      neighbour->RemoveIncoming(this);
  for (cLinkNode* neighbour : mIncoming)
    if (neighbour)
      neighbour->RemoveOutgoing(this);
  mOutgoing.clear();
  mIncoming.clear();
}

int cLinkNode::Visit(void*) { return 0; }

int WalkLinkGraph(uint32_t stamp, cLinkNode* start, void* argument) {
  if (!start)
    return 0;
  // While the visits leave the graph alone, every link puts at most one entry into the queue:
  // it grows as far as the graph needs, and the walk ends once each reached link is followed.
  std::deque<cLinkNode*> queue{start};
  int result = 0;
  while (!queue.empty()) {
    cLinkNode* node = queue.front();
    queue.pop_front();
    if (!node)
      continue; // a null stored through AddOutgoing
    if (node->mWalkStamp != stamp) {
      node->mWalkStamp = stamp;
      node->mArrivals = 1;
    } else {
      // Wraps as a 32-bit counter would when a stamp is reused over and over.
      node->mArrivals = static_cast<int32_t>(static_cast<uint32_t>(node->mArrivals) + 1u);
    }
    if (node->IncomingCount() > 0 && node->mArrivals != node->IncomingCount())
      continue; // waits for its other predecessors
    queue.insert(queue.end(), node->mOutgoing.begin(), node->mOutgoing.end());
    result = node->Visit(argument);
  }
  return result;
}
