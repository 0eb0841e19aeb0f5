/*
 * Exercises a field collection, chiefly the notices it sends its handler: "before" notices go out
 * as a change starts, "after" notices are merged until the outermost batch closes. The fixture's
 * handler appends every notice to a list, and take() empties that list between steps, so a test
 * sees only what its latest step caused. The remaining tests cover names and lookup, owners and
 * parent items, value lists, the recreate question, and how batch counts recover when something
 * throws.
 */
#include "components/base/fields.h"

#include <gtest/gtest.h>

#include <vector>

#include "vcl/classes/application.h"
#include "vcl/classes/dialogs.h"

using namespace Quorincube;

namespace {

class TTestField : public TOLAPDisplayField {
  VCL_CLASS(TTestField, TOLAPDisplayField)
  explicit TTestField(vcl::TCollection* c) : TOLAPDisplayField(c) {}
  // Publishing Format makes it visible to Assign, which copies it only from a source that
  // publishes it.
  static void Published(vcl::TPropList& p) {
    p.Add<TTestField>("Format", &TTestField::Format, &TTestField::set_format);
  }
};

class TPlainField : public TOLAPDisplayField {  // no published Format
  VCL_CLASS(TPlainField, TOLAPDisplayField)
  explicit TPlainField(vcl::TCollection* c) : TOLAPDisplayField(c) {}
};

class THost : public vcl::TComponent {
  VCL_CLASS(THost, vcl::TComponent)
  explicit THost(vcl::TComponent* owner) : vcl::TComponent(owner) {}
};

using TTestFields = TOLAPFieldsBase<TTestField, THost>;

// One handler call. Equality lets whole sequences be compared, so order and number of notices
// count as well as their bits.
struct Notice {
  uint32_t bits;
  bool before;
  bool operator==(const Notice& o) const { return bits == o.bits && before == o.before; }
};
std::ostream& operator<<(std::ostream& os, const Notice& n) {
  return os << "(" << std::hex << n.bits << (n.before ? ",before)" : ",after)");
}
using Notices = std::vector<Notice>;

// Member order matters: destruction runs in reverse, so the collection goes first, while the
// vectors its handler writes to and the form owning the host still exist.
struct FieldsFixture : ::testing::Test {
  vcl::TOwned<vcl::TComponent> form{new vcl::TComponent(nullptr)};
  THost* host = new THost(form.get());
  Notices seen;
  std::vector<vcl::TObject*> senders;
  TTestFields fields{host, [this](vcl::TObject* s, uint32_t bits, bool before) {
                       seen.push_back({bits, before});
                       senders.push_back(s);
                     }};
  // Clears the notices but leaves senders alone, which lets the table test look at the last sender
  // after its final take().
  Notices take() {
    Notices out = seen;
    seen.clear();
    return out;
  }
};

}  // namespace

