/*
 * Compiles formula text into the slot code of the stack machine in a single parse, followed by a
 * closing pass. The parser works through _data_t, whose methods append code as constructs are
 * recognized and describe each operand by its start, length and kind. Those descriptors let later
 * steps fold constants, patch an opcode or cut code that is already emitted. Names are interned in
 * one map that also holds parameter numbers. compile() prepares the state, runs the parser and
 * then lets finish() settle parameters, dependencies and stack depth.
 */
#include "olap/formula/calc_compiler.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "olap/formula/calc_compiler_data.h"

namespace VXOLAP {

bool calc_run_parser(CalcCompiler::_data_t* d);  // the generated parser

namespace {
// Opcodes for which binary() refuses a constant zero or NaN on the right.
bool is_division(int32_t op) {
  return op == OP_DIV || op == OP_DIVI || op == OP_MOD || op == OP_DIVP;
}
}  // namespace

// Builds the name shown in errors: components a and b with final name c give "a.b.c".
std::string _calc_qualname_t::joined() const {
  std::string out;
  for (const std::string* c : components) {
    out += *c;
    out += '.';
  }
  if (final_name) out += *final_name;
  return out;
}

// Dereferences lexer_ and local_, so init() must have run before.
CalcCompiler::_data_t::_data_t(CalcCompiler& c)
    : compiler(c), lexer(*c.lexer_), formula(new CompiledFormula(c.local_->serial())) {}

// Writes *number or *name only for tokens that carry one; for other tokens both stay untouched.
int CalcCompiler::_data_t::next_token(double* number, const std::string** name) {
  int token = lexer.yylex();
  switch (token) {
    case calc_token::NUMBER: *number = lexer.number(); break;
    case calc_token::IDENTIFIER:
    case calc_token::NAMED_CONSTANT:
    case calc_token::PARAMETER:
    case calc_token::LAST_PARAMETER: *name = intern(lexer.name()); break;
    default: break;
  }
  return token;
}

// A new name is stored with 0, meaning "not a parameter"; a known one keeps its number. Callers
// hold the returned pointer across later inserts, so the map's keys must not move.
const std::string* CalcCompiler::_data_t::intern(const char* name) {
  return &names.emplace(name, 0).first->first;
}

// Only records the error, replacing an earlier one; the calling method still has to return false.
void CalcCompiler::_data_t::fail(int32_t code, const char* message, const std::string& token) {
  calccomp_error_t& e = compiler.error_;
  e.clear();
  e.code = code;
  e.message = message ? message : "";
  e.token = token;
}

// A new name gets the next number; a known parameter only updates its by-reference flag.
int32_t CalcCompiler::_data_t::declare_parameter(const std::string* name, bool by_reference) {
  // Parameter numbers start at 1 because 0 marks a name that is no parameter. Code operands use
  // number - 1, so the first parameter is operand 0.
  int32_t& number = names[*name];
  if (number == 0) {
    parameters.push_back({name, by_reference});
    number = int32_t(parameters.size());
  } else {
    parameters[size_t(number - 1)].by_reference = by_reference;
  }
  return number;
}

bool CalcCompiler::_data_t::binary(int32_t op, const _calc_expression_t& a, const _calc_expression_t& b,
                                   _calc_expression_t* out) {
  // Tested before folding, so 1/0 is an error instead of a folded infinity. A divisor that is not
  // constant passes here whatever value it later takes.
  if (is_division(op) && b.kind == _calc_expression_t::CONSTANT && (b.value == 0 || std::isnan(b.value))) {
    fail(20, "Division by zero");
    return false;
  }
  // Both operands sit at the end of the code, so cutting at a.start drops the two. For 2 + 3, four
  // slots (two PUSHC pairs) are replaced by one pair holding 5.
  if (a.kind == _calc_expression_t::CONSTANT && b.kind == _calc_expression_t::CONSTANT) {
    cut_code(a.start);
    *out = push_constant(calc_binary(op, a.value, b.value));
    return true;
  }
  // The operands' code stays and the operator follows it: a parameter (1 slot) plus a constant (2
  // slots) gives length 4.
  emit(op, 0);
  *out = {_calc_expression_t::COMPUTED, std::min(a.start, b.start), a.length + b.length + 1, 0, nullptr};
  return true;
}

void CalcCompiler::_data_t::negate(const _calc_expression_t& a, _calc_expression_t* out) {
  if (a.kind == _calc_expression_t::CONSTANT) {
    double v = calc_neg(a.value);
    // The raw value is the slot after PUSHC; overwriting it there avoids a NEG and leaves the
    // constant available for further folding.
    formula->code_[size_t(a.start) + 1] = _calc_slot_t::raw_double(v);
    *out = a;
    out->value = v;
    return;
  }
  emit(OP_NEG, 0);
  *out = {_calc_expression_t::COMPUTED, a.start, a.length + 1, 0, nullptr};
}

_calc_expression_t CalcCompiler::_data_t::push_constant(double value) {
  int32_t start = code_length();
  emit(OP_PUSHC, 1);
  emit_raw(_calc_slot_t::raw_double(value));
  return {_calc_expression_t::CONSTANT, start, 2, value, nullptr};
}

bool CalcCompiler::_data_t::parameter_reference(const std::string* name, _calc_expression_t* out) {
  // Outside a lambda, the first use of a name declares it. In a lambda only header names have a
  // number, so another name fails below.
  if (!formula->is_lambda()) declare_parameter(name, false);
  int32_t number = names[*name];
  if (number == 0) {
    fail(25, "Unknown identifier");
    return false;
  }
  int32_t start = code_length();
  // Whether the parameter is by reference may only emerge from a later call, so PUSHPVAL is
  // provisional and finish() turns it into PUSHP for by-value parameters.
  emit(OP_PUSHPVAL, number - 1);
  *out = {_calc_expression_t::PARAMETER_REF, start, 1, 0, name};
  return true;
}

// The whole path must resolve inside one context: if the local one has the first component but not
// the second, the search restarts at the global root. Equal serials count as the same context and
// skip the second walk.
CalcContext* CalcCompiler::_data_t::context_path(const _calc_qualname_t& q) {
  auto walk = [&](CalcContext* from) -> CalcContext* {
    for (const std::string* c : q.components) {
      from = from->subcontext(*c);
      if (!from) return nullptr;
    }
    return from;
  };
  CalcContext* local = compiler.local_.get();
  CalcContext* global = compiler.global_.get();
  CalcContext* found = walk(local);
  if (!found && global->serial() != local->serial()) found = walk(global);
  if (!found) fail(17, "Namespace is not found", q.joined());
  return found;
}

bool CalcCompiler::_data_t::constant(const std::string* name, _calc_qualname_t* qualified, double* value) {
  if (qualified) {
    CalcContext* context = context_path(*qualified);
    if (!context) return false;
    *value = context->constant_at(context->lookup(*qualified->final_name));
    return true;
  }
  CalcContext* local = compiler.local_.get();
  CalcContext* global = compiler.global_.get();
  // A local constant hides a global one, and either hides a built-in. Absence is recognized by one
  // exact NaN bit pattern, so a constant holding a different NaN still counts as found.
  double v = local->constant_at(local->lookup(*name));
  if (is_not_computed(v) && global->serial() != local->serial()) v = global->constant_at(global->lookup(*name));
  if (is_not_computed(v)) {
    const _calc_builtin_t* builtin = find_builtin(name->c_str(), false);
    if (!builtin) {
      fail(17, "Constant is not found", *name);
      return false;
    }
    v = builtin->value;
  }
  *value = v;
  return true;
}

// The object is owned by qualnames and allocated separately, so the raw pointer stays valid while
// the vector grows and until this _data_t is destroyed.
_calc_qualname_t* CalcCompiler::_data_t::new_qualname(const std::string* first) {
  qualnames.push_back(std::make_unique<_calc_qualname_t>());
  qualnames.back()->components.push_back(first);
  return qualnames.back().get();
}

_calc_fncall_t* CalcCompiler::_data_t::new_call(const std::string* name, _calc_qualname_t* qualified) {
  calls.push_back(std::make_unique<_calc_fncall_t>());
  calls.back()->name = name;
  calls.back()->qualified = qualified;
  return calls.back().get();
}

// Only the first call of a text can be a function header.
void CalcCompiler::_data_t::function_unq_opened() {
  if (!compiler.header_flag_) return;
  // Lowered at the first opening, so later calls in the text leave the lexer state alone;
  // compile() raises it again.
  compiler.header_flag_ = false;
  lexer.push_state(CalcLexer::PARAM_NAME);
}

// A header name is compiled like an argument; declare_lambda removes its code again.
void CalcCompiler::_data_t::header_name(_calc_fncall_t* call, const std::string* name) {
  int32_t number = declare_parameter(name, false);
  // The same code and descriptor as parameter_reference() produces, so the entry can also serve
  // emit_call() as an ordinary argument.
  int32_t start = code_length();
  emit(OP_PUSHPVAL, number - 1);
  call->args.push_back({_calc_expression_t::PARAMETER_REF, start, 1, 0, name});
}

bool CalcCompiler::_data_t::declare_lambda(_calc_fncall_t* call) {
  if (!call->args.empty()) {
    int32_t n = int32_t(call->args.size());
    // A repeated name gets its old number, so any repeat leaves the last number below the count.
    // Header a, a, b gives 1, 1, 2, and 2 < 3 fails; a, b, c ends at 3 and passes.
    if (names[*call->args.back().name] < n) {
      fail(24, "Duplicate parameter name");
      return false;
    }
    // Removes the pushes emitted for the header names; their parameter numbers remain declared.
    cut_code(call->args.front().start);
  }
  formula->name_ = *call->name;
  formula->flags_ |= CompiledFormula::kLambda;
  return true;
}

bool CalcCompiler::_data_t::emit_call(_calc_fncall_t* call, _calc_expression_t* out) {
  // 1. Find the function.
  CalcAction* action = nullptr;
  const _calc_builtin_t* builtin = nullptr;
  std::string shown;
  if (call->qualified) {
    CalcContext* context = context_path(*call->qualified);
    if (!context) return false;
    action = context->function_at(context->lookup(*call->qualified->final_name));
    shown = call->qualified->joined();
  } else {
    CalcContext* local = compiler.local_.get();
    CalcContext* global = compiler.global_.get();
    action = local->function_at(local->lookup(*call->name));
    if (!action && global->serial() != local->serial()) action = global->function_at(global->lookup(*call->name));
    // Built-ins are tried only for unqualified names, and only when neither context has an action
    // under that name.
    if (!action) builtin = find_builtin(call->name->c_str(), true);
    shown = *call->name;
  }
  CalcCallable* callable = dynamic_cast<CalcCallable*>(action);
  if (!callable && !builtin) {
    fail(17, "Function is not found", shown);
    return false;
  }
  // 2. Count the arguments.
  int32_t n = int32_t(call->args.size());
  int32_t min_args = builtin ? builtin->min_args : callable->min_args();
  int32_t max_args = builtin ? builtin->max_args : callable->max_args();
  if (n < min_args) {
    fail(21, "Too few parameters in call");
    return false;
  }
  if (max_args >= 0 && n > max_args) {
    fail(22, "Too many parameters in call");
    return false;
  }
  // 3. By-reference arguments pass the caller's parameter itself.
  if (callable) {
    for (int32_t i = 0; i < n; ++i) {
      // Only a bare parameter qualifies, since its code is exactly one PUSHPVAL slot that can be
      // patched below.
      if (!callable->by_reference(i)) continue;
      const _calc_expression_t& arg = call->args[size_t(i)];
      if (arg.kind != _calc_expression_t::PARAMETER_REF) {
        fail(23, "Parameter must be an identifier, not expression");
        return false;
      }
      formula->code_[size_t(arg.start)].opcode = OP_PUSHP;
      // The caller's own parameter must then be by reference as well, so the requirement passes up
      // to whoever calls this formula.
      declare_parameter(arg.name, true);
    }
  }
  // 4. The call's descriptor, 5. its code.
  int32_t start = n > 0 ? call->args.front().start : code_length();
  *out = {_calc_expression_t::COMPUTED, start, code_length() - start + 2, 0, nullptr};
  // The length stored above already includes the two slots emitted here: a one-slot argument gives
  // 1 + 2 = 3.
  if (builtin) {
    emit(OP_BUILTIN, n);
    emit_raw(_calc_slot_t::raw_pointer(builtin));
  } else if (auto* callee = dynamic_cast<CompiledFormula*>(callable)) {
    // The slot holds a bare address inside the callee's code, so the callee is recorded as a
    // dependency that finish() hands to the formula as a counted reference.
    dependencies.emplace_back(callee);
    // Keeps the deepest callee's depth, from which finish() starts its own count.
    formula->max_stack_depth_ = std::max(formula->max_stack_depth_, callee->max_stack_depth());
    emit(OP_CALL, n);
    emit_raw(_calc_slot_t::raw_pointer(callee->code().data()));
  } else {
    dependencies.emplace_back(callable);
    emit(OP_EXTCALL, n);
    emit_raw(_calc_slot_t::raw_pointer(callable));
  }
  return true;
}

CalcCompiler::CalcCompiler(nucla::PTDirectSmartPtr<CalcContext> global_context,
                           nucla::PTDirectSmartPtr<CalcContext> local_context)
    : global_(std::move(global_context)), local_(std::move(local_context)) {}

CalcCompiler::~CalcCompiler() = default;

// Leaves both contexts non-null. Without a global one, a single new context serves as both, even
// if a local one was given; an existing lexer is kept.
void CalcCompiler::init() {
  if (!global_) {
    global_ = new CalcContext(0);
    local_ = global_;
  } else if (!local_) {
    local_ = global_;
  }
  if (!lexer_) lexer_ = std::make_unique<CalcLexer>();
  error_.clear();
  header_flag_ = true;
}

// A lexer error takes precedence over one recorded by fail().
const calccomp_error_t& CalcCompiler::reported_error() const {
  return lexer_ && lexer_->error().code != 0 ? lexer_->error() : error_;
}

nucla::PTDirectSmartPtr<CompiledFormula> CalcCompiler::compile(const std::string& text) {
  // Needed here already, because the lexer is fed before the other compile() runs.
  if (!lexer_) init();
  lexer().reset();
  lexer().set_input(text.data(), std::ptrdiff_t(text.size()));
  return compile();
}

namespace {

// Parameters, dependencies, PUSHPVAL -> PUSHP for by-value parameters, and the stack-depth estimate.
void finish(CalcCompiler::_data_t& d, std::vector<_calc_slot_t>& code,
            std::vector<nucla::PTDirectSmartPtr<CalcAction>>& deps, std::vector<std::string>& names,
            std::vector<bool>& by_reference, int32_t& max_depth) {
  // Copies the names, since the interned strings go away with the _data_t. The flags must be
  // complete before the opcode pass below indexes them.
  for (const auto& p : d.parameters) {
    names.push_back(*p.name);
    by_reference.push_back(p.by_reference);
  }
  // Sorting puts repeated callees side by side, so comparing with the last kept entry is enough to
  // store each once. std::less gives a total order even for pointers to unrelated objects.
  std::sort(d.dependencies.begin(), d.dependencies.end(),
            [](const auto& a, const auto& b) { return std::less<CalcAction*>()(a.get(), b.get()); });
  for (auto& dep : d.dependencies)
    if (deps.empty() || deps.back().get() != dep.get()) deps.push_back(dep);
  // Steps by whole instructions, so a raw double or address that happens to look like PUSHPVAL is
  // not rewritten.
  for (size_t i = 0; i < code.size(); i += size_t(calc_instruction_length(code[i])))
    if (code[i].opcode == OP_PUSHPVAL && !by_reference[size_t(code[i].operand)]) code[i].opcode = OP_PUSHP;
  // Starts on top of the deepest callee and counts pushes before pops. From 3, an instruction with
  // 1 push and no pop gives running 4, deepest 4; one with 1 push and 2 pops then gives deepest 5,
  // running 3.
  int64_t running = max_depth, deepest = max_depth;
  for (size_t i = 0; i < code.size(); i += size_t(calc_instruction_length(code[i]))) {
    const _calc_opcode_t& op = calc_opcode(code[i].opcode);
    int64_t pushes = op.pushes == kCalcOperandDependent ? 0 : op.pushes;
    int64_t pops = op.pops == kCalcOperandDependent ? 0 : op.pops;
    deepest = std::max(deepest, running + pushes);
    running += pushes - pops;
  }
  // The sum is kept in 64 bits and capped here, so it cannot wrap.
  max_depth = int32_t(std::min<int64_t>(deepest, INT32_MAX));
}

}  // namespace

nucla::PTDirectSmartPtr<CompiledFormula> CalcCompiler::compile() {
  if (!lexer_) init();  // a compiler used before init() gets the same set-up rather than a crash
  error_.clear();
  header_flag_ = true;
  _data_t data(*this);
  // On failure the partly built formula is dropped and null returned; reported_error() tells why.
  if (!calc_run_parser(&data)) return nullptr;
  CompiledFormula& f = *data.formula;
  finish(data, f.code_, f.dependencies_, f.parameter_names_, f.by_reference_, f.max_stack_depth_);
  // Calls must pass exactly as many arguments as there are parameters, including those declared by
  // mere use. This follows finish(), which fills the parameter lists.
  f.min_args_ = f.max_args_ = f.parameter_count();
  return data.formula;
}

}  // namespace VXOLAP
