// Counting rules of cRefCounted and cRefPtr.
#include "utils/refcounted.h"

#include <gtest/gtest.h>

namespace {

int gDestroyed = 0;

class Node : public cRefCounted {
public:
  ~Node() override { ++gDestroyed; }
  cRefPtr<Node> child;
};

TEST(RefCounted, StartsWithOneReferenceAndDiesOnTheLastRelease) {
  gDestroyed = 0;
  auto* root = new Node;
  EXPECT_EQ(root->RefCount(), 1u);
  root->child = new Node;
  root->child->Release(); // the creator drops its own reference
  EXPECT_EQ(root->child->RefCount(), 1u);
  root->Release();
  EXPECT_EQ(gDestroyed, 2) << "members fall in the same release";
}

TEST(RefPtr, AssigningTheHeldObjectChangesNothing) {
  gDestroyed = 0;
  cRefPtr<Node> p = new Node;
  p->Release();
  ASSERT_EQ(p->RefCount(), 1u);
  Node* raw = p.Get();
  p = raw;
  EXPECT_EQ(gDestroyed, 0);
  EXPECT_EQ(p->RefCount(), 1u);
  cRefPtr<Node>& self = p;
  p = self;
  EXPECT_EQ(p->RefCount(), 1u);
}

TEST(RefPtr, NullAssignmentReleasesAndCopiesBalance) {
  gDestroyed = 0;
  cRefPtr<Node> p = new Node;
  p->Release();
  {
    cRefPtr<Node> copy = p;
    EXPECT_EQ(p->RefCount(), 2u);
  }
  EXPECT_EQ(p->RefCount(), 1u);
  p = nullptr;
  EXPECT_EQ(p.Get(), nullptr);
  EXPECT_EQ(gDestroyed, 1);
  cRefPtr<Node> empty;
  empty = nullptr;
  EXPECT_EQ(gDestroyed, 1);
}

TEST(RefPtr, AssignmentAddsBeforeItReleases) {
  // A node holding the last reference to its parent can be re-pointed at a sibling of the
  // parent without the sibling dying first.
  gDestroyed = 0;
  cRefPtr<Node> a = new Node;
  a->Release();
  cRefPtr<Node> holder = new Node;
  holder->Release();
  holder->child = a;
  a = nullptr;
  holder->child = holder->child.Get();
  EXPECT_EQ(gDestroyed, 0);
  EXPECT_EQ(holder->child->RefCount(), 1u);
}

} // namespace