TEST_F(FieldsFixture, NoticeProtocolTable) {
  struct Case {
    const char* what;
    std::function<void()> run;
    Notices expected;
  };
  // The cases run in order on one collection, each starting from what the previous one left, so
  // moving or removing one changes later results. 0x3fff already contains 0x2000, 0x10 and 6, so
  // OR-ing those into it changes nothing. Clearing sends its before notice even when there is
  // nothing to clear; the after notice needs a real change.
  const std::vector<Case> cases = {
      // The add's own notice, then the naming's: both before the change.
      {"add", [&] { fields.Add("A"); }, {{6, true}, {6, true}, {0x3fff, false}}},
      {"rename", [&] { fields.Items(0)->set_name("B"); }, {{6, true}, {6, false}}},
      {"rename to the same name", [&] { fields.Items(0)->set_name("B"); }, {}},
      {"rename inside a batch",
       [&] {
         // The before notice leaves at once, ahead of the 0xdead marker. The after notice waits
         // for the batch end and gains 0x2000: 0x2000 | 6 = 0x2006, where the same rename outside
         // a batch gave plain 6.
         fields.BeginUpdate();
         fields.Items(0)->set_name("C");
         seen.push_back({0xdead, false});  // marks the moment of the batch end
         fields.EndUpdate();
       },
       {{6, true}, {0xdead, false}, {0x2006, false}}},
      {"empty batch",
       [&] {
         fields.BeginUpdate();
         fields.EndUpdate();
       },
       {}},
      {"nested batches, one change",
       [&] {
         fields.BeginUpdate();
         fields.BeginUpdate();
         // A caption change has no before notice. Its 0x10 survives the inner EndUpdate and is
         // sent by the outer one as 0x2000 | 0x10 = 0x2010.
         fields.Items(0)->set_caption("cap");
         fields.EndUpdate();
         seen.push_back({0xdead, false});
         fields.EndUpdate();
       },
       {{0xdead, false}, {0x2010, false}}},
      {"end without begin", [&] { fields.EndUpdate(); }, {}},
      {"caption", [&] { fields.Items(0)->set_caption("new"); }, {{0x10, false}}},
      {"same caption", [&] { fields.Items(0)->set_caption("new"); }, {}},
      {"format", [&] { fields.Items(0)->set_format("%s!"); }, {{0x10, false}}},
      {"insert", [&] { fields.Insert(0); }, {{6, true}, {0x3fff | 0x2000, false}}},
      {"delete", [&] { fields._delete(fields.Items(0)); }, {{6, true}, {0x3fff, false}}},
      {"delete nil", [&] { fields._delete(nullptr); }, {}},
      {"clear", [&] { fields.Clear(); }, {{0x3fff, true}, {0x3fff | 0x2000, false}}},
      {"clear of an empty collection", [&] { fields.Clear(); }, {{0x3fff, true}}},
      {"loading guard",
       [&] {
         // While the guard lives, neither before nor after notices get out. Its end sends a single
         // 0x3fff, and the next case shows that this happens even when nothing changed.
         TOLAPFields::Loading l(&fields);
         fields.Add("X");
         fields.Items(0)->set_name("Y");
         fields.Clear();
       },
       {{0x3fff, false}}},
      {"loading guard with no change", [&] { TOLAPFields::Loading l(&fields); }, {{0x3fff, false}}},
      {"muted before notices",
       [&] {
         // Passing 1 silences the two before notices an Add with a name normally sends; the merged
         // after notice still arrives when the guard ends.
         TOLAPFields::Updating u(&fields, 1);
         fields.Add("M");
       },
       {{0x3fff | 0x2000 | 6, false}}},
      {"class-library hook muted",
       [&] {
         // The previous case left "M", so this makes two items and the move from index 1 to 0 is
         // real. The notices of the Add are dropped so that only the move is measured.
         fields.Add("N");
         seen.clear();
         TOLAPFields::UpdatingBase u(&fields);
         fields.Items(1)->SetIndex(0);
       },
       {}},
      {"class-library hook", [&] { fields.Items(1)->SetIndex(0); }, {{0x3fff, false}}},
  };
  for (const Case& c : cases) {
    c.run();
    EXPECT_EQ(take(), c.expected) << c.what;
    // Holds after the unmatched EndUpdate too: the count stays at zero and does not go negative,
    // which would upset the next batch.
    EXPECT_EQ(fields.batch_count(), 0) << c.what;
  }
  EXPECT_EQ(senders.back(), &fields);
}

TEST_F(FieldsFixture, AssignSendsBeforeThenOneBatch) {
  // With no owner and no handler, the source can be filled without adding to the recorded notices.
  TTestFields source(nullptr, nullptr);
  auto* a = source.Add("A");
  a->set_caption("Cap A");
  a->set_format("[%s]");
  source.Add("B");
  fields.Add("old");
  take();
  fields.Assign(&source);
  ASSERT_EQ(fields.Count(), 2);
  EXPECT_EQ(fields.Items(0)->FieldName(), "A");
  EXPECT_EQ(fields.Items(0)->Caption(), "Cap A");
  EXPECT_EQ(fields.Items(0)->Format(), "[%s]");
  // Before 0x3fff, one before-rename per named item, then everything once.
  EXPECT_EQ(take(), (Notices{{0x3fff, true}, {6, true}, {6, true}, {0x3fff | 0x2000 | 0x10 | 6, false}}));
  // A component is not a collection that can be copied from, so the assignment is refused with an
  // exception.
  EXPECT_THROW(fields.Assign(host), vcl::EConvertError);
}

TEST_F(FieldsFixture, DisplayFieldAssignCopiesFormatOnlyWhenTheSourcePublishesIt) {
  vcl::TOwnedCollection plain(nullptr, TPlainField::StaticClass());
  auto* p = static_cast<TPlainField*>(plain.Add());
  p->set_name("P");
  p->set_caption("pc");
  // Set on the object but absent from its published properties, so the target's format must stay
  // empty after Assign.
  p->set_format("hidden");
  auto* t = fields.Add("T");
  t->Assign(p);
  EXPECT_EQ(t->FieldName(), "P");
  EXPECT_EQ(t->Caption(), "pc");
  EXPECT_EQ(t->Format(), "");
  EXPECT_THROW(t->Assign(host), vcl::EConvertError);
}

