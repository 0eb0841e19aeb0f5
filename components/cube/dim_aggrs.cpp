/*
 * Keeps one aggregator per field item and reports each change of it around the assignment.
 * Published, Assign and direct callers all go through set_aggr_id, so normalising and notices
 * happen in one place.
 */
#include "components/cube/dim_aggrs.h"

#include "components/base/cube_host.h"
#include "components/base/notify.h"

namespace Quorincube {

void TDimAggr::Published(vcl::TPropList& p) {
  p.Add<TDimAggr>("AggrID", &TDimAggr::AggrID, &TDimAggr::set_aggr_id).Stored(&TDimAggr::store_aggrID);
}

void TDimAggr::check_aggr(TFactAggrID& id) {
  if (id == fa_NONE) id = fa_SUM;
}

void TDimAggr::set_aggr_id(TFactAggrID id) {
  // Normalising precedes the comparison: with the check above, fa_NONE given to an item holding
  // fa_SUM is no change and sends no notice.
  check_aggr(id);
  if (id == aggr_id_) return;
  notify_before(nb_definition);
  aggr_id_ = id;
  changed_bits(nb_aggregation);
}

void TDimAggr::Assign(vcl::TPersistent* source) {
  TOLAPFieldItem::Assign(source);
  // A source that is not a TDimAggr leaves the aggregator as it was.
  if (auto* other = dynamic_cast<TDimAggr*>(source)) set_aggr_id(other->AggrID());
}

TDimAggrs::TDimAggrs(const TOLAPFields* other)
    : TOLAPFieldsBase<TDimAggr, vcl::TPersistent>(other ? other->GetOwner() : nullptr,
                                                  other ? other->handler() : TFieldsChangeHandler()) {}

void TDimAggrs::bind_to(const TOLAPFields* other) {
  rebind(other ? other->GetOwner() : nullptr, other ? other->handler() : TFieldsChangeHandler());
}

void TDimAggrs::_get_possible_fieldnames(vcl::TStrings* list) {
  if (auto* source = dynamic_cast<dim_names_source_t*>(GetOwner())) source->get_dim_names(list);
}

}  // namespace Quorincube
