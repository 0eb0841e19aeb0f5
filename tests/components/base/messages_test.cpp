/*
 * Checks how numbered message texts become exceptions. A text is looked up by id through a
 * replaceable provider, filled in with the caller's arguments and stored in an exception beside
 * its numeric code. The later tests throw through the engine call wrappers and check which
 * exception type, code and text come out on the other side. The provider is shared by the whole
 * process, so a test that swaps it must put the old one back before later tests read the built-in
 * texts.
 */
#include "components/base/exceptions.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "components/base/messages.h"

using namespace Quorincube;

namespace {

// Restores the built-in provider however a test ends.
struct ProviderGuard {
  // Holds the provider that was active before this guard, which the destructor installs again.
  TResourceProc saved;
  explicit ProviderGuard(TResourceProc p) : saved(set_resource_proc(std::move(p))) {}
  ~ProviderGuard() { set_resource_proc(saved); }
};

}  // namespace

// Pins ids, texts and order together. The order is the stored one and not numeric: 94 and 93 come
// before 92. Both the raw table and the lookup through the default provider must give the same
// text, so an edit to the table has to be repeated here exactly.
TEST(MessageTable, PinnedWholeInStoredOrder) {
  const std::vector<std::pair<int, std::string>> expected = {
      {11, "Field '%s' already exists."},
      {12, "Field '%s' not found."},
      {13, "Type of field '%s' is incorrect."},
      {14, "Unsupported field type '%s'(%d)."},
      {15, "Invalid value '%s' of parameter '%s' in method %s."},
      {16, "Value '%s' of parameter '%s' in method %s is out of range."},
      {17, "Item %d has empty FieldName in collection '%s%s'."},
      {31, "There are no fields defined in the cube."},
      {32, "There are no facts defined in the cube."},
      {33, "There are no dimensions defined in the cude."},
      {34, "Cannot perform operation on inactive cude."},
      {35, "Field '%s' defined in a cube is not found in a dataset."},
      {36, "Field name '%s' defined in the cube is case unmatched to dataset field."},
      {37, "No DataSet is defined for the cube."},
      {38, "There are no fields defined in the DataSet."},
      {39, "Field '%s' is of unsupported type {%d}."},
      {40, "No data has been added into data cursor."},
      {41, "Error 0x%x compiling formula '%s': '%s' at line %d, pos %d."},
      {42, "Cannot perform operation on active cude."},
      {43, "Unknown parameter '%s' in formula in fact %s."},
      {44, "Circular reference in fact '%s'."},
      {45, "No source field is defined for the dimension '%s'."},
      {46, "No source field/fact is defined for the fact '%s'."},
      {47, "Fact '%s' has incorrect aggregator."},
      {48, "Invalid imported data struct."},
      {49, "Or invalid path %s."},
      {50, "Error on loading %s."},
      {51, "Base dimension '%s' already exists."},
      {52, "Field '%s' can not be at once dimension and fact"},
      {71, "No cube is defined for a slice."},
      {72, "Fact '%s' defined in the slice is not found in the cube."},
      {73, "Dimension '%s' defined in the slice is not found in the cube."},
      {74, "There are no dimensions defined in the slice."},
      {75, "There are no facts defined in the slice."},
      {76, "Cannot perform operation on inactive slice."},
      {77, "There is no field found at axis = %d, position = %d."},
      {78, "All dimension are in the outside area."},
      {79, "Cannot perform operation on active slice."},
      {80, "Value '%s' not found in dimension '%s'."},
      {81, "Error setting filter, it now updating by other process."},
      {91, "No slice is defined for the view."},
      {94, "Fact '%s' defined in the view is not found in the cube."},
      {93, "All facts in the view are invisible."},
      {92, "There are no facts defined in the view."},
      {95, "Cannot perform operation on inactive view."},
      {96, "Dimension '%s' is outside the view. It cannot be expanded/collapsed."},
      {97, "Cannot perform operation on active view."},
      {98, "QuorinView: no field found in axis = %d, position = %d."},
      {111, "No view is defined for the grid."},
      {112, "Cannot perform operation on inactive view."},
      {131, "Cannot perform operation on inactive chart."},
      {132, "Cannot perform operation on active chart."},
      {151, "QuorinCubeLite: no datasource is assigned."},
      {152, "Cannot find datasource '%s' on parent form {frame}."},
      {153, "No DataSet is defined in datasource '%s'."},
      {311, "Recreate fields in olapcube?"},
      {312, "Quarter %d"},
      {313, "%d ten-days"},
      {314, "%d week"},
      {331, "Recreate dims in olapslice?"},
      {332, "Recreate facts in olapslice?"},
      {352, "Recreate facts in olapview?"},
      {371, "Totals"},
      {372, "Facts"},
      {376, "Descending"},
      {377, "Totals on/off."},
      {378, "Collapse dimension"},
      {379, "Expand dimension"},
      {380, "Move to vertical"},
      {381, "Move to horizontal"},
      {382, "Move outside"},
      {501,
       "You cannot specify individual per-dimension aggregators for a fact with af_None value of AggrID "
       "property."},
      {502, "Invalid property value '%s'."}};
  size_t n = 0;
  // The table ends at the entry whose text is null, not at a particular id.
  for (const message_entry_t* e = message_table; e->text; ++e, ++n) {
    // Stops the test before expected is indexed past its end when the table has grown.
    ASSERT_LT(n, expected.size());
    EXPECT_EQ(e->id, expected[n].first);
    EXPECT_EQ(e->text, expected[n].second);
    EXPECT_EQ(get_resource_text(uint32_t(e->id)), expected[n].second);
  }
  // The loop alone would also pass on a table that ends early, so the count is checked too. After
  // the loop n is the index of the closing entry, which carries id 65535.
  EXPECT_EQ(n, 73u);
  EXPECT_EQ(message_table[n].id, 65535);
}

