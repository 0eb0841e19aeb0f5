/*
 * Keeps each fact computed in one way: by an aggregator, by a modifier or by a formula. Setting
 * one of these to a real value clears the other two, while clearing one leaves the others alone,
 * which is what ends the mutual calls between the setters. Such changes run inside a batch of the
 * holding collection. The collection's methods add and delete facts within batches of their own,
 * choose the change bits for derived facts, and list the possible sources for SrcName.
 */
#include "components/cube/cube_facts.h"

#include <optional>

#include "vcl/classes/filer.h"
#include "vcl/classes/lists.h"
#include "vcl/db/dataset.h"
#include "components/base/notify.h"

namespace Quorincube {

namespace {

// A batch of the holding collection, when the fact is in one.
struct fact_batch {
  // Updating needs a collection to work on, so a fact that stands alone gets no guard and its
  // setters run unbatched.
  explicit fact_batch(TOLAPFields* f, int32_t delta = 0) {
    if (f) guard.emplace(f, delta);
  }
  std::optional<TOLAPFields::Updating> guard;
};

// A fact made in code pre-groups by SUM. A stored fact leaves PreGroupType out when it is the published default,
// fpg_NONE, so a fact read from a stored form or cube file starts there: what was left out reads back as it was.
bool read_from_store(vcl::TCollection* collection) {
  // Reading is recognised in two ways: the facts collection says so itself, or the component that
  // owns the collection is in csReading. A null collection gives false.
  if (const auto* facts = dynamic_cast<TCubeFacts*>(collection); facts && facts->reading_stored()) return true;
  const auto* owner = dynamic_cast<vcl::TComponent*>(collection ? collection->GetOwner() : nullptr);
  return owner && owner->ComponentState().Contains(vcl::csReading);
}

}  // namespace

TCubeFact::TCubeFact(vcl::TCollection* collection)
    : TDimAggr(collection), dim_aggrs_(new TDimAggrs(dynamic_cast<TOLAPFields*>(collection))) {
  if (read_from_store(collection)) pregroup_ = fpg_NONE;
}

TCubeFact::~TCubeFact() {
  // The fact owns its aggregations from construction to here. set_dim_aggrs copies into this same
  // object, so the caller keeps what it passed.
  dim_aggrs_->Free();
}

void TCubeFact::Published(vcl::TPropList& p) {
  p.Add<TCubeFact>("SrcName", &TCubeFact::SrcName, &TCubeFact::set_source);
  p.Add<TCubeFact>("Caption", &TCubeFact::Caption, &TCubeFact::set_caption);
  p.Add<TCubeFact>("DimAggrs", &TCubeFact::DimAggrs, &TCubeFact::set_dim_aggrs);
  p.Add<TCubeFact>("Format", &TCubeFact::Format, &TCubeFact::set_format);
  p.Add<TCubeFact>("Modifier", &TCubeFact::Modifier, &TCubeFact::set_modifier).Default(fam_NONE);
  p.Add<TCubeFact>("PreGroupType", &TCubeFact::PreGroupType, &TCubeFact::set_pregroup_type)
      .Default(fpg_NONE)
      .Stored(&TCubeFact::store_pregr);
  p.Add<TCubeFact>("Formula", &TCubeFact::Formula, &TCubeFact::set_formula);
  p.Add<TCubeFact>("Hierarchical", &TCubeFact::Hierarchical, &TCubeFact::set_hierarchical).Default(0);
}

void TCubeFact::SetCollection(vcl::TCollection* collection) {
  // A collection makes its items outside it and then lets them join: the first join tells whether the fact is read.
  if (!Collection() && read_from_store(collection)) pregroup_ = fpg_NONE;
  // Has to follow the test above, because Collection() is no longer null once the base class has
  // joined the fact to its collection.
  TDimAggr::SetCollection(collection);
  // The aggregations report through the facts collection's owner and handler.
  dim_aggrs_->bind_to(dynamic_cast<TOLAPFields*>(collection));
}

void TCubeFact::set_source(const std::string& text) {
  if (text == src_name_) return;
  src_name_ = text;
  changed_bits(nb_definition);
}

void TCubeFact::set_caption(const std::string& text) {
  if (text == caption_) return;
  caption_ = text;
  changed_bits(nb_display);
}

void TCubeFact::set_format(const std::string& text) {
  if (text == format_) return;
  format_ = text;
  changed_bits(nb_display);
}

void TCubeFact::set_dim_aggrs(TDimAggrs* aggrs) {
  dim_aggrs_->Assign(aggrs);
}

void TCubeFact::set_hierarchical(bool flag) {
  if (flag == hierarchical_) return;
  hierarchical_ = flag;
  changed_bits(nb_fact_definition);
}

void TCubeFact::set_aggr_id(TFactAggrID id) {
  fact_batch batch(fields());
  TDimAggr::set_aggr_id(id);
  // A real aggregator removes formula and modifier. With fa_NONE nothing more happens, so
  // set_modifier and set_formula can call this method without being undone by it.
  if (aggr_id_ != fa_NONE) {
    set_formula("");
    set_modifier(fam_NONE);
  }
}

void TCubeFact::set_modifier(TFactAggrModifier modifier) {
  if (modifier == modifier_) return;
  fact_batch batch(fields());
  modifier_ = modifier;
  if (modifier != fam_NONE) {
    set_formula("");
    set_aggr_id(fa_NONE);
  }
  vcl::TComponent* owner = fields() ? fields()->get_owner_comp() : nullptr;
  // Fills in the rank format only at design time and only when no format is set. It writes the
  // field directly, so the change goes out with the notice below instead of a display notice of
  // its own. Facts ranked in code get the format from TCubeFacts::Add.
  if (owner && owner->ComponentState().Contains(vcl::csDesigning) &&
      (modifier == fam_RANKUP || modifier == fam_RANKDOWN) && format_.empty())
    format_ = RANK_FORMAT;
  changed_bits(nb_fact_definition);
}

void TCubeFact::set_formula(const std::string& text) {
  if (text == formula_) return;
  formula_ = text;
  fact_batch batch(fields());
  // Giving a formula to a fact that has an aggregator stores the text, then sets fa_NONE, which
  // leaves the formula alone. An empty text skips this block, so clearing a formula does not bring
  // back an earlier aggregator or modifier.
  if (!text.empty()) {
    set_modifier(fam_NONE);
    set_aggr_id(fa_NONE);
  }
  changed_bits(nb_fact_definition);
}

void TCubeFact::SetIndex(int index) {
  TOLAPFields* collection = fields();
  if (!collection) {
    TDimAggr::SetIndex(index);
    return;
  }
  TOLAPFields::Updating batch(collection, 0);
  // Guards end in reverse order, so mute is released before the batch closes.
  TOLAPFields::UpdatingBase mute(collection);
  TDimAggr::SetIndex(index);
}

void TCubeFact::Assign(vcl::TPersistent* source) {
  TDimAggr::Assign(source);
  auto* other = dynamic_cast<TCubeFact*>(source);
  if (!other) return;
  set_source(other->SrcName());
  set_dim_aggrs(other->DimAggrs());
  // Empty values do not disturb the others, so this order works for each kind of source. For a
  // source with a formula, fam_NONE here changes nothing else and the formula set below then
  // clears the aggregator.
  set_modifier(other->Modifier());
  set_pregroup_type(other->PreGroupType());
  set_formula(other->Formula());
  set_hierarchical(other->Hierarchical());
}

void TCubeFact::DefineProperties(vcl::TFiler* filer) {
  TDimAggr::DefineProperties(filer);
  filer->DefineProperty(
      "OutFormat", [this](vcl::TReader* r) { set_format(r->ReadString()); }, nullptr, false);
}

// ---- TCubeFacts ----------------------------------------------------------------------------------------------

TCubeFact* TCubeFacts::Add(const std::string& name, const std::string& source, TFactAggrID aggregator) {
  Updating batch(this, 0);
  TCubeFact* fact = TCubeFactsBase::Add(name);
  fact->set_source(source);
  fact->set_aggr_id(aggregator);
  return fact;
}

TCubeFact* TCubeFacts::Add(const std::string& name, const std::string& source, TFactAggrModifier modifier) {
  Updating batch(this, 1);
  TCubeFact* fact = TCubeFactsBase::Add(name);
  fact->set_source(source);
  fact->set_aggr_id(fa_NONE);
  fact->set_modifier(modifier);
  if (modifier == fam_RANKUP || modifier == fam_RANKDOWN) fact->set_format(RANK_FORMAT);
  // Assigned while the batch is still open, so any bit left by set_source is replaced and the
  // batch ends with exactly these two. AddFormula and _delete do the same for derived facts.
  pending_bits = nb_batch | nb_fact_definition;
  return fact;
}

TCubeFact* TCubeFacts::AddFormula(const std::string& name, const std::string& formula) {
  Updating batch(this, 1);
  TCubeFact* fact = TCubeFactsBase::Add(name);
  fact->set_source("");
  fact->set_aggr_id(fa_NONE);
  fact->set_modifier(fam_NONE);
  fact->set_formula(formula);
  pending_bits = nb_batch | nb_fact_definition;
  return fact;
}

void TCubeFacts::_delete(TOLAPFieldItem* item) {
  auto* fact = dynamic_cast<TCubeFact*>(item);
  if (!fact) {
    TCubeFactsBase::_delete(item);
    return;
  }
  if (!fact->is_derived()) {
    TCubeFactsBase::_delete(item);
    return;
  }
  Updating batch(this, 1);
  // The item is gone after this call, so only the collection's own state may be touched below.
  fact->Free();
  pending_bits = nb_batch | nb_fact_definition;
}

void TCubeFacts::_get_possible_fieldnames(vcl::TStrings* list) {
  // No field names are offered through this list; candidates for SrcName come from
  // _get_possible_vals.
  list->Clear();
}

void TCubeFacts::_get_possible_vals(const std::string& prop, TOLAPFieldItem* item, vcl::TStrings* list) {
  if (prop != "SrcName") {
    TCubeFactsBase::_get_possible_vals(prop, item, list);
    return;
  }
  auto* fact = dynamic_cast<TCubeFact*>(item);
  // A fact with a modifier can build on another fact, so it is offered the named facts that have
  // none. Without a fact to judge by, both these names and the dataset's fields are listed.
  if (!fact || fact->Modifier() != fam_NONE) {
    for (int i = 0; i < Count(); ++i) {
      TCubeFact* candidate = Items(i);
      if (candidate->Modifier() == fam_NONE && !candidate->FieldName().empty()) list->Add(candidate->FieldName());
    }
  }
  if (fact && fact->is_derived()) return;
  cube_host_t* host = find_cube_host(GetOwner());
  vcl::TDataSet* dataset = host ? host->source_dataset() : nullptr;
  if (!dataset) return;
  // A dataset without field objects still has field definitions, so those supply the names, under
  // the same category test.
  if (dataset->FieldCount() > 0) {
    for (int i = 0; i < dataset->FieldCount(); ++i) {
      vcl::TField* field = dataset->Fields()->Fields(i);
      if (FieldCategory(field->DataType()) == 4) list->Add(field->FieldName());
    }
  } else {
    const vcl::TFieldDefs* defs = dataset->FieldDefs();
    for (int i = 0; i < defs->Count(); ++i)
      if (FieldCategory(defs->Items(i).DataType) == 4) list->Add(defs->Items(i).Name);
  }
}

void TCubeFacts::_remove_exist_vals(const std::string& prop, TOLAPFieldItem* item, vcl::TStrings* list) {
  // Several facts may draw on one source with different aggregators, so names in use are not
  // removed.
  if (prop == "SrcName") return;
  TCubeFactsBase::_remove_exist_vals(prop, item, list);
}

}  // namespace Quorincube
