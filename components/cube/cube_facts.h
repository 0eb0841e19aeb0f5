#pragma once
// The cube's facts. A fact is plain (aggregates a source field, AggrID not fa_NONE, with per-dimension
// exceptions in DimAggrs), a modifier fact (a statistic of another fact) or a formula fact; the setters keep the
// three kinds exclusive.
#include <string>

#include "components/base/cube_host.h"
#include "components/cube/dim_aggrs.h"
#include "components/base/enums.h"

namespace Quorincube {

// The display format a rank fact gets.
inline constexpr const char* RANK_FORMAT = "###,###,###,###,###,##0";

class TCubeFact : public TDimAggr {
  VCL_CLASS(TCubeFact, TDimAggr)
  explicit TCubeFact(vcl::TCollection* collection);
  ~TCubeFact() override;

  const std::string& SrcName() const { return src_name_; }
  const std::string& Caption() const { return caption_; }
  TDimAggrs* DimAggrs() const { return dim_aggrs_; }
  const std::string& Format() const { return format_; }
  TFactAggrModifier Modifier() const { return modifier_; }
  TFactPreGroupID PreGroupType() const { return pregroup_; }
  const std::string& Formula() const { return formula_; }
  bool Hierarchical() const { return hierarchical_; }

  bool is_plain() const { return aggr_id_ != fa_NONE && modifier_ == fam_NONE && formula_.empty(); }
  bool is_derived() const { return modifier_ != fam_NONE || !formula_.empty(); }

  void set_source(const std::string& text);
  void set_caption(const std::string& text);
  void set_format(const std::string& text);
  void set_dim_aggrs(TDimAggrs* aggrs);
  void set_pregroup_type(TFactPreGroupID value) { pregroup_ = value; }
  void set_hierarchical(bool flag);
  void set_modifier(TFactAggrModifier modifier);
  void set_formula(const std::string& text);
  void check_aggr(TFactAggrID& id) override { (void)id; }
  void set_aggr_id(TFactAggrID id) override;
  // PreGroupType is stored while the fact is plain; its declared default fpg_NONE is left out, so a fact made with
  // fpg_SUM writes it.
  bool store_pregr() const { return modifier_ == fam_NONE && formula_.empty(); }

  void SetCollection(vcl::TCollection* collection) override;
  // Moves the fact without any notice.
  void SetIndex(int index) override;
  void Assign(vcl::TPersistent* source) override;
  void DefineProperties(vcl::TFiler* filer) override;

  static void Published(vcl::TPropList& p);

 private:
  std::string src_name_;
  std::string caption_;
  TDimAggrs* dim_aggrs_;
  std::string format_;
  TFactAggrModifier modifier_ = fam_NONE;
  TFactPreGroupID pregroup_ = fpg_SUM;
  std::string formula_;
  bool hierarchical_ = false;
};

using TCubeFactsBase = TOLAPFieldsBase<TCubeFact, TQuorinCube>;

class TCubeFacts : public TCubeFactsBase {
  VCL_CLASS(TCubeFacts, TOLAPFields)
  TCubeFacts(vcl::TPersistent* cube, TFieldsChangeHandler handler) : TCubeFactsBase(cube, std::move(handler)) {}

  // True while the facts are read from a stored form or cube file: a fact made then starts at the stored default
  // of PreGroupType (see TCubeFact's constructor).
  bool reading_stored() const { return reading_stored_; }
  void set_reading_stored(bool value) { reading_stored_ = value; }

  using TCubeFactsBase::Add;
  TCubeFact* Add(const std::string& name, const std::string& source, TFactAggrID aggregator);
  // A modifier fact: no before notices, and the batch end announces only nb_fact_definition.
  TCubeFact* Add(const std::string& name, const std::string& source, TFactAggrModifier modifier);
  TCubeFact* AddFormula(const std::string& name, const std::string& formula);
  // A derived fact leaves with only nb_fact_definition after; a plain one with nb_definition before and nb_all after.
  void _delete(TOLAPFieldItem* item) override;

  void _get_possible_fieldnames(vcl::TStrings* list) override;
  void _get_possible_vals(const std::string& prop, TOLAPFieldItem* item, vcl::TStrings* list) override;
  void _remove_exist_vals(const std::string& prop, TOLAPFieldItem* item, vcl::TStrings* list) override;

 private:
  bool reading_stored_ = false;
};

}  // namespace Quorincube
