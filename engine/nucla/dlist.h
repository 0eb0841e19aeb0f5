// Intrusive circular doubly linked lists.
//
// A PDList is its own sentinel node: next is the first node, previous the last. A node that is in no list
// points to itself both ways; destroying a node that is still in a list unlinks it, so an object can die
// without telling its list. Removing nodes leaves each one pointing to itself and calls the list's callback
// on it (which may delete the node's owner). The list owns nothing.
//
// incdlist<T, &T::node> is a list of T objects through a PDList::Node member of T.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <new>

namespace nucla {

class PDList {
 public:
  class Node {
   public:
    Node() noexcept : next_(this), previous_(this) {}
    // A copy of an object is in no list.
    Node(const Node&) noexcept : Node() {}
    // NOLINTNEXTLINE(bugprone-unhandled-self-assignment): a copy is in no list: the target keeps its links
    Node& operator=(const Node&) noexcept { return *this; }
    ~Node() { unlink(); }

    // Leaves the list the node is in (nothing when it is in none).
    void unlink() noexcept {
      next_->previous_ = previous_;
      previous_->next_ = next_;
      next_ = previous_ = this;
    }
    bool linked() const noexcept { return next_ != this; }
    Node* next() const noexcept { return next_; }
    Node* previous() const noexcept { return previous_; }

   private:
    friend class PDList;
    // Puts this node (leaving its old list first) just before `where`.
    void link_before(Node* where) noexcept {
      unlink();
      next_ = where;
      previous_ = where->previous_;
      where->previous_->next_ = this;
      where->previous_ = this;
    }
    void self_link() noexcept { next_ = previous_ = this; }

    Node* next_;
    Node* previous_;
  };

  using callback_t = void (*)(Node*);

  explicit PDList(callback_t callback = nullptr) noexcept : callback_(callback) {}
  PDList(const PDList&) = delete;
  PDList& operator=(const PDList&) = delete;
  ~PDList() { clear(); }

  Node* first() const noexcept { return head_.next_; }
  Node* last() const noexcept { return head_.previous_; }
  // The sentinel: one past the last node.
  Node* end_node() noexcept { return &head_; }
  const Node* end_node() const noexcept { return &head_; }
  bool empty() const noexcept { return !head_.linked(); }
  std::size_t size() const noexcept {
    std::size_t n = 0;
    for (const Node* p = head_.next_; p != &head_; p = p->next_) ++n;
    return n;
  }

  // Each leaves the list it was in before.
  void push_front(Node* n) noexcept { n->link_before(head_.next_); }
  void push_back(Node* n) noexcept { n->link_before(&head_); }
  static void insert_before(Node* where, Node* n) noexcept { n->link_before(where); }

  // Removes the nodes from `first` up to, not including, `last`; each is left pointing to itself and then
  // handed to the callback (when given). Answers how many were removed.
  // REQUIRES: last is reachable from first in one list.
  static std::size_t erase(Node* first, Node* last, callback_t callback) noexcept {
    Node* before = first->previous_;
    std::size_t n = 0;
    while (first != last) {
      Node* following = first->next_;
      first->self_link();
      if (callback) callback(first);
      ++n;
      first = following;
    }
    before->next_ = last;
    last->previous_ = before;
    return n;
  }
  std::size_t erase(Node* first, Node* last) noexcept { return erase(first, last, callback_); }
  std::size_t clear() noexcept {
    std::size_t n = erase(head_.next_, &head_, callback_);
    head_.self_link();
    return n;
  }

  callback_t callback() const noexcept { return callback_; }
  void set_callback(callback_t callback) noexcept { callback_ = callback; }

 private:
  Node head_;
  callback_t callback_;
};

using incdlist_node = PDList::Node;

// A list of T objects linked through their member Member.
template <class T, PDList::Node T::*Member>
class incdlist : public PDList {
 public:
  using PDList::PDList;

  static Node* node_of(T* object) noexcept { return &(object->*Member); }
  // REQUIRES: n is the Member node of a T.
  static T* object_of(Node* n) noexcept {
    return reinterpret_cast<T*>(reinterpret_cast<unsigned char*>(n) - member_offset());
  }

  void push_front(T* object) noexcept { PDList::push_front(node_of(object)); }
  void push_back(T* object) noexcept { PDList::push_back(node_of(object)); }
  static void remove(T* object) noexcept { node_of(object)->unlink(); }
  T* front() const noexcept { return empty() ? nullptr : object_of(first()); }

  template <class Obj>
  class basic_iterator {
   public:
    using iterator_category = std::bidirectional_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using pointer = Obj*;
    using reference = Obj&;

    basic_iterator() noexcept = default;
    explicit basic_iterator(Node* n) noexcept : n_(n) {}
    reference operator*() const noexcept { return *object_of(n_); }
    pointer operator->() const noexcept { return object_of(n_); }
    // Read the successor before the current object may be unlinked or destroyed by the loop body.
    basic_iterator& operator++() noexcept {
      n_ = n_->next();
      return *this;
    }
    basic_iterator& operator--() noexcept {
      n_ = n_->previous();
      return *this;
    }
    basic_iterator operator++(int) noexcept {
      basic_iterator old = *this;
      n_ = n_->next();
      return old;
    }
    friend bool operator==(const basic_iterator& a, const basic_iterator& b) noexcept { return a.n_ == b.n_; }
    Node* node() const noexcept { return n_; }

   private:
    Node* n_ = nullptr;
  };
  using iterator = basic_iterator<T>;
  using const_iterator = basic_iterator<const T>;

  iterator begin() noexcept { return iterator(first()); }
  iterator end() noexcept { return iterator(end_node()); }
  const_iterator begin() const noexcept { return const_iterator(first()); }
  const_iterator end() const noexcept { return const_iterator(const_cast<Node*>(end_node())); }

 private:
  // The byte offset of Member inside T, taken once from storage that holds no T (nothing of T is read).
  static std::ptrdiff_t member_offset() noexcept {
    static const std::ptrdiff_t offset = [] {
      union holder {
        holder() {}
        ~holder() {}
        T object;
      };
      alignas(holder) static unsigned char storage[sizeof(holder)];
      holder* h = reinterpret_cast<holder*>(storage);
      return reinterpret_cast<unsigned char*>(&(h->object.*Member)) - reinterpret_cast<unsigned char*>(&h->object);
    }();
    return offset;
  }
};

}  // namespace nucla
