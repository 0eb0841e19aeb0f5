#pragma once
// TQuorinCube: the non-visual component at the root of every pivot. It owns the dimension and fact definitions
// and the formula context, takes its records from a data source (read at once through a data cursor) or from a
// cube file or URL in DataPath (fetched in the background), holds the engine cube and tells its dependants of
// every change through its chain.
//
// Activation and load failures leave the cube inactive: an engine cube set during a failed build is taken away
// again. Events are not fired while the cube (or an owner) is loading, being read or destroyed, or designed.
#include <cstdint>
#include <memory>
#include <string>

#include "components/base/action_wait.h"
#include "components/cube/calc_context.h"
#include "components/cube/cube_dims.h"
#include "components/cube/cube_facts.h"
#include "components/base/cube_host.h"
#include "components/cube/data_cursor.h"
#include "components/cube/loading_thread.h"
#include "components/base/notify.h"
#include "components/base/slice_cube.h"
#include "components/base/weak_ref.h"
#include "nucla/refcount.h"
#include "olap/facts/facts_registry.h"
#include "olap/store/hypercube.h"
#include "vcl/classes/timer.h"
#include "vcl/db/dataset.h"

namespace Quorincube {

class CMetaReader;

// The exception may be replaced; clearing `throw_it` suppresses it.
using TErrorLoadingEvent =
    vcl::TClosure<void(vcl::TObject* Sender, std::unique_ptr<vcl::Exception>& e, bool& throw_it)>;
VCL_EVENT(TErrorLoadingEvent)
using TDimMappingEvent =
    vcl::TClosure<void(vcl::TObject* Sender, TCubeDim* dim, const vcl::Variant& key, std::string& val)>;
VCL_EVENT(TDimMappingEvent)

class TQuorinCube : public TWRefComponent, public slice_cube_t, public loading_client_t, public cube_item_io_t {
  VCL_CLASS(TQuorinCube, TWRefComponent)
 public:
  explicit TQuorinCube(vcl::TComponent* owner);
  ~TQuorinCube() override;

  // ---- published ----
  TCalcContext* CalcContext() const { return context_; }
  void set_calc_context(TCalcContext* value) { context_->Assign(value); }
  TCubeDims* Dims() const { return dims_; }
  void set_dims(TCubeDims* value) { dims_->Assign(value); }
  TCubeFacts* Facts() const { return facts_; }
  void set_facts(TCubeFacts* value) { facts_->Assign(value); }
  vcl::TDataSource* DataSource() const { return data_source_; }
  void set_data_source(vcl::TDataSource* source);
  const std::string& DataPath() const { return data_path_; }
  void set_data_path(const std::string& path);
  bool Active() const { return data_cube_.get() != nullptr; }
  void set_active(bool value);
  // PreGrouping folds source records with equal dimension values into one record while the cube is built; each
  // record keeps how many source records it stands for and the engine how each fact was folded (both saved with
  // the cube file), so COUNT facts count the source records with or without it, and an AVG over a plain fact
  // folded by sum or average averages them. A value folded by MIN, MAX or COUNT is one value per folded record,
  // and so an AVG over it averages those. The other statistics over records (MIN, MAX, AVEDEV, VAR, STDDEV,
  // VARP, STDDEVP, RMS), an AVG over a derived fact and a RANK see one value per folded record, and a
  // delimited-text export writes one line per folded record: switch it off for those.
  bool PreGrouping() const { return pregrouping_; }
  void set_pregrouping(bool value) { pregrouping_ = value; }
  std::string Version() const { return version_str(); }
  void set_version(const std::string&) {}
  static std::string version_str() { return "QuorinCube Pro VCL 1.3.0.19"; }
  static std::string version_no() { return "1.3.0.19"; }

  vcl::TNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose, OnCubeLoaded;
  TActionWaitEvent OnActionWait;
  TErrorLoadingEvent OnErrorLoadingCube;
  TDimMappingEvent OnDimMapping;

  // ---- sources ----
  // 1 with a DataPath, else 2 with a DataSource, else 0.
  int SourceType() const { return !data_path_.empty() ? 1 : data_source_ ? 2 : 0; }
  // A new cursor over this cube's definitions; the caller owns it.
  TQuorinCursor* GetCursor();
  // Deactivates, then builds the engine cube from the cursor's records.
  void OpenCursor(TQuorinCursor* cursor);
  // With `release` the dataset gives up each column as the cube takes it and is left empty: the records are
  // then held once, not twice, while the cube is built.
  void open_data(VXOLAP::Dataset* dataset, bool release = false);

  // ---- background load ----
  void LoadCube(const std::string& path);
  void StopLoadingCube();
  // Waits until a running load has been handed over and built (or failed); at once when none runs.
  void Wait4LoadingCube();
  void DataLoaded(TLoadingThread* thread) override;
  void DataLoadedAsync(vcl::TObject* sender);
  bool loading() const { return loading_ != nullptr; }
  // Reads a cube file from a stream now, as the hand-over does; `url` names it in messages.
  void read_cube(vcl::TStream* stream, const std::string& url);

