#pragma once
// Per-dimension aggregations of a cube fact: {dimension name, aggregator} items. TDimAggr is also the base of the
// cube's fact item, whose AggrID is the fact's own aggregation.
#include "components/base/enums.h"
#include "components/base/fields.h"

namespace Quorincube {

class TDimAggr : public TOLAPFieldItem {
  VCL_CLASS(TDimAggr, TOLAPFieldItem)
  explicit TDimAggr(vcl::TCollection* collection) : TOLAPFieldItem(collection) {}

  TFactAggrID AggrID() const { return aggr_id_; }
  // fa_NONE becomes fa_SUM here; the fact item accepts every value.
  virtual void check_aggr(TFactAggrID& id);
  // Compares first; a change sends the before notice nb_definition (unless muted) and the after bits
  // nb_aggregation.
  virtual void set_aggr_id(TFactAggrID id);
  virtual bool store_aggrID() { return aggr_id_ != fa_SUM; }

  void Assign(vcl::TPersistent* source) override;
  static void Published(vcl::TPropList& p);

 protected:
  TFactAggrID aggr_id_ = fa_SUM;
};

class TDimAggrs : public TOLAPFieldsBase<TDimAggr, vcl::TPersistent> {
  VCL_CLASS(TDimAggrs, TOLAPFields)
  TDimAggrs(vcl::TPersistent* owner, TFieldsChangeHandler handler)
      : TOLAPFieldsBase<TDimAggr, vcl::TPersistent>(owner, std::move(handler)) {}
  // Takes over the owner and the change handler of another field collection.
  explicit TDimAggrs(const TOLAPFields* other);

  // Joins another collection's owner and handler (a fact learns its collection after construction).
  void bind_to(const TOLAPFields* other);
  void _get_possible_fieldnames(vcl::TStrings* list) override;
};

}  // namespace Quorincube