TEST_F(FieldsFixture, DuplicateNamesAndFind) {
  fields.Add("A");
  fields.Add("");
  fields.Add("");  // several empty names are fine
  take();
  try {
    // Add creates the item first and names it second. The name is refused, but the item remains.
    fields.Add("A");
    FAIL();
  } catch (const EOLAPResError& e) {
    EXPECT_EQ(e.code(), 0x1000000b);
    EXPECT_EQ(e.Message(), "Field 'A' already exists.");
  }
  // The new item stayed with an empty name, and the batch end still reached the handler.
  ASSERT_EQ(fields.Count(), 4);
  EXPECT_EQ(fields.Items(3)->FieldName(), "");
  // Only the creation sent a before notice: a duplicate name is rejected before the naming would
  // announce itself.
  EXPECT_EQ(take(), (Notices{{6, true}, {0x3fff | 0x2000, false}}));
  EXPECT_THROW(fields.Items(1)->set_name("A"), EOLAPResError);
  EXPECT_EQ(fields.Items(1)->FieldName(), "");

  // An empty name never matches, although two items have one.
  EXPECT_EQ(fields.Find("", false), nullptr);
  EXPECT_EQ(fields.Find("a", false), nullptr);  // case-sensitive
  EXPECT_EQ(fields.Find("A", false), fields.Items(0));
  EXPECT_THROW(fields.Find("Z", true), EOLAPResError);
  try {
    fields.Find("Z", true);
  } catch (const EOLAPResError& e) {
    EXPECT_EQ(e.Message(), "Field 'Z' not found.");
  }
  EXPECT_EQ(fields.IndexOf(fields.Items(2)), 2);
  EXPECT_EQ(fields.IndexOf(nullptr), -1);
}

TEST_F(FieldsFixture, SilentWhileTheOwningFormLoads) {
  form->Loading();
  fields.Add("A");
  fields.Items(0)->set_name("B");
  fields.Clear();
  EXPECT_TRUE(take().empty());
  form->Loaded();
  fields.Add("C");
  // Changes made during loading are dropped, not queued. The three notices belong to "C" alone:
  // two before and one after.
  EXPECT_EQ(take().size(), 3u);
}

TEST_F(FieldsFixture, OwnersParentsAndSafeAccess) {
  EXPECT_EQ(fields.get_owner_comp(), host);
  EXPECT_EQ(fields.GetSafeOwner(), host);
  // A collection can own another; the owner lookup passes through it to the component at the top.
  TTestFields nested(&fields, nullptr);
  EXPECT_EQ(nested.get_owner_comp(), host);
  TTestFields orphan(nullptr, nullptr);
  EXPECT_EQ(orphan.get_owner_comp(), nullptr);
  try {
    orphan.GetSafeOwner();
    FAIL();
  } catch (const vcl::EInvalidOperation& e) {
    EXPECT_EQ(e.Message(), "Field collection has no owner or the owner has invalid type");
  }

  auto* a = fields.Add("A");
  fields.Add("B");
  auto* child = nested.Add("A");
  auto* lonely = nested.Add("Q");
  // Links items to parents by equal name: "A" finds its counterpart, while "Q" has none and stays
  // null.
  nested.assign_parent(&fields);
  EXPECT_EQ(child->parent_item, a);
  EXPECT_EQ(lonely->parent_item, nullptr);
  EXPECT_EQ(child->GetSafeParentItem<TTestField>(), a);
  EXPECT_EQ(child->GetSafeOwner<TTestFields>(), &nested);
  // The safe accessor throws both for a parent of the wrong type and for a missing one, so callers
  // never receive null.
  EXPECT_THROW(child->GetSafeParentItem<TPlainField>(), vcl::EInvalidOperation);
  EXPECT_THROW(lonely->GetSafeParentItem<TTestField>(), vcl::EInvalidOperation);
  // The link depends on the name, and "A2" has no counterpart among the parent fields.
  child->set_name("A2");
  EXPECT_EQ(child->parent_item, nullptr);
  nested.assign_parent(nullptr);
  TTestField bare(nullptr);
  EXPECT_THROW(bare.GetSafeOwner<TTestFields>(), vcl::EInvalidOperation);
  EXPECT_EQ(a->engine_pos, -1);
  EXPECT_EQ(a->GetDisplayName(), "A");
  // An unnamed field falls back to its class name.
  EXPECT_EQ(bare.GetDisplayName(), "TTestField");
}