// Two different fallbacks: an id the built-in provider doesn't know yields a text naming that id,
// while a provider that leaves the text empty yields the "Can't load error" form. Neither case
// raises.
TEST(MessageTable, UnknownIdsAndEmptyProviderTexts) {
  EXPECT_EQ(get_resource_text(9999), "Error: resource string (9999) not found.");
  EXPECT_EQ(format_message(9999), "Error: resource string (9999) not found.");
  ProviderGuard g([](uint32_t, std::string& text) { text.clear(); });
  EXPECT_EQ(format_message(34), "Can't load error (34) description from resource");
  EXPECT_EQ(EOLAPResError(12, {"x"}).Message(), "Can't load error (12) description from resource");
}

TEST(MessageTable, ReplacementProviderIsUsedAndPreviousReturned) {
  TResourceProc translated = [](uint32_t id, std::string& text) {
    if (id == 12)
      text = "Feld '%s' fehlt.";
    else
      default_resource_proc(id, text);
  };
  // No guard is used here, because the value returned by each swap is itself under test. The
  // second swap below both restores the built-in provider and must hand back the translated one.
  TResourceProc previous = set_resource_proc(translated);
  EXPECT_TRUE(previous.Assigned());
  EXPECT_EQ(EOLAPResError(12, {"A"}).Message(), "Feld 'A' fehlt.");
  EXPECT_EQ(set_resource_proc(previous), translated);
  EXPECT_EQ(EOLAPResError(12, {"A"}).Message(), "Field 'A' not found.");
}

TEST(MessageTable, MismatchedReplacementTextRaisesCleanly) {
  // A translation that asks for a number where the callers pass a name, or for more arguments than given.
  for (const char* bad : {"Feld %d fehlt.", "Feld '%s' '%s' fehlt.", "%n"}) {
    // The guard lives for one pass of the loop, so each bad text is installed over the original
    // provider and removed before the next one.
    ProviderGuard g([bad](uint32_t, std::string& text) { text = bad; });
    // The text is formatted while the exception is being constructed, so a mismatch surfaces as
    // EConvertError and no EOLAPResError comes into being.
    EXPECT_THROW(EOLAPResError(12, {"A"}), vcl::EConvertError) << bad;
  }
}

TEST(Exceptions, CodesAndTexts) {
  // Without an explicit code an exception carries -1; with a code alone its text stays empty.
  EXPECT_EQ(OLAPException("plain").code(), -1);
  EXPECT_EQ(OLAPException("plain").Message(), "plain");
  EXPECT_EQ(OLAPException("n=%d s=%s", {5, "x"}).Message(), "n=5 s=x");
  EXPECT_EQ(OLAPException(7).Message(), "");
  EXPECT_EQ(OLAPException(7).code(), 7);
  // The code and the message id are independent: the text comes from entry 50 while code() stays
  // 9.
  EXPECT_EQ(OLAPException(9, msg_id{50}, {"f.cube"}).Message(), "Error on loading f.cube.");

  EOLAPResError res(34);
  // A resource error's code is its message id added to 0x10000000: 34 is 0x22, giving 0x10000022.
  // The parameter errors below use the bare id, 16.
  EXPECT_EQ(res.code(), 0x10000022);
  EXPECT_EQ(res.Message(), "Cannot perform operation on inactive cude.");

  EOLAPParamOutOfRange range("pos", "get_dim", -3);
  EXPECT_EQ(range.code(), 16);
  // The constructor takes parameter, method, value, but the text names the value first, so the
  // arguments are reordered on the way into the format.
  EXPECT_EQ(range.Message(), "Value '-3' of parameter 'pos' in method get_dim is out of range.");
  EXPECT_EQ(EOLAPInvalidParam::res_id(), 15);
  EXPECT_EQ(EOLAPInvalidParam("p", "m", "v").Message(), "Invalid value 'v' of parameter 'p' in method m.");

  OLAPException e("a");
  e.set_mess("b%d", {2});
  EXPECT_EQ(e.Message(), "b2");
  EXPECT_EQ(EDeletedObject().Message(), "weakly-referenced object no longer exists");
  // The unsigned value doesn't fit a positive int32_t; code() keeps the same 32 bits and reads as
  // negative.
  EXPECT_EQ(EOLAPWinInet(0x80004005, "net").code(), int32_t(0x80004005));
}

