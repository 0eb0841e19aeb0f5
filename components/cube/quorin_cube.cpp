/*
 * Builds, opens, loads, saves and closes an in-memory cube and keeps its dimension, fact and
 * formula definitions in step with the engine. A dataset or imported file goes through a cursor
 * into open_data; a cube file is fetched by a TLoadingThread, handed over by a timer and built in
 * read_cube. Both ways place real columns before the virtual dimensions made from them, while
 * facts wait until create_facts is called. engine_pos links definitions to the engine, with -1 for
 * no position. Definition changes return through handlers that drop the fact registry or close the
 * cube, then notify dependants through chain.
 */
#include "components/cube/quorin_cube.h"

#include <cstring>
#include <fstream>
#include <optional>
#include <set>

#include "components/cube/date_splitters.h"
#include "components/base/exceptions.h"
#include "components/cube/metadata.h"
#include "components/base/prop_stream.h"
#include "components/base/raw_vcl_stream.h"
#include "components/base/stopwatch.h"
#include "olap/facts/calculated_fact.h"
#include "olap/formula/calc_compiler.h"
#include "olap/store/csv.h"
#include "olap/store/dataset.h"
#include "olap/store/micro_cube.h"
#include "vcl/classes/file_replace.h"
#include "vcl/classes/application.h"
#include "vcl/classes/dialogs.h"
#include "vcl/rtl/date_time.h"
#include "vcl/rtl/format.h"
#include "vcl/rtl/strings.h"

namespace Quorincube {

namespace {

// The process-wide busy count of the default busy indication, and the cursor it replaced.
int g_busy = 0;
vcl::TCursor g_saved_cursor = vcl::crDefault;

using names_list = std::vector<std::string>;

// Keeps first-seen order and drops empty names and repeats, so two facts over the same source
// column ask the engine for that column once. The search is linear, which suits short field lists.
void add_name(names_list& names, const std::string& name) {
  if (name.empty()) return;
  for (const auto& known : names)
    if (known == name) return;
  names.push_back(name);
}

// The pointers borrow the strings in `names`, so that list must outlive the result and stay
// unchanged while it is in use. The closing empty string marks the end, because callers hand over
// a bare pointer without a length.
std::vector<const char*> c_names(const names_list& names) {
  std::vector<const char*> out;
  for (const auto& name : names) out.push_back(name.c_str());
  out.push_back("");
  return out;
}

// Both ranks share id 1; their direction travels separately, as flag 4 set in
// register_derived_fact. The default branch shifts the enum value by two, so the result depends on
// the order of the enum.
int32_t modifier_id(TFactAggrModifier m) {
  switch (m) {
    case fam_COUNT: return 2;
    case fam_RANKUP:
    case fam_RANKDOWN: return 1;
    default: return static_cast<int32_t>(m) + 2;  // fam_MIN 4 .. fam_RMS 12
  }
}

// The per-dimension aggregations of a plain fact over the dimensions the engine holds, closed by the end mark.
std::vector<VXOLAP::dim_aggregator_t> dim_aggregators(TCubeFact* fact, TCubeDims* dims) {
  // An aggregation whose dimension is unknown, or has no engine position, is skipped without an
  // error. Dimension positions must therefore be up to date before facts are registered.
  std::vector<VXOLAP::dim_aggregator_t> per_dim;
  TDimAggrs* aggrs = fact->DimAggrs();
  for (int k = 0; aggrs && k < aggrs->Count(); ++k) {
    TDimAggr* aggr = aggrs->Items(k);
    TCubeDim* dim = dims->Find(aggr->FieldName(), false);
    if (dim && dim->engine_pos >= 0) per_dim.push_back({dim->engine_pos, static_cast<int8_t>(aggr->AggrID())});
  }
  per_dim.push_back({-1, 0});
  return per_dim;
}

// Registers a fact that aggregates a column of the cube.
void register_plain_fact(VXOLAP::FactsRegistry& registry, VXOLAP::HyperCube& cube, TCubeFact* fact, TCubeDims* dims) {
  std::vector<VXOLAP::dim_aggregator_t> per_dim = dim_aggregators(fact, dims);
  // The source may come from a cube file: a name that is no column of this cube must not reach the engine,
  // which reads the column without asking.
  if (fact->SrcName().empty()) throw EOLAPResError(msg_fact_no_source, {fact->FieldName()});
  const int32_t column = cube.fact_index(fact->SrcName());
  if (column < 0) throw EOLAPResError(msg_field_not_found, {fact->SrcName()});
  // The registry's number becomes the fact's engine_pos. Formula parameters and derived facts
  // refer to this fact by that number, so it must be set before register_dependent_facts runs.
  fact->engine_pos = registry.add_basic_fact(column, static_cast<int8_t>(fact->AggrID()), &per_dim)->number;
}

bool any_formula(TCubeFacts* facts) {
  for (int i = 0; i < facts->Count(); ++i)
    if (!facts->Items(i)->Formula().empty()) return true;
  return false;
}

// Compiles the facts' formulas; the cube's constants and functions are known to them, its functions compiled first.
class formula_compiler_t {
 public:
  // Constants go in first, then functions in list order, each one inserted before the next is
  // compiled. Entries without a name or text are skipped, and a function that does not compile
  // throws out of the constructor.
  explicit formula_compiler_t(TCalcContext* context)
      : local_(new VXOLAP::CalcTContext<VXOLAP::FactDescriptor>()),
        compiler_(nucla::PTDirectSmartPtr<VXOLAP::CalcContext>(VXOLAP::global_calc_context().get()), local_) {
    compiler_.init();
    TCalcConstants* constants = context->Constants();
    for (int i = 0; i < constants->Count(); ++i)
      if (!constants->Items(i)->FieldName().empty())
        local_->insert_constant(constants->Items(i)->FieldName(), constants->Items(i)->Value());
    TCalcFunctions* functions = context->Functions();
    for (int i = 0; i < functions->Count(); ++i) {
      const std::string& text = functions->Items(i)->Text();
      if (text.empty()) continue;
      auto function = compile(text);
      local_->insert_formula(function->name(), function);
    }
  }

  // One compiler serves every text, so the lexer is reset before it gets new input. The lexer is
  // given a pointer into `text`, which must stay alive until compile returns. A null result
  // becomes an exception carrying the text and the compiler's own message.
  nucla::PTDirectSmartPtr<VXOLAP::CompiledFormula> compile(const std::string& text) {
    compiler_.lexer().reset();
    compiler_.lexer().set_input(text.c_str(), -1);
    nucla::PTDirectSmartPtr<VXOLAP::CompiledFormula> formula = compiler_.compile();
    if (!formula) throw compile_err_t(text, compiler_.reported_error());
    return formula;
  }

