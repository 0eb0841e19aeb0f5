/*
 * Implements the counting behind weak references and the component overrides that switch between
 * own slots and the class library. A block is shared by its object's holder and the references,
 * and goes with the last count.
 */
#include "components/base/weak_ref.h"

namespace Quorincube {

// NOLINTNEXTLINE(bugprone-unhandled-self-assignment): the test of the blocks covers assignment to itself
TWeakRefBase& TWeakRefBase::operator=(const TWeakRefBase& other) {
  if (block_ != other.block_) {
    release();
    block_ = other.block_;
    acquire();
  }
  return *this;
}

void TWeakRefBase::release() {
  weak_block_t* block = block_;
  block_ = nullptr;
  if (block && --block->count <= 0) delete block;
}

weak_block_t* TWeakRefHolder::block() {
  if (!block_) {
    // The count starts at 0 and acquire() makes it 1 for the holder; two references then bring it
    // to 3. The holder's share keeps the block alive for reuse when no reference is left.
    block_ = new weak_block_t{self_, 0};
    acquire();
  }
  return block_;
}

void TWRefComponent::Notification(vcl::TComponent* component, vcl::TOperation operation) {
  if (ComponentState().Contains(vcl::csDestroying))
    vcl::TComponent::Notification(component, operation);
  else
    notification(component, operation);
}

void TWRefComponent::Loaded() {
  if (ComponentState().Contains(vcl::csDestroying))
    vcl::TComponent::Loaded();
  else
    loaded();
}

std::string TWRefComponent::GetNamePath() const {
  std::string path = vcl::TComponent::GetNamePath();
  if (!path.empty()) return path;
  std::string prefix;
  if (Owner() && !Owner()->Name().empty()) prefix = Owner()->Name() + "->";
  return prefix + ClassName();
}

}  // namespace Quorincube