TEST(Exceptions, CompileErrorIsMessage41WithLowerCaseHex) {
  VXOLAP::calccomp_error_t err;
  err.code = 0x3002a;
  err.line = 2;
  err.column = 7;
  err.message = "syntax error";
  compile_err_t e("a+*b", err);
  EXPECT_EQ(e.code(), 0x3002a);
  EXPECT_EQ(e.Message(), "Error 0x3002a compiling formula 'a+*b': 'syntax error' at line 2, pos 7.");
  EXPECT_EQ(e.descr().formula, "a+*b");
  // The code is printed as an unsigned 32-bit number, so -1 appears as eight f digits.
  err.code = -1;
  EXPECT_EQ(compile_err_t("f", err).Message(),
            "Error 0xffffffff compiling formula 'f': 'syntax error' at line 2, pos 7.");
}

TEST(Exceptions, BoundaryConversions) {
  // Engine errors keep their code; standard errors get code -1; class-library errors pass unchanged.
  try {
    // The coded wrapper keeps 0x40005; the plain wrapper further down turns the same engine error
    // into OLAPSTDException with code -1.
    call_engine_coded([] { throw VXOLAP::olap_error<std::out_of_range>(0x40005, "bad dim"); });
    FAIL();
  } catch (const EOLAPEngine& e) {
    EXPECT_EQ(e.code(), 0x40005);
    EXPECT_NE(e.Message().find("out_of_range"), std::string::npos);
    // The text starts with the type name, so only the tail is compared exactly: ": bad dim" is 9
    // characters.
    EXPECT_EQ(e.Message().substr(e.Message().size() - 9), ": bad dim");
  }
  try {
    call_engine([] { throw VXOLAP::olap_error<std::out_of_range>(0x40005, "bad dim"); });
    FAIL();
  } catch (const OLAPSTDException& e) {
    EXPECT_EQ(e.code(), -1);
    EXPECT_EQ(e.Message().substr(e.Message().size() - 9), ": bad dim");
  }
  try {
    call_engine([] { throw std::runtime_error("boom"); });
    FAIL();
  } catch (const OLAPSTDException& e) {
    EXPECT_EQ(e.Message(), "std::runtime_error: boom");
  }
  EXPECT_THROW(call_engine([] { throw vcl::EReadError("r"); }), vcl::EReadError);
  EXPECT_THROW(call_engine([] { throw EOLAPResError(34); }), EOLAPResError);
  // When nothing is thrown, the callable's result passes through the wrapper.
  EXPECT_EQ(call_engine([] { return 5; }), 5);

  std::runtime_error std_error("inner");
  EXPECT_EQ(OLAPSTDException(std_error, "Error reading matadata from stream: %s").Message(),
            "Error reading matadata from stream: std::runtime_error: inner");
  VXOLAP::olap_error<std::runtime_error> engine(0x80001, "not a cube");
  EOLAPEngine_ ctx(engine, " (while loading x)");
  EXPECT_EQ(ctx.code(), 0x80001);
  // The context is appended straight after the engine's text: 10 characters of "not a cube" plus
  // 18 of context make the 28 compared.
  EXPECT_EQ(ctx.Message().substr(ctx.Message().size() - 28), "not a cube (while loading x)");
}

TEST(Exceptions, CloneKeepsTheDynamicType) {
  // The clone is held through the base class and outlives the temporary it was made from.
  // Rethrowing must still raise the derived type; a copy sliced to the base would fail the check.
  std::unique_ptr<vcl::Exception> c = EOLAPResError(11, {"F"}).clone();
  EXPECT_THROW(c->rethrow(), EOLAPResError);
  EXPECT_THROW(OLAPLoadException("x").clone()->rethrow(), OLAPLoadException);
}

TEST(Exceptions, NilFormatCountsAsEmpty) {
  // A null format gives an empty text instead of being read, and a code passed along with it is
  // kept.
  const char* none = nullptr;
  EXPECT_EQ(OLAPException(none, {}).Message(), "");
  EXPECT_EQ(OLAPException(3, none, {}).code(), 3);
}
