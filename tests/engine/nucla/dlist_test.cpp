/*
 * Checks the doubly linked list PDList and incdlist, which finds the object around a node through
 * a member pointer. The nodes live inside the objects and the lists just link them, so the cases
 * look at what happens when either side goes away first. Erasing takes a range of nodes and may
 * hand each removed one to a callback that frees its owner.
 */
#include "nucla/dlist.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using nucla::incdlist;
using nucla::PDList;

// Polymorphic, with data before the node, and in two lists at once: like the members of a type cluster.
struct Member {
  explicit Member(std::string n) : name(std::move(n)) {}
  virtual ~Member() = default;
  std::string name;
  PDList::Node cluster_node;
  int weight = 0;
  PDList::Node client_node;
};
using ClusterList = incdlist<Member, &Member::cluster_node>;
using ClientList = incdlist<Member, &Member::client_node>;

template <class List>
std::vector<std::string> names(List& l) {
  std::vector<std::string> out;
  for (Member& m : l) out.push_back(m.name);
  return out;
}

TEST(IncDList, LinksObjectsThroughTheirOwnNodes) {
  Member a("a"), b("b"), c("c");
  ClusterList cluster;
  ClientList clients;
  for (Member* m : {&a, &b, &c}) {
    cluster.push_front(m);  // newest first
    clients.push_back(m);
  }
  EXPECT_EQ(names(cluster), (std::vector<std::string>{"c", "b", "a"}));
  EXPECT_EQ(names(clients), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(cluster.front(), &c);
  // No list is named: the node is taken out through its own links. client_node is a separate link,
  // so the client list still holds b.
  ClusterList::remove(&b);
  EXPECT_FALSE(b.cluster_node.linked());
  EXPECT_EQ(names(cluster), (std::vector<std::string>{"c", "a"}));
  EXPECT_EQ(names(clients), (std::vector<std::string>{"a", "b", "c"}));
  cluster.push_front(&a);  // moving within the list leaves its old place
  EXPECT_EQ(names(cluster), (std::vector<std::string>{"a", "c"}));
  EXPECT_EQ(cluster.size(), 2u);
}

TEST(IncDList, DestroyedNodeLeavesItsList) {
  ClusterList cluster;
  Member keep("keep");
  cluster.push_back(&keep);
  {
    Member gone("gone");
    cluster.push_back(&gone);
    EXPECT_EQ(cluster.size(), 2u);
  }
  EXPECT_EQ(names(cluster), (std::vector<std::string>{"keep"}));
  // The chain is a ring closed by the list's end node, so a sole element has that node on both
  // sides.
  EXPECT_EQ(keep.cluster_node.next(), cluster.end_node());
  EXPECT_EQ(keep.cluster_node.previous(), cluster.end_node());
}

TEST(PDList, EraseOfEmptyRangeRemovesNothing) {
  PDList list;
  PDList::Node a;
  list.push_back(&a);
  // The range excludes its second end, so two equal ends name nothing, even when that node is in a
  // list.
  EXPECT_EQ(PDList::erase(&a, &a, nullptr), 0u);
  EXPECT_EQ(list.erase(list.end_node(), list.end_node()), 0u);
  EXPECT_EQ(list.first(), &a);
  EXPECT_EQ(list.size(), 1u);
}

// The callback receives just a node, so it reaches the test's log through this pointer, which must
// be set before the first erase.
std::vector<Member*>* deleted_log = nullptr;
void delete_member(PDList::Node* n) {
  Member* m = ClusterList::object_of(n);
  EXPECT_FALSE(n->linked());  // already out of the list when the callback runs
  deleted_log->push_back(m);
  delete m;
}

TEST(PDList, EraseCallsTheCallbackWhichMayDeleteTheOwner) {
  std::vector<Member*> log;
  deleted_log = &log;
  ClusterList list(delete_member);
  std::vector<Member*> made;
  for (const char* n : {"p", "q", "r", "s"}) {
    made.push_back(new Member(n));
    list.push_back(made.back());
  }
  // Remove q and r only; p and s are joined.
  EXPECT_EQ(list.erase(&made[1]->cluster_node, &made[3]->cluster_node), 2u);
  // q and r are already deleted here; their addresses are compared but not followed.
  EXPECT_EQ((std::vector<Member*>{made[1], made[2]}), log);
  EXPECT_EQ(names(list), (std::vector<std::string>{"p", "s"}));
  EXPECT_EQ(made[0]->cluster_node.next(), &made[3]->cluster_node);
  EXPECT_EQ(list.clear(), 2u);
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(log.size(), 4u);
}

TEST(PDList, DestroyingTheListLeavesEveryNodeAlone) {
  PDList::Node a, b;
  {
    PDList list;
    list.push_back(&a);
    list.push_back(&b);
  }
  for (PDList::Node* n : {&a, &b}) {
    // An unlinked node points to itself both ways. A link left to the dead list would be followed
    // when the node itself is destroyed.
    EXPECT_EQ(n->next(), n);
    EXPECT_EQ(n->previous(), n);
  }
}

}  // namespace