TEST_F(FieldsFixture, DesignListsAndPossibleValues) {
  fields.Add("A");
  fields.Add("");
  fields.Add("C");
  vcl::TStringList list;
  fields._get_field_list(&list, false);
  EXPECT_EQ(list.Text(), "A\n\nC\n");
  list.Clear();
  // The flag leaves out unnamed fields; with false they appear as blank lines.
  fields._get_field_list(&list, true);
  EXPECT_EQ(list.Text(), "A\nC\n");
  list.Add("X");
  fields._remove_exist_vals("FieldName", nullptr, &list);
  EXPECT_EQ(list.Text(), "X\n");
  // Neither this call nor the next one alters the list, so the single check after them covers
  // both.
  fields._remove_exist_vals("Caption", nullptr, &list);
  fields._get_possible_vals("FieldName", nullptr, &list);
  EXPECT_EQ(list.Text(), "X\n");
  try {
    fields._get_possible_vals("Caption", nullptr, &list);
    FAIL();
  } catch (const OLAPException& e) {
    EXPECT_EQ(e.Message(), "Can't return possible values for 'Caption'. Method is not implemented.");
  }
}

TEST_F(FieldsFixture, ConfirmRecreateFields) {
  std::vector<vcl::TMessageBoxRequest> asked;
  vcl::TModalResult answer = vcl::mrNo;
  // The answer is captured by reference, so changing the variable later changes what the same
  // handler returns.
  auto saved = vcl::SetMessageBoxHandler([&](const vcl::TMessageBoxRequest& r) {
    asked.push_back(r);
    return answer;
  });
  EXPECT_FALSE(confirm_recreate_fields(&fields, 1, 311));  // empty
  fields.Add("A");
  // An empty collection and the flags 2 | 1 both give false without showing a question, as the
  // empty request list confirms.
  EXPECT_FALSE(confirm_recreate_fields(&fields, 2 | 1, 311));
  EXPECT_TRUE(asked.empty());
  // No and Cancel count alike: the fields stay.
  for (vcl::TModalResult a : {vcl::mrNo, vcl::mrCancel}) {
    answer = a;
    EXPECT_FALSE(confirm_recreate_fields(&fields, 1, 311));
    EXPECT_EQ(fields.Count(), 1);
  }
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0].Text, "Recreate fields in olapcube?");
  EXPECT_EQ(asked[0].Type, vcl::mtConfirmation);
  EXPECT_EQ(asked[0].Buttons.size(), 3u);
  answer = vcl::mrYes;
  EXPECT_TRUE(confirm_recreate_fields(&fields, 1, 311));
  EXPECT_EQ(fields.Count(), 0);
  fields.Add("B");
  // With flags 0 the fields are cleared as well, and the result is true.
  EXPECT_TRUE(confirm_recreate_fields(&fields, 0, 311));
  EXPECT_EQ(fields.Count(), 0);
  vcl::SetMessageBoxHandler(saved);
}

TEST_F(FieldsFixture, HandlerExceptionsPropagateAndCountsRecover) {
  TTestFields raising(host, [](vcl::TObject*, uint32_t, bool before) {
    // Throws on after notices only, so the Add has finished its work by then and the item stays in
    // the collection.
    if (!before) throw std::runtime_error("handler");
  });
  EXPECT_THROW(raising.Add("A"), std::runtime_error);
  // A count left above zero here would hold back every later after notice.
  EXPECT_EQ(raising.batch_count(), 0);
  EXPECT_EQ(raising.Count(), 1);
  // A duplicate name while the handler also raises: the name error wins, nothing terminates.
  EXPECT_THROW(raising.Add("A"), EOLAPResError);
  EXPECT_EQ(raising.batch_count(), 0);
}

TEST_F(FieldsFixture, SetItemAssignsInOneBatch) {
  fields.Add("A");
  TTestFields source(nullptr, nullptr);
  auto* s = source.Add("B");
  s->set_caption("cap");
  take();
  fields.set_item(0, s);
  EXPECT_EQ(fields.Items(0)->FieldName(), "B");
  EXPECT_EQ(fields.Items(0)->Caption(), "cap");
  // The rename announces itself first, then name and caption arrive merged: 0x2000 | 0x10 | 6 =
  // 0x2016.
  EXPECT_EQ(take(), (Notices{{6, true}, {0x2000 | 0x10 | 6, false}}));
  EXPECT_THROW(fields.set_item(3, s), vcl::EListError);
  // The out-of-range index must not leave a batch open behind its exception.
  EXPECT_EQ(fields.batch_count(), 0);
}