 private:
  nucla::PTDirectSmartPtr<VXOLAP::CalcContext> local_;
  VXOLAP::CalcTCompiler<VXOLAP::FactDescriptor> compiler_;
};

// Registers a fact computed by a formula over other facts; null while one of them is not registered yet.
VXOLAP::FactDescriptor* register_formula_fact(VXOLAP::FactsRegistry& registry, TCubeFacts* facts, TCubeFact* fact,
                                              formula_compiler_t& compiler) {
  // A fact that has to wait is compiled again on the next pass; the result of this pass is dropped
  // when an input is missing.
  auto formula = compiler.compile(fact->Formula());
  std::vector<int32_t> params;
  bool ready = true;
  for (const std::string& name : formula->parameter_names()) {
    TCubeFact* param = facts->Find(name, false);
    if (!param) throw EOLAPResError(msg_formula_unknown_parameter, {name, fact->FieldName()});
    // The loop goes on after an unregistered parameter, so an unknown name further along is
    // reported at once and not after more passes. The -1 pushed here goes nowhere, since the
    // function then returns null.
    if (param->engine_pos < 0) ready = false;
    params.push_back(param->engine_pos);
  }
  if (!ready) return nullptr;
  return VXOLAP::add_calculated_fact(registry, formula, params, true);
}

// Registers a count, or a rank or statistic of another fact; null while that fact is not registered yet.
VXOLAP::FactDescriptor* register_derived_fact(VXOLAP::FactsRegistry& registry, TCubeFacts* facts, TCubeFact* fact) {
  // A count has no base fact, hence the -1, so it can be registered on the first pass whatever its
  // source name says.
  if (fact->Modifier() == fam_COUNT) return registry.add_derived_fact(-1, 2, fact->Hierarchical() ? 2 : 0);
  TCubeFact* base = facts->Find(fact->SrcName(), false);
  if (!base) throw EOLAPResError(msg_field_not_found, {fact->SrcName()});
  if (base->engine_pos < 0) return nullptr;
  // Flag 2 stands for hierarchical and flag 4 for descending rank. A hierarchical fam_RANKDOWN
  // fact is thus registered with id 1 and flags 6, a plain fam_RANKUP one with id 1 and flags 0.
  const int32_t flags = (fact->Hierarchical() ? 2 : 0) | (fact->Modifier() == fam_RANKDOWN ? 4 : 0);
  return registry.add_derived_fact(base->engine_pos, static_cast<uint8_t>(modifier_id(fact->Modifier())), flags);
}

// One pass over the facts not registered yet, registering those whose inputs are; answers how many still wait and
// sets `last_waiting` to the last of them. `compiler` is null when no fact has a formula.
int register_ready_facts(VXOLAP::FactsRegistry& registry, TCubeFacts* facts, formula_compiler_t* compiler,
                         TCubeFact*& last_waiting) {
  int waiting = 0;
  for (int i = 0; i < facts->Count(); ++i) {
    TCubeFact* fact = facts->Items(i);
    // Facts registered earlier, the plain ones included, are passed over. A fact registered in
    // this pass counts as ready for those after it in the list, so a list ordered by dependency is
    // finished in one pass.
    if (fact->engine_pos != -1) continue;
    VXOLAP::FactDescriptor* descriptor = nullptr;
    if (!fact->Formula().empty()) {
      // Dereferencing is sound because create_facts builds the compiler whenever any fact has a
      // formula.
      descriptor = register_formula_fact(registry, facts, fact, *compiler);
    } else if (fact->Modifier() != fam_NONE) {
      descriptor = register_derived_fact(registry, facts, fact);
    } else {
      // Neither plain nor derived: no aggregator to register it with.
      throw EOLAPResError(msg_fact_bad_aggregator, {fact->FieldName()});
    }
    if (descriptor) {
      fact->engine_pos = descriptor->number;
    } else {
      ++waiting;
      last_waiting = fact;
    }
  }
  return waiting;
}

// Registers the facts built on other facts, pass after pass; a pass that leaves as many waiting as the one before
// means they wait on each other.
void register_dependent_facts(VXOLAP::FactsRegistry& registry, TCubeFacts* facts, formula_compiler_t* compiler) {
  // Starting from the full count lets the first pass detect a deadlock as well. Take C over B, B
  // over plain A, listed C, B, A: pass one registers B and leaves 1 waiting, pass two registers C.
  // If X and Y refer to each other and are the only facts, pass one leaves 2 waiting out of 2 and
  // throws, naming the later one.
  int waiting_before = facts->Count();
  for (;;) {
    TCubeFact* last_waiting = nullptr;
    const int waiting = register_ready_facts(registry, facts, compiler, last_waiting);
    if (waiting == 0) return;
    if (waiting == waiting_before) throw EOLAPResError(msg_fact_circular_reference, {last_waiting->FieldName()});
    waiting_before = waiting;
  }
}

}  // namespace

// ---- ActionWorking ----

ActionWorking::ActionWorking(vcl::TObject* component, TWaitActionType kind, TActionWaitEvent handler, bool start_now)
    : component_(component), kind_(kind), handler_(std::move(handler)) {
  if (start_now) start();
}

// Does nothing without a component or handler, or when already started. The flag is set after the
// call, so a handler that throws on start gets no matching stop.
void ActionWorking::start() {
  if (started_ || !component_ || !handler_) return;
  handler_(component_, kind_, true);
  started_ = true;
}

// The flag is cleared before the call, so a second stop, or one made from inside the handler, does
// not announce the end twice.
void ActionWorking::stop() {
  if (!started_) return;
  started_ = false;
  handler_(component_, kind_, false);
}

// ---- construction ----

TQuorinCube::TQuorinCube(vcl::TComponent* owner) : TWRefComponent(owner), chain(this) {
  // The three collections get handlers bound to this cube; that is how an edit made directly on a
  // dimension, fact or constant reaches the cube and its dependants.
  context_ = new TCalcContext(this, TFieldsChangeHandler(this, &TQuorinCube::context_changed));
  dims_ = new TCubeDims(this, TFieldsChangeHandler(this, &TQuorinCube::dims_changed),
                        TDimMappingHandler(this, &TQuorinCube::dim_mapping));
  facts_ = new TCubeFacts(this, TFieldsChangeHandler(this, &TQuorinCube::facts_changed));
}

TQuorinCube::~TQuorinCube() {
  // The order matters: dependants hear of the destruction while the definitions still exist, and
  // closing the cube resets positions in dims_ and facts_, so the collections are freed last. The
  // load is stopped before the timer that would finish it is deleted.
  chain._notify(nb_destroying);
  try {
    if (Active()) close_cube();
  } catch (...) {  // a dependant's failure must not stop the destruction
  }
  stop_loading(false);  // the dependants are letting go of the cube: nothing to give back to
  while (busy_ > 0) action_wait(this, wat_open, false);
  delete timer_;
  timer_ = nullptr;
  context_->Free();
  dims_->Free();
  facts_->Free();
}

void TQuorinCube::Published(vcl::TPropList& p) {
  // Not stored as a property because DefineProperties writes the context itself, under the name
  // CalculateContext.
  p.Add<TQuorinCube>("CalcContext", &TQuorinCube::CalcContext, &TQuorinCube::set_calc_context).Stored(false);
  p.Add<TQuorinCube>("Dims", &TQuorinCube::Dims, &TQuorinCube::set_dims);
  p.Add<TQuorinCube>("Facts", &TQuorinCube::Facts, &TQuorinCube::set_facts);
  p.Add<TQuorinCube>("DataSource", &TQuorinCube::DataSource, &TQuorinCube::set_data_source);
  p.Add<TQuorinCube>("DataPath", &TQuorinCube::DataPath, &TQuorinCube::set_data_path);
  p.Add<TQuorinCube>("Active", &TQuorinCube::Active, &TQuorinCube::set_active).Stored(false);
  p.Add<TQuorinCube>("PreGrouping", &TQuorinCube::PreGrouping, &TQuorinCube::set_pregrouping).Default(1);
  p.Add<TQuorinCube>("Version", &TQuorinCube::Version, &TQuorinCube::set_version);
  p.Add<TQuorinCube>("BeforeOpen", &TQuorinCube::BeforeOpen, &TQuorinCube::BeforeOpen);
  p.Add<TQuorinCube>("AfterOpen", &TQuorinCube::AfterOpen, &TQuorinCube::AfterOpen);
  p.Add<TQuorinCube>("BeforeClose", &TQuorinCube::BeforeClose, &TQuorinCube::BeforeClose);
  p.Add<TQuorinCube>("AfterClose", &TQuorinCube::AfterClose, &TQuorinCube::AfterClose);
  p.Add<TQuorinCube>("OnCubeLoaded", &TQuorinCube::OnCubeLoaded, &TQuorinCube::OnCubeLoaded);
  p.Add<TQuorinCube>("OnActionWait", &TQuorinCube::OnActionWait, &TQuorinCube::OnActionWait);
  p.Add<TQuorinCube>("OnErrorLoadingCube", &TQuorinCube::OnErrorLoadingCube, &TQuorinCube::OnErrorLoadingCube);
  p.Add<TQuorinCube>("OnDimMapping", &TQuorinCube::OnDimMapping, &TQuorinCube::OnDimMapping);
}

void TQuorinCube::DefineProperties(vcl::TFiler* filer) {
  TWRefComponent::DefineProperties(filer);
  // The last argument keeps the block out of the form when the context is empty.
  filer->DefineProperty(
      "CalculateContext", [this](vcl::TReader* r) { context_->load(r); },
      [this](vcl::TWriter* w) { context_->save(w); }, !context_->empty());
}

// ---- properties ----

void TQuorinCube::set_data_source(vcl::TDataSource* source) {
  // Source and path exclude each other: setting a source clears the path, and set_data_path clears
  // the source. A null source leaves the path alone, which is what lets set_data_path call this
  // after storing its new path. The early return also avoids asking the same source for its free
  // notification twice.
  if (source == data_source_) return;
  if (data_source_) data_source_->RemoveFreeNotification(this);
  data_source_ = source;
  if (source) {
    data_path_.clear();
    source->FreeNotification(this);
  }
}

// Stores the path without loading anything; the load starts when the cube is activated or LoadCube
// is called.
void TQuorinCube::set_data_path(const std::string& path) {
  if (path == data_path_) return;
  data_path_ = path;
  if (!path.empty()) set_data_source(nullptr);
}

// Events are held back while the component is being destroyed, designed, read or loaded, so
// handlers do not run against a half-built form.
void TQuorinCube::call_notify_event(const vcl::TNotifyEvent& event) {
  if (!event) return;
  const auto state = ComponentState();
  if (state.Contains(vcl::csDestroying) || state.Contains(vcl::csDesigning) || state.Contains(vcl::csReading) ||
      is_loading(this))
    return;
  event(this);
}

// Ignored while the form loads. During a background load, false cancels that load and true changes
// nothing. With a path set, true starts a load and returns before the cube is open; read_cube then
// raises BeforeOpen and AfterOpen, which is why this route returns ahead of the calls below.
void TQuorinCube::set_active(bool value) {
  if (is_loading(this)) return;
  if (loading_) {
    if (!value) StopLoadingCube();
    return;
  }
  if (value == Active()) return;
  if (value && !data_path_.empty()) {
    LoadCube(data_path_);
    return;
  }
  call_notify_event(value ? BeforeOpen : BeforeClose);
  {
    // Started for opening but not for closing, since `value` is the start flag.
    ActionWorking busy(this, wat_open, wait_event(), value);
    if (value) {
      if (!data_source_) throw OLAPException("without dataset not supported yet");
      try {
        std::unique_ptr<TQuorinCursor> cursor(GetCursor());
        cursor->LoadDataSet(data_source_->DataSet(), nullptr);
        open_own_cursor(cursor.get());
      } catch (const vcl::Exception&) {
        // A failure can come after the cube object was created, so a partly opened cube is closed
        // before the error goes on. AfterOpen is then not raised.
        if (Active()) close_cube();
        throw;
      } catch (const std::exception& e) {
        if (Active()) close_cube();
        throw OLAPSTDException(e);
      }
    } else {
      close_cube();
    }
  }
  call_notify_event(value ? AfterOpen : AfterClose);
}

// `old` holds a reference until the function returns, so the engine's cube outlives the
// notification and dependants can let go of what they took from it. With data_cube_ and registry_
// null, update_field_no puts the positions of dimensions and facts back to -1.
void TQuorinCube::close_cube() {
  nucla::PTDirectSmartPtr<VXOLAP::HyperCube> old = data_cube_;
  data_cube_ = nullptr;
  registry_ = nullptr;
  update_field_no(true);
  StateChanged(nb_all);
}

// Tells whether the cube is in the wanted state; with `raise` set, a mismatch throws the message
// for the state that was missing.
bool TQuorinCube::check_active_state(bool active, bool raise) const {
  if (Active() == active) return true;
  if (raise) throw EOLAPResError(active ? msg_cube_inactive : msg_cube_active);
  return false;
}

// Looks a column up by name in the open cube's record type; -1 means either no cube or no such
// column.
int32_t TQuorinCube::engine_dim(const std::string& name) const {
  if (!data_cube_) return -1;
  const tekvar::SFieldRep* field = data_cube_->record_type()->find_field(name.c_str());
  return field ? field->index : -1;
}

// `raise` decides what happens on a closed cube: an exception or -1. An unknown name throws in
// either case.
int32_t TQuorinCube::get_dim_no(const std::string& name, bool raise) const {
  if (!check_active_state(true, raise)) return -1;
  TCubeDim* dim = dims_->Find(name, false);
  if (!dim) throw EOLAPResError(msg_field_not_found, {name});
  return dim->engine_pos;
}

// Gives -1 for a known fact until create_facts has registered it, because opening a cube does not
// register facts.
int32_t TQuorinCube::get_fact_no(const std::string& name, bool raise) const {
  if (!check_active_state(true, raise)) return -1;
  TCubeFact* fact = facts_->Find(name, false);
  if (!fact) throw EOLAPResError(msg_field_not_found, {name});
  return fact->engine_pos;
}

bool TQuorinCube::has_field(const std::string& name) const {
  return dims_->Find(name, false) != nullptr || facts_->Find(name, false) != nullptr;
}

// Silent while the form loads; loaded() makes up for it with one nb_all afterwards.
void TQuorinCube::StateChanged(uint32_t bits) {
  if (!is_loading(this)) chain.send(bits);
}

// The source kept for a running load is tested separately from the current one, because after
// LoadCube has switched to a path it is no longer data_source_. Without this, end_load would put a
// destroyed component back.
void TQuorinCube::notification(vcl::TComponent* component, vcl::TOperation operation) {
  if (operation == vcl::opRemove) {
    if (component == source_before_load_) source_before_load_ = nullptr;
    if (component == data_source_)
      data_source_ = nullptr;
    else
      chain.remove(component);
  }
  TWRefComponent::notification(component, operation);
}

void TQuorinCube::loaded() {
  TWRefComponent::loaded();
  StateChanged(nb_all);
  chain.send(nb_loaded);
}

// ---- definition changes ----

void TQuorinCube::dims_changed(vcl::TObject*, uint32_t bits, bool before) {
  // The call before a change throws on an open cube, which stops the change from happening. The
  // call afterwards closes the cube if a definition changed while it was open, and otherwise just
  // passes the bits on.
  if (before) {
    check_active_state(false, true);
  } else if ((bits & nb_definition) && Active()) {
    set_active(false);
  } else {
    StateChanged(bits);
  }
}

void TQuorinCube::facts_changed(vcl::TObject*, uint32_t bits, bool before) {
  if (before) {
    check_active_state(false, true);
    return;
  }
  if ((bits & nb_definition) && Active()) {
    set_active(false);
    return;
  }
  // A change that touches only fact definitions leaves the cube's data usable: the registry is
  // dropped and dependants get nb_facts_rebuilt in place of nb_fact_definition, telling them to
  // ask for their facts again.
  if ((bits & nb_fact_definition) && registry_) {
    drop_facts();
    bits = (bits & ~nb_fact_definition) | nb_facts_rebuilt;
  }
  StateChanged(bits);
}

// Registered formulas were compiled against the old constants and functions, so the registry goes
// and the next create_facts compiles them anew. The cube itself stays open. Without a registry
// there is nothing stale and nobody is told.
void TQuorinCube::context_changed(vcl::TObject*, uint32_t, bool before) {
  if (before || !registry_) return;
  drop_facts();
  StateChanged(nb_facts_rebuilt);
}

void TQuorinCube::dim_mapping(TCubeDim* dim, const vcl::Variant& key, std::string& text) {
  if (OnDimMapping) OnDimMapping(this, dim, key, text);
}

// ---- building ----

TQuorinCursor* TQuorinCube::GetCursor() {
  // The caller owns the new cursor; set_active and ImportData hold it in a unique_ptr.
  return new data_cursor_t(dims_, facts_, &chain, Name(), pregrouping_);
}

void TQuorinCube::OpenCursor(TQuorinCursor* cursor) {
  if (Active()) close_cube();
  open_data(cursor->GetDataset());
}

void TQuorinCube::open_own_cursor(TQuorinCursor* cursor) {
  if (Active()) close_cube();
  open_data(cursor->GetDataset(), true);
}

// Builds the cube from a filled dataset in a fixed order: collect column names, create the cube,
// place real columns, create virtual dimensions, place those, fill the standard mappings. Any
// failure closes what was built and passes the exception on, so dependants hear nb_all from here
// only for a complete cube.
void TQuorinCube::open_data(VXOLAP::Dataset* dataset, bool release) {
  names_list facts, dims;
  for (int i = 0; i < facts_->Count(); ++i)
    if (facts_->Items(i)->is_plain()) add_name(facts, facts_->Items(i)->SrcName());
  for (int i = 0; i < dims_->Count(); ++i) {
    TCubeDim* dim = dims_->Items(i);
    // A virtual dimension has no column of its own, so the column of its base is requested. A year
    // split over OrderDate adds OrderDate, and add_name merges it with the OrderDate dimension
    // itself.
    std::string source = dim->source_name();
    if (dim->Modifier() != mt_none)
      if (TCubeDim* base = dims_->Find(dim->SrcName(), false)) source = base->source_name();
    add_name(dims, source);
  }
  try {
    call_engine([&] {
      auto fact_names = c_names(facts);
      auto dim_names = c_names(dims);
      {
        TStopwatchGuard watch(swe_build_cube, this);
        data_cube_ = new VXOLAP::DataCube(*dataset, fact_names.data(), dim_names.data(), release);
        watch.stop();
      }
      // create_virtual_dims reads the engine position of each base, so real columns are placed
      // first. The second call then finds the columns that have just been created.
      update_field_no(false);
      create_virtual_dims(data_cube_.get());
      update_field_no(true);
      fill_dim_mapping();
    });
  } catch (...) {
    set_cube_data_capacity(0xFFFFFFFF);
    if (Active()) close_cube();
    throw;
  }
  set_cube_data_capacity(0xFFFFFFFF);
  StateChanged(nb_all);
}

// Real dimensions are looked up by source name, virtual ones by their own field name, since that
// is the name they are created under. Pass false while the virtual columns do not exist yet; they
// then get -1. Fact positions are only cleared here; assigning them is the work of create_facts.
void TQuorinCube::update_field_no(bool with_virtual) {
  for (int i = 0; i < dims_->Count(); ++i) {
    TCubeDim* dim = dims_->Items(i);
    if (!Active())
      dim->engine_pos = -1;
    else if (dim->Modifier() == mt_none)
      dim->engine_pos = engine_dim(dim->source_name());
    else
      dim->engine_pos = with_virtual ? engine_dim(dim->FieldName()) : -1;
  }
  if (!registry_ || !Active())
    for (int i = 0; i < facts_->Count(); ++i) facts_->Items(i)->engine_pos = -1;
}

VXOLAP::Generator* TQuorinCube::get_dim_val_gen(TCubeDim* dim) {
  return create_date_splitter(dim->Modifier());
}

// Needs the base positions set by update_field_no(false). The generator stays in a unique_ptr
// until the engine call has returned, so an exception from that call frees it here.
void TQuorinCube::create_virtual_dims(VXOLAP::HyperCube* cube) {
  for (int i = 0; i < dims_->Count(); ++i) {
    TCubeDim* dim = dims_->Items(i);
    if (dim->Modifier() == mt_none) continue;
    TCubeDim* base = dims_->Find(dim->SrcName(), false);
    if (!base) throw EOLAPResError(msg_field_not_found, {dim->SrcName()});
    std::unique_ptr<VXOLAP::Generator> gen(get_dim_val_gen(dim));
    cube->create_virtual_dimension(dim->FieldName(), base->engine_pos, gen.get());
    static_cast<void>(gen.release());  // the cube owns it now
  }
}

// Adds virtual dimensions to a cube that is already open. Those with a position are skipped, so
// calling it again does not create a column twice.
void TQuorinCube::update_virtual_dims() {
  if (!Active()) return;
  call_engine([&] {
    for (int i = 0; i < dims_->Count(); ++i) {
      TCubeDim* dim = dims_->Items(i);
      if (dim->Modifier() == mt_none || dim->engine_pos != -1) continue;
      TCubeDim* base = dims_->Find(dim->SrcName(), false);
      if (!base) throw EOLAPResError(msg_field_not_found, {dim->SrcName()});
      std::unique_ptr<VXOLAP::Generator> gen(get_dim_val_gen(dim));
      data_cube_->create_virtual_dimension(dim->FieldName(), base->engine_pos, gen.get());
      static_cast<void>(gen.release());
    }
  });
  update_field_no(true);
}

// Gives month and weekday dimensions readable texts. A map that already has entries is left as it
// is, so captions from a user or a file are not overwritten.
void TQuorinCube::fill_dim_mapping() {
  for (int i = 0; i < dims_->Count(); ++i) {
    TCubeDim* dim = dims_->Items(i);
    if (dim->MappingType() != dmt_standard) continue;
    TOLAPValueMapping* map = dim->get_map(false);
    if (map && !map->is_empty()) continue;
    if (dim->Modifier() == mt_m_split) {
      map = dim->get_map(true);
      // The year and day are arbitrary, as only the month name is formatted. Key "3" gets the long
      // name of March.
      for (int m = 1; m <= 12; ++m)
        map->_add(std::to_string(m), vcl::FormatDateTime("mmmm", vcl::EncodeDate(2000, m, 1)));
    } else if (dim->Modifier() == mt_dw_split) {
      map = dim->get_map(true);
      // 4 December 2000 was a Monday, so key "0" gets the short name of Monday and key "6", six
      // days later, that of Sunday.
      for (int w = 0; w <= 6; ++w)
        map->_add(std::to_string(w), vcl::FormatDateTime("ddd", vcl::EncodeDate(2000, 12, 4) + w));
    }
  }
}

// Returns the name prefix for a date part and sets the mapping kind and display format through the
// references. Both are reset first, so a caller may reuse its variables in a loop. A modifier
// without a case gives an empty prefix.
std::string TQuorinCube::get_modifier_perf(TDimModifier modifier, TDimValMapType& mapping, std::string& caption) {
  mapping = dmt_none;
  caption.clear();
  switch (modifier) {
    case mt_y_split: return "YEAR";
    case mt_q_split: caption = get_resource_text(msg_quarter_format); return "QUARTER";
    case mt_m_split: mapping = dmt_standard; return "MONTH";
    case mt_t_split: caption = get_resource_text(msg_ten_days_format); return "TENDAYS";
    case mt_w_split: caption = get_resource_text(msg_week_format); return "WEEKOFYEAR";
    case mt_dw_split: mapping = dmt_standard; return "DAYOFWEEK";
    case mt_d_split: return "DAYOFMONTH";
    default: return "";
  }
}

// Returns the existing registry or builds one on first demand. Plain facts go first because the
// others refer to their numbers. registry_ is assigned at the very end, so a bad formula or a
// circular reference leaves it null and the next call starts over.
VXOLAP::FactsRegistry* TQuorinCube::create_facts() {
  check_active_state(true, true);
  if (registry_) return registry_.get();
  call_engine([&] {
    nucla::PTDirectSmartPtr<VXOLAP::FactsRegistry> registry(new VXOLAP::FactsRegistry(data_cube_.get()));
    for (int i = 0; i < facts_->Count(); ++i) {
      TCubeFact* fact = facts_->Items(i);
      // Clears a number left by an earlier registry or a failed attempt; register_ready_facts
      // would otherwise take the fact for registered and skip it.
      fact->engine_pos = -1;
      if (fact->is_plain()) register_plain_fact(*registry, *data_cube_, fact, dims_);
    }
    std::optional<formula_compiler_t> compiler;
    if (any_formula(facts_)) compiler.emplace(context_);
    register_dependent_facts(*registry, facts_, compiler ? &*compiler : nullptr);
    registry_ = registry;
  });
  return registry_.get();
}

// The local reference keeps the registry alive until the facts have lost their numbers. The cube's
// data is not touched, so create_facts can build a new registry from it.
void TQuorinCube::drop_facts() {
  nucla::PTDirectSmartPtr<VXOLAP::FactsRegistry> old = registry_;
  registry_ = nullptr;
  update_field_no(true);
}

// ---- busy indication ----

void TQuorinCube::action_wait(vcl::TObject* sender, TWaitActionType kind, bool start) {
  // The event handler takes over only when no default indication of this cube is running. If a
  // handler is assigned between start and stop, busy_ is still 1, so the stop goes to the code
  // below and the cursor is restored.
  if (OnActionWait && busy_ == 0) {
    OnActionWait(sender, kind, start);
    return;
  }
  if (start) {
    ++busy_;
    // g_busy counts over all cubes. With two of them busy it stands at 2; the first stop brings it
    // to 1 and the hourglass stays, the second brings it to 0 and the saved cursor returns. The
    // cursor is saved only on the step from 0, or the hourglass itself would be saved.
    if (g_busy++ == 0 && vcl::Screen) {
      g_saved_cursor = vcl::Screen->Cursor();
      vcl::Screen->SetCursor(vcl::crHourGlass);
    }
  } else if (busy_ > 0) {
    --busy_;
    if (--g_busy == 0 && vcl::Screen)
      vcl::Screen->SetCursor(ComponentState().Contains(vcl::csDesigning) ? vcl::crDefault : g_saved_cursor);
  }
}

// ---- background load ----

void TQuorinCube::LoadCube(const std::string& path) {
  // A second call during a load is ignored; the running load has to end or be stopped first.
  if (loading_) return;
  // Kept before the cube closes: a refused file gives the form back what it held, its slices' filters too.
  auto state = std::make_unique<CMetaReader>(this);
  state->keep_state();
  set_active(false);
  // Must precede set_data_path, which clears the data source that a rollback would need.
  keep_source_before_load();
  load_state_ = std::move(state);
  set_data_path(path);
  // After the path: leaving the data source dropped its notification, and the source may go while the file loads.
  if (source_before_load_) source_before_load_->FreeNotification(this);
  // An empty path just closes the cube and clears the path: the kept state is let go and no thread
  // is started.
  if (path.empty()) {
    end_load(false);
    load_state_.reset();
    return;
  }
  // The form as closing the cube left it: what differs from this when the load ends, the user changed meanwhile.
  load_state_->keep_closed_state();
  // loading_ is set before the thread is resumed, because DataLoaded ignores a thread that is not
  // the current one. The busy indication started here is ended by stop_loading.
  loading_ = new TLoadingThread(this, path);
  action_wait(this, wat_open, true);
  loading_->Resume();
}

// Ends whatever an earlier load left behind first, so its source gives up the free notification
// before being forgotten.
void TQuorinCube::keep_source_before_load() {
  end_load(false);
  path_before_load_ = data_path_;
  source_before_load_ = data_source_;
}

// Closes the bookkeeping of a load. When refused, the path is restored first and then the source;
// a non-null source clears the path again, which keeps the two exclusive.
void TQuorinCube::end_load(bool refused) {
  vcl::TDataSource* source = source_before_load_;
  source_before_load_ = nullptr;
  if (refused) {
    data_path_ = path_before_load_;
    if (source) set_data_source(source);
  }
  // The current data source still needs its free notification, so it is dropped only for a source
  // that is no longer in use.
  if (source && source != data_source_) source->RemoveFreeNotification(this);
  path_before_load_.clear();
}

// A thread that was stopped or replaced is ignored. The result is not handled here but 200 ms
// later from the timer, because DataLoadedAsync ends by stopping this very thread.
void TQuorinCube::DataLoaded(TLoadingThread* thread) {
  if (thread != loading_) return;
  if (!timer_) {
    timer_ = new vcl::TTimer(nullptr);
    timer_->SetOnTimer(vcl::TNotifyEvent(this, &TQuorinCube::DataLoadedAsync));
  }
  timer_->SetInterval(200);
  timer_->SetEnabled(true);
}

void TQuorinCube::StopLoadingCube() {
  stop_loading(true);
}

void TQuorinCube::stop_loading(bool give_back) {
  if (!loading_) {
    load_state_.reset();
    return;
  }
  TLoadingThread* thread = loading_;
  // Cleared before Stop, so a late DataLoaded call from this thread no longer matches and does not
  // start the timer.
  loading_ = nullptr;
  thread->Stop();
  action_wait(this, wat_open, false);
  // Stopped before its file was read, the load did not happen: the form gets back what it held, as after a
  // refused file (a load whose file was read has let go of its state before it stops its thread).
  if (give_back && load_state_)
    roll_back_load();
  else
    load_state_.reset();
}

// Moves the state out first, so the StopLoadingCube that follows in DataLoadedAsync finds none and
// does not roll back a second time. User edits are collected before the old state is put back, so
// that they survive it.
void TQuorinCube::roll_back_load() {
  std::unique_ptr<CMetaReader> state = std::move(load_state_);
  if (state) {
    state->take_user_edits();
    state->roll_back();
  }
  end_load(true);
}

// Waits by pumping synchronised calls and messages, since the load is finished by a timer on the
// message loop; a plain blocking wait would not let that timer fire. The loop ends when
// stop_loading clears loading_.
void TQuorinCube::Wait4LoadingCube() {
  while (loading_) {
    vcl::CheckSynchronize(10);
    if (vcl::Application) vcl::Application->ProcessMessages();
  }
}

void TQuorinCube::read_cube(vcl::TStream* stream, const std::string& url) {
  // A refused file gives every component back what it held before (reading a cube block also turns pre-grouping
  // off), its slices' filters too, kept before the cube closes.
  CMetaReader meta(this);
  meta.keep_state();
  read_cube(stream, url, meta);
}

void TQuorinCube::read_cube(vcl::TStream* stream, const std::string& url, CMetaReader& meta) {
  if (Active()) close_cube();  // the file brings its own definitions
  ActionWorking busy(this, wat_open, wait_event(), true);
  // Closes the cube before rolling back, because a change to the definitions of an open cube is
  // refused by the change handlers.
  auto refuse = [&] {
    if (Active()) close_cube();
    meta.roll_back();
  };
  try {
    Quorinutils::raw_vclistream input(stream);
    nucla::PTDirectSmartPtr<VXOLAP::MicroStorage> storage(new VXOLAP::MicroStorage(input, &meta));
    call_notify_event(BeforeOpen);
    {
      TStopwatchGuard watch(swe_load_cube, this);
      data_cube_ = new VXOLAP::MicroCube(*storage);
      watch.stop();
    }
    fill_dim_mapping();
    update_field_no(false);
    create_virtual_dims(data_cube_.get());
    update_field_no(true);
    // The checks need the final positions, so they follow the second update_field_no, and they
    // come before activate_restored so that nothing is activated on definitions without columns.
    check_restored_definitions();
    meta.check_restored();
    meta.activate_restored();
    // Raised inside the try block, so an exception from a BeforeOpen or AfterOpen handler refuses
    // the file as well.
    call_notify_event(AfterOpen);
    set_cube_data_capacity(0xFFFFFFFF);
  } catch (const vcl::Exception&) {
    refuse();
    throw;
  } catch (const VXOLAP::olap_exception& e) {
    refuse();
    std::string context;
    // A web address may answer with an ordinary page in place of a cube file. The engine then
    // reports that it is not a storage, and the message gains a hint about the path. The scheme is
    // compared in lower case and only at the start of the address.
    if (e.code == VXOLAP::code_of(VXOLAP::olap_code::not_a_storage) && vcl::LowerCase(url).rfind("http://", 0) == 0)
      context = "\n" + format_message(msg_load_invalid_path, {url});
    throw EOLAPEngine_(e, context);
  } catch (const std::exception& e) {
    refuse();
    StateChanged(nb_all);
    throw OLAPSTDException(e);
  }
}

void TQuorinCube::check_restored_definitions() {
  // The definitions came from the file's metadata block, the columns from its data: every dimension must find
  // its column and every plain fact its source, or a later engine call would read a column that is not there.
  for (int i = 0; i < dims_->Count(); ++i) {
    TCubeDim* dim = dims_->Items(i);
    if (dim->FieldName().empty()) throw EOLAPResError(msg_empty_field_name, {i, dims_->GetNamePath(), std::string()});
    if (dim->engine_pos >= 0) continue;
    throw EOLAPResError(msg_field_not_found, {dim->Modifier() == mt_none ? dim->source_name() : dim->FieldName()});
  }
  for (int i = 0; i < facts_->Count(); ++i) {
    TCubeFact* fact = facts_->Items(i);
    if (fact->FieldName().empty()) throw EOLAPResError(msg_empty_field_name, {i, facts_->GetNamePath(), std::string()});
    // Facts built on formulas or on other facts have no column to check; their inputs are resolved
    // when create_facts runs.
    if (!fact->is_plain()) continue;
    if (fact->SrcName().empty()) throw EOLAPResError(msg_fact_no_source, {fact->FieldName()});
    if (data_cube_->fact_index(fact->SrcName()) < 0) throw EOLAPResError(msg_field_not_found, {fact->SrcName()});
  }
}

void TQuorinCube::DataLoadedAsync(vcl::TObject*) {
  // The timer repeats by nature, so it is switched off first to make this run once per finished
  // load. The load may also have been cancelled during the 200 ms, hence the next test.
  if (timer_) timer_->SetEnabled(false);
  if (!loading_) return;
  // What the user changed while the file was on its way stays theirs, whatever becomes of the file.
  if (load_state_) load_state_->take_user_edits();
  // Copied because the thread is stopped before the end of this method, and the messages below
  // need both texts.
  const std::string error = loading_->error_text();
  const std::string url = loading_->url();
  try {
    if (!error.empty()) throw OLAPLoadException(error + "\n" + format_message(msg_load_error, {url}));
    // A run that ended with neither a file nor an error (an aborted transfer) is a failed load too.
    if (!loading_->stream())
      throw OLAPLoadException("Unknown error occurred on loading data.\n" + format_message(msg_load_error, {url}));
    if (load_state_)
      read_cube(loading_->stream(), url, *load_state_);
    else
      read_cube(loading_->stream(), url);
  } catch (const vcl::Exception& e) {
    // Also when the file never came: the cube closed when the load began.
    roll_back_load();
    std::unique_ptr<vcl::Exception> raised = e.clone();
    bool throw_it = true;
    // throw_it starts as true, so without a handler the exception goes on to the caller.
    if (OnErrorLoadingCube) OnErrorLoadingCube(this, raised, throw_it);
    // The load is ended before the exception is raised again; otherwise loading_ would stay set
    // and later LoadCube calls would be ignored. If the handler suppresses the exception,
    // OnCubeLoaded still fires, so that event alone does not prove the cube is open.
    StopLoadingCube();
    if (throw_it) raised->rethrow();
    call_notify_event(OnCubeLoaded);
    return;
  }
  // Must come before StopLoadingCube: with the state still there, stop_loading would take the load
  // for a cancelled one and roll back the cube just opened.
  load_state_.reset();
  end_load(false);
  StopLoadingCube();
  call_notify_event(OnCubeLoaded);
}

// ---- metadata ----

namespace {
const Quorinutils::names_t kStoredProps = {"Dims", "Facts", "DataPath", "PreGrouping"};
}

void TQuorinCube::write_component(vcl::TWriter* writer) {
  // The order of version, properties, the CalcContext tag and the context is what read_definitions
  // expects, so the two must change together.
  writer->WriteInteger(kItemVersion);
  Quorinutils::prop_writer_t(writer).write_properties(this, &kStoredProps);
  writer->WriteString("CalcContext");
  context_->save(writer);
}

void TQuorinCube::read_component(vcl::TReader* reader) {
  read_definitions(reader);
  // Set after read_definitions, which reads PreGrouping from the block and would overwrite it.
  // restore_component leaves the value as read.
  pregrouping_ = false;
}

void TQuorinCube::restore_component(vcl::TReader* reader) {
  read_definitions(reader);
}

void TQuorinCube::read_definitions(vcl::TReader* reader) {
  const int32_t version = reader->ReadInteger();
  // The block contains a DataPath too, but the cube keeps the path it has now; it is put back at
  // the end.
  const std::string path = data_path_;
  facts_->Clear();
  dims_->Clear();
  context_->Constants()->Clear();
  context_->Functions()->Clear();
  {
    Quorinutils::prop_reader_t props(reader);
    const Quorinutils::names_t reset = {"DataPath", "PreGrouping"};
    Quorinutils::prop_reader_t::reset_properties(this, &reset);
    struct reading_t {
      TCubeFacts* facts;
      // Runs on an exception as well, so the facts do not stay in their reading mode after a
      // damaged block.
      ~reading_t() { facts->set_reading_stored(false); }
    } reading{facts_};
    facts_->set_reading_stored(true);
    props.read_properties(this, kStoredProps);
  }
  vcl::TStream* stream = reader->Stream();
  // A block may end after the properties, so the tag is read only when bytes remain; without it
  // the context stays empty, as cleared above.
  if (reader->Position() < stream->Size() && reader->ReadString() == "CalcContext") context_->load(reader);
  // For blocks of version 2000 or lower, a stored string type is reset to oft_None; other types
  // are kept.
  if (version <= 2000)
    for (int i = 0; i < dims_->Count(); ++i)
      if (dims_->Items(i)->get_f_type() == oft_String) dims_->Items(i)->set_f_type(oft_None);
  data_path_ = path;
}

// ---- saving and text ----

void TQuorinCube::SaveCube(vcl::TStream* stream) {
  check_active_state(true, true);
  ActionWorking busy(this, wat_save, wait_event(), true);
  call_engine([&] {
    VXOLAP::MicroWriter writer(*data_cube_, 0);
    CMetaWriter meta(this);
    Quorinutils::raw_vclostream out(stream);
    TStopwatchGuard watch(swe_save_cube, this);
    writer.save(out, &meta);
    watch.stop();
  });
}

void TQuorinCube::SaveCube(const std::string& file_name) {
  // Checked here as well as in the stream overload, so a closed cube throws before the file
  // replacement begins.
  check_active_state(true, true);
  ActionWorking busy(this, wat_save, wait_event(), true);
  vcl::ReplaceFileWith(file_name, [this](vcl::TStream* stream) { SaveCube(stream); });
}

// Writes to a temporary file and commits it at the end, so an error on the way leaves the target
// file unreplaced. The inner block closes the output stream before the commit.
void TQuorinCube::ExportData(const std::string& file_name, int flags) {
  check_active_state(true, true);
  vcl::TFileReplacement file(file_name);
  file.OpenOrRaise();
  {
    std::ofstream out(file.TempPath(), std::ios::binary | std::ios::trunc);
    // The header lists dimension sources, then plain fact sources, without repeats and joined by
    // semicolons: Region and Price give Region;Price. It is cut off after 192 names.
    if (flags & TQuorinCursor::df_header_row) {
      names_list names;
      for (int i = 0; i < dims_->Count(); ++i) add_name(names, dims_->Items(i)->source_name());
      for (int i = 0; i < facts_->Count(); ++i)
        if (facts_->Items(i)->is_plain()) add_name(names, facts_->Items(i)->SrcName());
      if (names.size() > 192) names.resize(192);
      std::string header;
      for (size_t i = 0; i < names.size(); ++i) header += (i ? ";" : "") + quote_delimited_name(names[i]);
      out << header << '\n';
    }
    call_engine([&] { VXOLAP::export_csv(*data_cube_, out, ';'); });
    // Flushing first brings buffered write errors into the stream state. The test also catches a
    // temporary file that could not be opened.
    out.flush();
    if (!out) throw vcl::EWriteError("Cannot write file " + file_name);
  }
  file.CommitOrRaise();
}

// The file is read into the cursor before the open cube is closed, so an exception from the import
// leaves the present cube as it was.
void TQuorinCube::ImportData(const std::string& file_name, int flags) {
  std::unique_ptr<TQuorinCursor> cursor(GetCursor());
  cursor->ImportFile(file_name.c_str(), flags);
  open_own_cursor(cursor.get());
}

// Derives dimensions and facts from the fields of the dataset and tells whether anything changed;
// cancelling the question gives false. `yes` means that existing definitions are replaced. Without
// definitions it is true from the start; otherwise cf_keep_existing wins over cf_ask, and with
// neither flag the definitions are recreated.
bool TQuorinCube::CreateFieldsFromDS(uint32_t flags) {
  vcl::TDataSet* dataset = data_source_ ? data_source_->DataSet() : nullptr;
  if (!dataset) throw EOLAPResError(msg_cube_no_dataset);
  const std::vector<std::string> fields = dataset->GetFieldNames();
  if (fields.empty()) throw EOLAPResError(msg_dataset_no_fields);

  bool yes = dims_->Count() == 0 && facts_->Count() == 0;
  if (!yes) {
    if (flags & cf_keep_existing) {
      yes = false;
    } else if (flags & cf_ask) {
      const std::string caption = vcl::Application ? vcl::Application->Name() : std::string();
      const int answer = vcl::MessageBoxA(nullptr, get_resource_text(msg_recreate_cube_fields).c_str(), caption.c_str(),
                                          vcl::MB_YESNOCANCEL | vcl::MB_ICONQUESTION);
      if (answer == vcl::IDCANCEL) return false;
      yes = answer == vcl::IDYES;
    } else {
      yes = true;
    }
  }
  // Both collections are batched so that the many additions are announced together. Each exit
  // below, the exception path included, has to end both batches.
  dims_->BeginUpdate();
  facts_->BeginUpdate();
  bool changed = false;
  try {
    if (yes) {
      dims_->Clear();
      facts_->Clear();
    }
    for (const std::string& name : fields) {
      int type = vcl::ftUnknown;
      if (vcl::TField* field = dataset->FindField(name))
        type = field->DataType();
      else if (const vcl::TFieldDef* def = dataset->FieldDefs()->Find(name))
        type = def->DataType;
      const int category = FieldCategory(type);
      // Fields of this category become summed facts. The continue applies even when cf_no_facts is
      // set or the name exists, so such a field does not turn into a dimension.
      if (category == 4) {
        if (!(flags & cf_no_facts) && (yes || !has_field(name))) facts_->Add(name, name, fa_SUM)->set_caption(name);
        continue;
      }
      // A field the cube cannot hold would make activation fail: it is left out.
      if ((flags & cf_no_dims) || category == 5) continue;
      if (yes || !has_field(name)) dims_->Add(name, TCubeDim::FieldType2OLAPType(type, false))->set_caption(name);
      if ((flags & cf_date_parts) && (type == vcl::ftDate || type == vcl::ftDateTime)) {
        // Walks the modifiers as consecutive enum values. OrderDate yields YEAR_OrderDate,
        // MONTH_OrderDate and so on, each a small integer dimension with OrderDate as its source.
        // The loop also runs when OrderDate itself already existed, so missing parts are added to
        // kept definitions.
        for (int m = mt_y_split; m <= mt_d_split; ++m) {
          const auto modifier = static_cast<TDimModifier>(m);
          TDimValMapType mapping;
          std::string caption;
          const std::string dim_name = get_modifier_perf(modifier, mapping, caption) + "_" + name;
          TCubeDim* existing = dims_->Find(dim_name, false);
          if (!yes && existing && existing->Modifier() == modifier) continue;
          if (existing) continue;  // a field of that name is something else: keep it
          TCubeDim* dim = dims_->Add(dim_name, TCubeDim::FieldType2OLAPType(vcl::ftSmallint, false), name, modifier);
          dim->set_mapping_type(mapping);
          dim->set_format(caption);
        }
      }
    }
    // Read while the batches are still open, since the pending bits belong to them. nb_batch is
    // masked out because it marks the batch and not a change.
    changed = (dims_->pending_bits & ~nb_batch) != 0 || (facts_->pending_bits & ~nb_batch) != 0;
  } catch (...) {
    facts_->EndUpdate();
    dims_->EndUpdate();
    throw;
  }
  facts_->EndUpdate();
  dims_->EndUpdate();
  return changed;
}

}  // namespace Quorincube
