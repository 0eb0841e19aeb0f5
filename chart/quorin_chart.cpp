#include "chart/quorin_chart.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "chartlib/series_kinds.h"
#include "components/base/exceptions.h"
#include "components/base/prop_stream.h"
#include "components/base/create_component.h"
#include "vcl/classes/collection.h"
#include "vcl/classes/lists.h"
#include "vcl/classes/streams.h"
#include "vcl/classes/typinfo.h"
#include "vcl/rtl/strings.h"

namespace Quorincube {

namespace {

using Quorinutils::names_t;

const names_t kViewList = {"Facts", "ActivateOnStart", "Transposed", "SuppressRows", "SuppressCols", ""};
const names_t kBuilderList = {"HorizontalAxis", "VerticalAxis", "DepthAxis", "SingleFact", ""};
const names_t kChartList = {"AllowPanning",
                            "AllowZoom",
                            "AnimatedZoom",
                            "AnimatedZoomSteps",
                            "BackImage",
                            "BackImageInside",
                            "BackImageMode",
                            "BackWall",
                            "BottomWall",
                            "Foot",
                            "Gradient",
                            "LeftWall",
                            "MarginBottom",
                            "MarginLeft",
                            "MarginRight",
                            "MarginTop",
                            "PrintProportional",
                            "Title",
                            "AxisVisible",
                            "BackColor",
                            "BottomAxis",
                            "Chart3DPercent",
                            "ClipPoints",
                            "DepthAxis",
                            "Frame",
                            "LeftAxis",
                            "Legend",
                            "MaxPointsPerPage",
                            "Monochrome",
                            "Page",
                            "RightAxis",
                            "ScaleLastPage",
                            "TopAxis",
                            "View3D",
                            "View3DOptions",
                            "View3DWalls",
                            ""};
const char kGeneratedSeries[] = "quorin_chart_generated_series";
constexpr int32_t kBlockVersion = 2000;

int64_t remaining(vcl::TReader* reader) {
  vcl::TStream* stream = reader->Stream();
  return stream->Size() - stream->Position();
}

vcl::TChartSeries* read_source_series(TQuorinChartBuilder* b, vcl::TReader* reader, vcl::TChartSeries* own_source) {
  std::string name = reader->ReadString();
  vcl::TChartSeries* previous = b->SrcSeries();
  vcl::TChartSeries* result = nullptr;
  if (!name.empty()) {
    const int32_t length = reader->ReadInteger();
    if (length < 0 || length > remaining(reader))
      throw OLAPException("Chart block is damaged: series stream length %d", {length});
    if (own_source) {
      reader->SetPosition(reader->Position() + length);  // the filer keeps no buffer: the stream moves past it
      result = own_source;
    } else if (length > 0) {
      vcl::TMemoryStream inner;
      std::vector<uint8_t> bytes(static_cast<size_t>(length));
      reader->Read(bytes.data(), length);
      inner.Write(bytes.data(), length);
      inner.SetPosition(0);
      vcl::TReader series_reader(&inner, 4096);
      if (name == kGeneratedSeries) name.clear();
      vcl::TComponent* owner = b->Owner() ? b->Owner()->Owner() : nullptr;
      std::unique_ptr<vcl::TChartSeries> read(read_series(&series_reader, owner));
      read->SetParentChart(b->Chart());
      if (previous && previous->Name() == name && previous->ClassType() == read->ClassType()) {
        previous->Assign(read.get());
        result = previous;
      } else {
        result = read.release();
      }
    }
  }
  return result;
}

}  // namespace

// ---- notify_chart_t ----

notify_chart_t::notify_chart_t(TQuorinChartBuilder* builder) : notify_item_t(builder, true), builder_(builder) {}

void notify_chart_t::changed(vcl::TComponent* provider, uint32_t bits) {
  builder_->comp_changed(provider, bits);
}

bool notify_chart_t::_is_tag(const std::string& tag) {
  const std::string trimmed = vcl::Trim(tag);
  return (!trimmed.empty() && trimmed == _get_tag()) || trimmed == builder_->ClassName();
}

void notify_chart_t::_write_component(vcl::TWriter* writer) {
  if (!builder_->get_active() || !builder_->Chart()) return;
  write_block(writer);
}

void notify_chart_t::write_block(vcl::TWriter* writer) {
  TQuorinChartBuilder* builder = builder_;
  Quorinutils::prop_writer_t props(writer);
  writer->WriteInteger(kBlockVersion);
  props.write_properties(builder->ViewSettings(), &kViewList);
  vcl::TChartSeries* src = builder->SrcSeries();
  if (!src) {
    writer->WriteString("");
  } else {
    writer->WriteString(src->Name().empty() ? std::string(kGeneratedSeries) : src->Name());
    vcl::TMemoryStream inner;
    {
      vcl::TWriter series_writer(&inner, 4096);
      series_writer.WriteString(src->ClassName());
      series_writer.WriteString(src->Name());
      Quorinutils::prop_writer_t(&series_writer).write_simple_props(src, nullptr);
      series_writer.WriteListEnd();
      series_writer.FlushBuffer();
    }
    const int64_t length = inner.Size();
    writer->WriteInteger(length);
    writer->Write(inner.Memory(), length);
  }
  props.write_properties(builder, &kBuilderList);
  if (builder->Chart()) props.write_properties(builder->Chart(), &kChartList);
}

namespace {
const names_t kDepthFactsList = {"DepthFacts", ""};
// A series' settings; its points are the view's, filled by the next rebuild.
const names_t kSeriesData = {"XValues", "YValues"};

// The settings inside the objects that properties hold (an axis' title, its font, a wall's pen, a series' marks),
// back to their defaults, so that a stored state that left one out because it held its default gives that default
// back. `only` names the properties to follow (all when empty), `skip` those to leave.
void reset_nested(vcl::TObject* object, const names_t& only, const names_t& skip, int depth) {
  constexpr int kMaxNesting = 8;
  if (depth > kMaxNesting) return;
  auto listed = [](const names_t& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
  };
  for (const vcl::TPropInfo* prop : object->ClassType()->Properties()) {
    if (prop->PropType->Kind != vcl::tkClass || !prop->GetObj) continue;
    if ((!only.empty() && !listed(only, prop->Name)) || listed(skip, prop->Name)) continue;
    vcl::TObject* nested = prop->GetObj(object);
    if (!nested || dynamic_cast<vcl::TComponent*>(nested) || dynamic_cast<vcl::TCollection*>(nested)) continue;
    if (auto* strings = dynamic_cast<vcl::TStrings*>(nested)) {
      strings->Clear();
      continue;
    }
    Quorinutils::prop_reader_t::reset_properties(nested, nullptr);
    reset_nested(nested, {}, {}, depth + 1);
  }
}

}  // namespace

// Reading a chart block also clears the depth facts and takes every series off the chart: the state keeps the
// depth facts, and whether the source series was the builder's own (a source series read from a block belongs to
// the form). The form's own series (the source series, the depth facts', those on the chart) are kept as the
// objects they are, by their places in the builder's keep list, each with its settings.
void notify_chart_t::_save_state(vcl::TWriter* writer) {
  TQuorinChartBuilder* builder = builder_;
  std::vector<int32_t> own;
  auto keep = [&](vcl::TChartSeries* series) {
    const int32_t index = builder->keep_series(series);
    writer->WriteInteger(index);
    if (index >= 0 && std::find(own.begin(), own.end(), index) == own.end()) own.push_back(index);
  };
  keep(builder->SrcSeries());
  writer->WriteInteger(builder->DepthFacts()->Count());
  for (int i = 0; i < builder->DepthFacts()->Count(); ++i) keep(builder->DepthFacts()->Items(i)->Series());
  vcl::TCustomChart* chart = builder->Chart();
  writer->WriteInteger(chart ? chart->SeriesCount() : 0);
  for (int i = 0; chart && i < chart->SeriesCount(); ++i) keep(chart->Series(i));
  writer->WriteInteger(static_cast<int32_t>(own.size()));
  for (const int32_t index : own) {
    vcl::TMemoryStream settings;
    {
      vcl::TWriter settings_writer(&settings, 4096);
      Quorinutils::prop_writer_t(&settings_writer).write_simple_props(builder->kept_series(index), &kSeriesData);
      settings_writer.FlushBuffer();
    }
    writer->WriteInteger(index);
    writer->WriteInteger(settings.Size());
    writer->Write(settings.Memory(), settings.Size());
  }
  write_block(writer);
  Quorinutils::prop_writer_t(writer).write_properties(builder, &kDepthFactsList);
  vcl::TChartSeries* src = builder->SrcSeries();
  writer->WriteBoolean(src && src->Owner() == builder);
}

void notify_chart_t::_restore_state(vcl::TReader* reader) {
  try {
    restore_state(reader);
  } catch (...) {
    builder_->end_keeping(false);
    throw;
  }
  builder_->end_keeping(false);
}

void notify_chart_t::restore_state(vcl::TReader* reader) {
  TQuorinChartBuilder* builder = builder_;
  auto read_indexes = [reader] {
    std::vector<int32_t> indexes(static_cast<size_t>(std::max(reader->ReadInteger(), 0)));
    for (int32_t& index : indexes) index = reader->ReadInteger();
    return indexes;
  };
  const int32_t source = reader->ReadInteger();
  const std::vector<int32_t> depth = read_indexes();
  const std::vector<int32_t> on_chart = read_indexes();
  std::vector<std::pair<int32_t, std::vector<uint8_t>>> settings(
      static_cast<size_t>(std::max(reader->ReadInteger(), 0)));
  for (auto& [index, bytes] : settings) {
    index = reader->ReadInteger();
    bytes.resize(static_cast<size_t>(std::max(reader->ReadInteger(), 0)));
    reader->Read(bytes.data(), static_cast<int64_t>(bytes.size()));
  }
  read_block(reader, true, builder->kept_series(source));
  Quorinutils::prop_reader_t(reader).read_properties(builder, kDepthFactsList);
  vcl::TChartSeries* src = builder->SrcSeries();
  if (reader->ReadBoolean() && src && src->Owner() != builder) {
    if (src->Owner()) src->Owner()->RemoveComponent(src);
    builder->InsertComponent(src);
    builder->set_src_series(src);  // the builder heard of its removal from the form and let it go
  }
  // The form's series back in their places: each depth fact's, then the chart's in their order, then their
  // settings as they were.
  TDepthFacts* depth_facts = builder->DepthFacts();
  for (size_t i = 0; i < depth.size() && static_cast<int>(i) < depth_facts->Count(); ++i)
    if (depth[i] >= 0) depth_facts->Items(static_cast<int>(i))->SetSeries(builder->kept_series(depth[i]));
  for (const int32_t index : on_chart)
    if (vcl::TChartSeries* series = builder->kept_series(index)) series->SetParentChart(builder->Chart());
  for (const auto& [index, bytes] : settings) {
    vcl::TChartSeries* series = builder->kept_series(index);
    if (!series) continue;
    vcl::TMemoryStream stream;
    stream.Write(bytes.data(), static_cast<int64_t>(bytes.size()));
    stream.SetPosition(0);
    vcl::TReader settings_reader(&stream, 4096);
    Quorinutils::prop_reader_t::reset_properties(series, nullptr);
    reset_nested(series, {}, kSeriesData, 0);
    Quorinutils::prop_reader_t(&settings_reader).read_properties(series);
  }
}

void notify_chart_t::_state_dropped(bool went_through) {
  builder_->end_keeping(went_through);
}

void notify_chart_t::_read_component(vcl::TReader* reader) {
  read_block(reader, false, nullptr);
}

void notify_chart_t::read_block(vcl::TReader* reader, bool restoring, vcl::TChartSeries* own_source) {
  TQuorinChartBuilder* builder = builder_;
  const int32_t version = reader->ReadInteger();
  if (version < 1100) return;
  builder->view()->set_active(false);
  if (version < 2000) return;
  Quorinutils::prop_reader_t props(reader);
  Quorinutils::prop_reader_t::reset_properties(builder->ViewSettings(), &kViewList);
  props.read_properties(builder->ViewSettings(), kViewList);
  builder->delete_all_series();
  builder->DepthFacts()->Clear();
  builder->set_src_series(read_source_series(builder, reader, own_source));
  Quorinutils::prop_reader_t::reset_properties(builder, &kBuilderList);
  props.read_properties(builder, kBuilderList);
  // The chart's own values go back to their defaults before the stored ones apply. "DepthAxis" is left out:
  // on this chart it is the builder's depth slot, just restored with the builder list, and setting it back to
  // its default would push the horizontal slot off a stored vertical axis.
  if (vcl::TCustomChart* chart = builder->Chart()) {
    names_t reset;
    for (const std::string& name : kChartList)
      if (name != "DepthAxis") reset.push_back(name);
    Quorinutils::prop_reader_t::reset_properties(chart, &reset);
    // Given back from a kept state, every setting under them too: what a file's block left there goes.
    if (restoring) reset_nested(chart, reset, {}, 0);
    props.read_properties(chart, kChartList);
  }
}

void notify_chart_t::_check_restored() {
  // The single fact names one of the view's facts; the view's own facts are checked by the view.
  const std::string& name = builder_->SingleFact();
  if (!name.empty() && !builder_->view()->Facts()->Find(name, false)) throw EOLAPResError(msg_field_not_found, {name});
}

// ---- read_series and registration ----

void register_series_classes() {
  vcl::RegisterSeriesClasses();
}

vcl::TChartSeries* read_series(vcl::TReader* reader, vcl::TComponent* owner) {
  register_series_classes();
  const std::string class_name = reader->ReadString();
  reader->ReadString();  // the stored name is not applied: the restored series is nameless
  vcl::TClass cls = vcl::FindClass(class_name);
  // Only series classes: a stored block must not make any other registered component.
  if (!cls->InheritsFrom(vcl::TChartSeries::StaticClass()))
    throw vcl::EClassNotFound("Class " + class_name + " not found");
  std::unique_ptr<vcl::TComponent> component(QCreateComponent(cls, owner));
  Quorinutils::prop_reader_t(reader).read_data(component.get());
  return static_cast<vcl::TChartSeries*>(component.release());
}

vcl::TClass QChartClass() {
  return TQuorinChart::StaticClass();
}

namespace Qchartbuilder {
void Register() {
  vcl::RegisterComponents("Quorin Cube", {TQuorinChart::StaticClass()});
}
}  // namespace Qchartbuilder

// ---- TQuorinChart ----

TQuorinChart::TQuorinChart(vcl::TComponent* owner) : vcl::TChart(owner), builder_(new TQuorinChartBuilder(this)) {
  builder_->set_chart(this);
}

TQuorinChart::~TQuorinChart() {
  TQuorinChartBuilder* builder = builder_;
  builder_ = nullptr;
  builder->Free();
}

void TQuorinChart::Loaded() {
  vcl::TChart::Loaded();
  if (!builder_->gate_open()) return;
  // The builder's view is no component of the form: the notices it let pass while the chart was loading (its
  // slice set by a reference, the slice's own loading) are caught up here, as a view read from a form does when
  // it is loaded itself. Without this its dimensions stay unlinked and the chart stays empty.
  TQuorinView* chart_view = builder_->view();
  if (TQuorinSlice* slice = chart_view->Slice()) chart_view->comp_changed(slice, nb_all);
  chart_view->do_on_loaded();
  builder_->rebuild_chart();
}

void TQuorinChart::Published(vcl::TPropList& p) {
  p.Add<TQuorinChart>("ViewSettings", &TQuorinChart::get_view_settings, &TQuorinChart::set_v_settings);
  p.Add<TQuorinChart>("Active", &TQuorinChart::get_active, &TQuorinChart::set_active).Stored(false);
  p.Add<TQuorinChart>("DepthFacts", &TQuorinChart::get_d_facts, &TQuorinChart::set_d_facts);
  p.Add<TQuorinChart>("SrcSeries", &TQuorinChart::get_src_series, &TQuorinChart::set_src_series);
  const char* names[3] = {"HorizontalAxis", "VerticalAxis", "DepthAxis"};
  const int defaults[3] = {ca_horizontal, ca_fact, ca_vertical};
  for (int i = 0; i < 3; ++i)
    p.Add<TQuorinChart>(
         names[i], [i](TQuorinChart* c) { return c->get_axis(i); },
         [i](TQuorinChart* c, TChartAxisType v) { c->set_axis(i, v); })
        .Default(defaults[i]);
  p.Add<TQuorinChart>("SingleFact", &TQuorinChart::get_s_fact, &TQuorinChart::set_s_fact);
}

}  // namespace Quorincube