  // ---- saving and text ----
  // The file is written beside the target and renamed over it: a failed save leaves an existing file whole.
  void SaveCube(const std::string& file_name);
  void SaveCube(vcl::TStream* stream);
  // `flags`: TQuorinCursor::df_header_row writes (reads) a first line of column names.
  void ExportData(const std::string& file_name, int flags);
  void ImportData(const std::string& file_name, int flags);
  // `flags`: the cf_... bits below. True when anything changed.
  enum : uint32_t {
    cf_ask = 0x01,            // a cube that has items asks whether to replace them (Cancel changes nothing)
    cf_keep_existing = 0x02,  // keep the items there are and add only the other fields
    cf_no_dims = 0x04,
    cf_no_facts = 0x08,
    cf_date_parts = 0x10,  // each date field also gets its date-part dimensions, year to day
  };
  bool CreateFieldsFromDS(uint32_t flags);

  // ---- state and numbering ----
  VXOLAP::HyperCube* datacube() const { return data_cube_.get(); }
  VXOLAP::FactsRegistry* facts_registry() const override { return registry_.get(); }
  bool check_active_state(bool active, bool raise) const;
  int32_t get_dim_no(const std::string& name, bool raise) const override;
  int32_t get_fact_no(const std::string& name, bool raise) const;
  bool has_field(const std::string& name) const;
  void update_field_no(bool with_virtual);
  void create_virtual_dims(VXOLAP::HyperCube* cube);
  void update_virtual_dims() override;
  void fill_dim_mapping();
  // Builds the facts registry when missing and answers it.
  VXOLAP::FactsRegistry* create_facts() override;
  void drop_facts();
  virtual VXOLAP::Generator* get_dim_val_gen(TCubeDim* dim);
  // The keyword, mapping type and caption format of a date part.
  static std::string get_modifier_perf(TDimModifier modifier, TDimValMapType& mapping, std::string& caption);

  void StateChanged(uint32_t bits);
  void notification(vcl::TComponent* component, vcl::TOperation operation) override;
  void loaded() override;
  void DefineProperties(vcl::TFiler* filer) override;
  static void Published(vcl::TPropList& p);

  // The cube's busy handler, which slices and views use too.
  TActionWaitEvent wait_event() { return TActionWaitEvent(this, &TQuorinCube::action_wait); }
  void action_wait(vcl::TObject* sender, TWaitActionType kind, bool start);

  // cube_item_io_t: the cube's data block in a cube file's metadata. Reading takes only the properties the
  // writer writes; afterwards the cube keeps its own DataPath and PreGrouping is off. Restoring (a refused load
  // giving back what the cube held) keeps PreGrouping as it was written.
  void read_component(vcl::TReader* reader) override;
  void write_component(vcl::TWriter* writer) override;
  void restore_component(vcl::TReader* reader) override;
  static constexpr int32_t kItemVersion = 2001;

  // cube_host_t
  VXOLAP::HyperCube* data_cube() const override { return data_cube_.get(); }
  void check_active_state() const override { check_active_state(true, true); }
  vcl::TDataSet* source_dataset() const override { return data_source_ ? data_source_->DataSet() : nullptr; }

  // slice_cube_t
  TCubeDims* cube_dims() const override { return dims_; }
  TCubeFacts* cube_facts() const override { return facts_; }
  bool cube_active() const override { return Active(); }
  void activate_cube() override { set_active(true); }
  notify_chain_t& cube_chain() override { return chain; }
  TActionWaitEvent cube_wait_event() override { return wait_event(); }
  int cube_source_type() const override { return SourceType(); }

  notify_chain_t chain;

 private:
  // OpenCursor for a cursor this cube made and drops right after, whose records nobody reads again.
  void open_own_cursor(TQuorinCursor* cursor);
  void dims_changed(vcl::TObject* sender, uint32_t bits, bool before);
  void facts_changed(vcl::TObject* sender, uint32_t bits, bool before);
  void context_changed(vcl::TObject* sender, uint32_t bits, bool before);
  void dim_mapping(TCubeDim* dim, const vcl::Variant& key, std::string& text);
  void call_notify_event(const vcl::TNotifyEvent& event);
  // Takes the engine cube away: registry dropped, items renumbered, nb_all sent.
  void close_cube();
  // The engine dimension of that name, -1 when none.
  int32_t engine_dim(const std::string& name) const;
  // After a cube file is read: every definition finds its column in the built cube, or the components' error.
  void check_restored_definitions();

  nucla::PTDirectSmartPtr<VXOLAP::HyperCube> data_cube_;
  nucla::PTDirectSmartPtr<VXOLAP::FactsRegistry> registry_;
  vcl::TDataSource* data_source_ = nullptr;
  TCalcContext* context_;
  TCubeDims* dims_;
  TCubeFacts* facts_;
  int busy_ = 0;  // this cube's share of the process-wide busy count
  bool pregrouping_ = true;
  std::string data_path_;
  // Where the data came from before a background load: a refused file gives it back.
  std::string path_before_load_;
  vcl::TDataSource* source_before_load_ = nullptr;
  void keep_source_before_load();
  void end_load(bool refused);
  // Ends a load that did not happen (refused or stopped): every component gets back what it held, the user's
  // changes made meanwhile included, and the cube its source of data.
  void roll_back_load();
  // Stops a running load; `give_back` rolls it back (not while the cube is destroyed).
  void stop_loading(bool give_back);
  // The definitions of the cube's data block, PreGrouping as written.
  void read_definitions(vcl::TReader* reader);
  // What the form held when a background load began (the cube closes then, and its slices drop their filters):
  // a refused file gives it back.
  std::unique_ptr<CMetaReader> load_state_;
  void read_cube(vcl::TStream* stream, const std::string& url, CMetaReader& meta);
  TLoadingThread* loading_ = nullptr;
  vcl::TTimer* timer_ = nullptr;
};

}  // namespace Quorincube
