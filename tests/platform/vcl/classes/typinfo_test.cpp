/*
 * Checks how published properties are listed, found, set and streamed through run-time type
 * information. Small classes register their fields in a static Published function, and the tests
 * read the resulting lists back with GetPropList and GetPropInfo. The chart classes share one
 * base, so that replacing, moving and refusing inherited names can be compared with the base's own
 * list. The last test takes the stored predicate through to TWriter and measures its effect in
 * bytes.
 */
#include "vcl/classes/typinfo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vcl/classes/filer.h"
#include "vcl/classes/persistent.h"
#include "vcl/classes/streams.h"

namespace typinfo_test {

enum class TAxis : uint8_t { ax_x, ax_y };
// The names go by ordinal, so they must stay in the order of the enumerators: ordinal 1 has to
// read "ax_y".
VCL_ENUM(TAxis, "ax_x", "ax_y")

using namespace vcl;

class TChartBase : public TPersistent {
  VCL_CLASS(TChartBase, TPersistent)
  int32_t DepthAxis = 0;
  std::string Title;
  int32_t Scale = 1;
  // The predicate and the field's initial value must agree on 1, or an untouched object would
  // stream its Scale.
  bool IsScaleStored() const { return Scale != 1; }
  static void Published(TPropList& p) {
    p.Add<TChartBase>("DepthAxis", &TChartBase::DepthAxis, &TChartBase::DepthAxis);
    p.Add<TChartBase>("Title", &TChartBase::Title, &TChartBase::Title);
    p.Add<TChartBase>("Scale", &TChartBase::Scale, &TChartBase::Scale).Stored(&TChartBase::IsScaleStored);
  }
};

// Hides the base's DepthAxis under the same name with another type, and adds its own property.
class TChartMine : public TChartBase {
  VCL_CLASS(TChartMine, TChartBase)
  TAxis Axis = TAxis::ax_x;
  int32_t Level = 0;
  static void Published(TPropList& p) {
    // Names compare without regard to case, so this replaces the inherited "DepthAxis" instead of
    // adding a fifth property.
    p.Add<TChartMine>("DEPTHAXIS", &TChartMine::Axis, &TChartMine::Axis);
    // The null setter makes Level read-only, which is why SetOrdProp on it must throw.
    p.Add<TChartMine>(
         "Level", [](TChartMine* c) { return c->Level; }, nullptr)
        .Index(1);
  }
};

TEST(TypInfo, OrderRedeclarationAndLookup) {
  const auto& props = GetPropList(TChartMine::StaticClass());
  ASSERT_EQ(props.size(), 4u);
  EXPECT_EQ(props[0]->Name, "DEPTHAXIS");  // keeps the base's place
  EXPECT_EQ(props[0]->PropType, TypeInfo<TAxis>());
  EXPECT_EQ(props[3]->Name, "Level");
  EXPECT_EQ(props[3]->Index, 1);
  EXPECT_FALSE(props[3]->HasSetter());
  // The base's own list still shows the integer, untouched by the redefinition in the derived
  // class.
  EXPECT_EQ(GetPropInfo(TChartBase::StaticClass(), "depthaxis")->PropType, TypeInfoInteger());
  EXPECT_EQ(GetPropInfo(TChartMine::StaticClass(), "nothing"), nullptr);
  EXPECT_EQ(GetEnumName(TypeInfo<TAxis>(), 1), "ax_y");
  EXPECT_EQ(GetEnumValue(TypeInfo<TAxis>(), "AX_Y"), 1);
  EXPECT_EQ(GetEnumName(TypeInfo<TAxis>(), 7), "");

  TChartMine c;
  SetEnumProp(&c, "DepthAxis", "ax_y");
  EXPECT_EQ(c.Axis, TAxis::ax_y);
  // The write went to the derived Axis field; the hidden base field keeps its 0.
  EXPECT_EQ(c.DepthAxis, 0);
  EXPECT_THROW(SetEnumProp(&c, "DepthAxis", "ax_z"), EPropertyError);
  EXPECT_THROW(SetOrdProp(&c, "Level", 3), EPropertyError);
  EXPECT_THROW(GetStrProp(&c, "Missing"), EPropertyError);
  EXPECT_THROW(GetStrProp(&c, props[0]), EPropertyError);  // wrong kind
}

// A class that lists a base's properties among its own: Redeclare moves one with the base's access, MovesHere a
// redefinition; a name the base does not publish is refused when the list is built.
class TChartMoved : public TChartBase {
  VCL_CLASS(TChartMoved, TChartBase)
  int32_t Depth = 0;
  static void Published(TPropList& p) {
    p.Add<TChartMoved>("Depth", &TChartMoved::Depth, &TChartMoved::Depth);
    p.Redeclare("Title");
    // Without MovesHere the redefinition would stay in the base's first place, as it does in
    // TChartMine.
    p.Add<TChartMoved>("DepthAxis", &TChartMoved::Depth, &TChartMoved::Depth).Default(0).MovesHere();
  }
};

class TChartWrong : public TChartBase {
  VCL_CLASS(TChartWrong, TChartBase)
  static void Published(TPropList& p) { p.Redeclare("Subtitle"); }
};

TEST(TypInfo, RedeclaredPropertiesTakeTheirOwnPlace) {
  std::vector<std::string> names;
  for (const TPropInfo* p : GetPropList(TChartMoved::StaticClass())) names.push_back(p->Name);
  EXPECT_EQ(names, (std::vector<std::string>{"Scale", "Depth", "Title", "DepthAxis"}));
  // Redeclare reuses the base's TPropInfo itself, so the two pointers are equal.
  EXPECT_EQ(GetPropInfo(TChartMoved::StaticClass(), "Title"), GetPropInfo(TChartBase::StaticClass(), "Title"));
  EXPECT_EQ(GetPropInfo(TChartMoved::StaticClass(), "DepthAxis")->Default, 0);
  EXPECT_THROW(GetPropList(TChartWrong::StaticClass()), EInvalidOperation);
}

TEST(TypInfo, StoredPredicateDecidesWhatIsWritten) {
  TChartBase c;
  const TPropInfo* scale = GetPropInfo(&c, "Scale");
  EXPECT_FALSE(IsStoredProp(&c, scale));
  c.Scale = 3;
  EXPECT_TRUE(IsStoredProp(&c, scale));
  auto written = [&] {
    // Each call writes to a fresh stream, so two sizes differ only by what the object's state
    // adds.
    TMemoryStream m;
    TWriter w(&m);
    w.WriteProperties(&c);
    return m.Size();
  };
  int64_t with = written();
  c.Scale = 1;
  // "Scale" + its value: a length byte, five letters, vaInt8 and one byte.
  EXPECT_EQ(with - written(), 1 + 5 + 2);
}

}  // namespace typinfo_test
