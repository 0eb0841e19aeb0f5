/*
 * Runs compiled formulas on a stack machine. Calculator::start() pushes a frame record above the
 * arguments, and run() then calls the handler of each instruction through kOpcodes until ip
 * becomes null and the result is popped. Each handler sets ip itself. CALL and RET nest frames
 * inside one run, while CompiledFormula::call() nests a whole run on the same engine and stack.
 * calc_binary() and find_builtin() give access to the arithmetic and the built-ins without a run.
 */
#include "olap/formula/calculator.h"

#include <charconv>
#include <cmath>
#include <stdexcept>
#include <string>

#include "olap/store/errors.h"

namespace VXOLAP {

namespace {

const _calc_slot_t* next_slot(const CalcEngine& e, int64_t n) {
  return e.ip + n;
}

void op_nop(CalcEngine& e) {
  e.ip = next_slot(e, calc_instruction_length(*e.ip));
}

void op_pushp(CalcEngine& e) {
  // Copies the whole stack value, fact number included, so a parameter passed on by reference can
  // still be dereferenced by the callee.
  _calc_val_t v = e.stack[size_t(e.fp + e.ip->operand)];
  e.push(v);
  e.ip = next_slot(e, 1);
}

void op_pushpval(CalcEngine& e) {
  // Valid only for a parameter set by reference: the fact number is read and the value field
  // ignored.
  int32_t fact = e.stack[size_t(e.fp + e.ip->operand)].fact;
  e.push(e.owner->dereference(fact));
  e.ip = next_slot(e, 1);
}

void op_pushc(CalcEngine& e) {
  e.push(e.ip[1].as_double());
  e.ip = next_slot(e, 2);
}

void op_pushcm(CalcEngine& e) {
  int32_t n = e.ip->operand;
  // The constants follow the instruction in slots 1 to n; the last one ends up on top.
  for (int32_t i = 1; i <= n; ++i) e.push(e.ip[i].as_double());
  e.ip = next_slot(e, calc_instruction_length(*e.ip));
}

void op_neg(CalcEngine& e) {
  e.top() = calc_neg(e.top());
  e.ip = next_slot(e, 1);
}

template <double (*F)(double, double)>
void op_binary(CalcEngine& e) {
  // The right operand is on top. For 7 - 2 this pops 2 and overwrites the 7 with 5.
  double x = e.pop();
  e.top() = F(e.top(), x);
  e.ip = next_slot(e, 1);
}

// Pushes the frame record {return position, frame} and makes the n values below it the callee's arguments.
void enter_frame(CalcEngine& e, int32_t n, const _calc_slot_t* return_ip) {
  // sp is the index of the top value. With two arguments in slots 3 and 4, the record goes to slot
  // 5 and fp becomes 5 - 2 = 3, the first argument.
  e.push(_calc_val_t{0, 0, return_ip, e.fp});
  e.fp = e.sp - n;
}

void op_call(CalcEngine& e) {
  const _calc_slot_t* callee = e.ip[1].as_pointer<const _calc_slot_t>();
  // Execution resumes two slots on, past the CALL and the slot with the callee's address.
  enter_frame(e, e.ip->operand, e.ip + 2);
  e.ip = callee;
}

void op_ret(CalcEngine& e) {
  double result = e.pop();
  // Copied before the result is stored: without arguments fp is the record's own slot, so the next
  // line overwrites it. With arguments in slots 3 and 4, the result goes to slot 3 and sp drops to
  // 3, leaving one value in place of the arguments.
  _calc_val_t frame = e.stack[size_t(e.sp)];
  e.stack[size_t(e.fp)] = _calc_val_t{result, 0, nullptr, -1};
  e.sp = e.fp;
  e.ip = frame.ret_ip;
  e.fp = frame.saved_fp;
}

// BUILTIN and EXTCALL: the callee reads fp..sp; its result replaces the arguments.
template <class Invoke>
void call_in_place(CalcEngine& e, Invoke invoke) {
  // No frame record is pushed, so the caller's frame is kept in this local. With three arguments
  // and sp at 6, first is 4; the result is pushed back into slot 4.
  std::ptrdiff_t saved_fp = e.fp;
  std::ptrdiff_t first = e.sp - e.ip->operand + 1;
  e.fp = first;
  double result = invoke();
  // stop() has already set a null ip and reset the stack. Restoring the frame here would let the
  // stopped run continue.
  if (e.stopped()) return;
  e.fp = saved_fp;
  e.sp = first - 1;
  e.push(result);
  e.ip = next_slot(e, 2);
}

void op_builtin(CalcEngine& e) {
  const _calc_builtin_t* entry = e.ip[1].as_pointer<const _calc_builtin_t>();
  call_in_place(e, [&] { return entry->handler(e); });
}

void op_extcall(CalcEngine& e) {
  CalcCallable* callable = e.ip[1].as_pointer<CalcCallable>();
  call_in_place(e, [&] { return callable->call(e); });
}

void op_unknown(CalcEngine& e) {
  throw bad_operation("Internal error: bad calculator opcode '" + std::to_string(uint32_t(e.ip->opcode)) + "'");
}

constexpr int16_t kDep = kCalcOperandDependent;

const _calc_opcode_t kOpcodes[] = {
    {op_nop, "NOP", -1, 0, 0},
    {op_pushp, "PUSHP", 0, 1, 0},
    {op_pushpval, "PUSHPVAL", 0, 1, 0},
    {op_pushc, "PUSHC", 1, 1, 0},
    {op_pushcm, "PUSHCM", -1, kDep, 0},
    {op_neg, "NEG", 0, 0, 0},
    {op_binary<calc_add>, "ADD", 0, 0, 1},
    {op_binary<calc_sub>, "SUB", 0, 0, 1},
    {op_binary<calc_mul>, "MUL", 0, 0, 1},
    {op_binary<calc_div>, "DIV", 0, 0, 1},
    {op_binary<calc_divi>, "DIVI", 0, 0, 1},
    {op_binary<calc_mod>, "MOD", 0, 0, 1},
    {op_binary<calc_addp>, "ADDP", 0, 0, 1},
    {op_binary<calc_subp>, "SUBP", 0, 0, 1},
    {op_binary<calc_mulp>, "MULP", 0, 0, 1},
    {op_binary<calc_divp>, "DIVP", 0, 0, 1},
    {op_binary<calc_pow>, "POW", 0, 0, 1},
    {op_call, "CALL", 1, 1, kDep},
    {op_ret, "RET", 0, 0, 0},
    {op_builtin, "BUILTIN", 1, 1, kDep},
    {op_extcall, "EXTCALL", 1, 1, kDep},
    {op_unknown, "UNKNOWN", 0, 0, 0},
};
// Checks the number of rows only. Their order must follow the OP_ values too, because
// calc_opcode() uses the opcode as the index.
static_assert(sizeof(kOpcodes) / sizeof(kOpcodes[0]) == OP_UNKNOWN + 1);

// Built-in functions.

double fn_abs(CalcEngine& e) {
  return std::fabs(e.arg(0));
}
double fn_ceil(CalcEngine& e) {
  return std::ceil(e.arg(0));
}
double fn_floor(CalcEngine& e) {
  return std::floor(e.arg(0));
}

// Of equal values the first wins; a NaN never replaces, and a NaN first argument stays.
double fn_max(CalcEngine& e) {
  double best = e.arg(0);
  for (int32_t i = 1; i < e.arg_count(); ++i)
    if (e.arg(i) > best) best = e.arg(i);
  return best;
}

// Ties and NaN behave as in fn_max, since a comparison with NaN is false.
double fn_min(CalcEngine& e) {
  double best = e.arg(0);
  for (int32_t i = 1; i < e.arg_count(); ++i)
    if (e.arg(i) < best) best = e.arg(i);
  return best;
}

// Halves round away from zero. The decimal count stays a double throughout: a NaN, infinite or huge count
// must not go through an integer conversion.
double fn_round(CalcEngine& e) {
  double x = e.arg(0);
  double d = e.arg_count() > 1 ? std::trunc(e.arg(1)) : 0.0;
  // The power is taken of the absolute count, and the direction is chosen by dividing or
  // multiplying. round(1234.5, -2) gives c = 100, v = 12.345, f = 12 and the result 1200;
  // round(-2.5) takes the ceil branch and gives -3.
  double c = std::pow(10.0, std::fabs(d));
  double v = d < 0 ? x / c : x * c;
  double f = v >= 0 ? std::floor(v + 0.5) : std::ceil(v - 0.5);
  return d < 0 ? c * f : f / c;
}

double fn_sign(CalcEngine& e) {
  double x = e.arg(0);
  // NaN fails both comparisons and so yields 0.
  return x > 0 ? 1.0 : x < 0 ? -1.0 : 0.0;
}

// There is no math-error hook here: the failure is classified by the argument. A finite non-negative argument
// whose root is not finite would be a range error; every other failure (negative, infinite, NaN) is not.
double fn_sqrt(CalcEngine& e) {
  double x = e.arg(0);
  double r = std::sqrt(x);
  // After a stop, call_in_place() discards the returned r; the error value left by stop() counts
  // instead.
  if (!std::isfinite(r)) e.stop(std::isfinite(x) && x >= 0 ? kCalcSqrtRangeError : kCalcSqrtDomainError);
  return r;
}

// Must stay sorted by lower-case name, because find_builtin() searches by halving. pi has no
// handler, only a value, which marks it as a constant.
const _calc_builtin_t kBuiltins[] = {
    {"abs", fn_abs, 1, 1, 0},     {"ceil", fn_ceil, 1, 1, 0}, {"floor", fn_floor, 1, 1, 0},
    {"max", fn_max, 2, -1, 0},    {"min", fn_min, 2, -1, 0},  {"pi", nullptr, 0, 0, 3.1415926},
    {"round", fn_round, 1, 2, 0}, {"sign", fn_sign, 1, 1, 0}, {"sqrt", fn_sqrt, 1, 1, 0},
};

int ascii_lower(unsigned char c) {
  return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
}

int compare_ascii_nocase(const char* a, const char* b) {
  for (;; ++a, ++b) {
    int ca = ascii_lower(static_cast<unsigned char>(*a)), cb = ascii_lower(static_cast<unsigned char>(*b));
    // The terminating zero takes part in the comparison, so a name that is a prefix of another
    // sorts before it.
    if (ca != cb || ca == 0) return ca - cb;
  }
}

}  // namespace

const _calc_opcode_t& calc_opcode(int32_t opcode) {
  // As unsigned, a negative opcode becomes a huge number and falls into the OP_UNKNOWN row with
  // the other invalid ones.
  uint32_t op = static_cast<uint32_t>(opcode);
  return op < OP_UNKNOWN ? kOpcodes[op] : kOpcodes[OP_UNKNOWN];
}

// Uses the same calc_ functions as the op_binary rows of kOpcodes, so a folded constant equals the
// value computed at run time. Keep the two in step when an operator changes.
double calc_binary(int32_t op, double a, double b) {
  switch (op) {
    case OP_ADD: return calc_add(a, b);
    case OP_SUB: return calc_sub(a, b);
    case OP_MUL: return calc_mul(a, b);
    case OP_DIV: return calc_div(a, b);
    case OP_DIVI: return calc_divi(a, b);
    case OP_MOD: return calc_mod(a, b);
    case OP_ADDP: return calc_addp(a, b);
    case OP_SUBP: return calc_subp(a, b);
    case OP_MULP: return calc_mulp(a, b);
    case OP_DIVP: return calc_divp(a, b);
    case OP_POW: return calc_pow(a, b);
    default: throw bad_operation("Internal error: bad calculator opcode '" + std::to_string(uint32_t(op)) + "'");
  }
}

const _calc_builtin_t* find_builtin(const char* name, bool with_handler) {
  size_t lo = 0, hi = sizeof(kBuiltins) / sizeof(kBuiltins[0]);
  while (lo < hi) {
    size_t mid = (lo + hi) / 2;
    int c = compare_ascii_nocase(name, kBuiltins[mid].name);
    // Names are unique in the table, so a match of the wrong kind ends the search. "PI" is
    // compared with min, sign, round and pi, then returned only if with_handler is false.
    if (c == 0) return (kBuiltins[mid].handler != nullptr) == with_handler ? &kBuiltins[mid] : nullptr;
    if (c < 0)
      hi = mid;
    else
      lo = mid + 1;
  }
  return nullptr;
}

void CalcEngine::stop(int32_t code) {
  // A null ip ends the loop in run(), whose pop then finds the error value in slot 0. The frames
  // are lost, so code that restores ip or fp after a call must test stopped() first.
  ip = nullptr;
  fp = -1;
  sp = 0;
  stack[0] = _calc_val_t{calc_error_value(code), 0, nullptr, -1};
  stopped_ = true;
}

void CalcEngine::check_room() const {
  // A push writes at sp + 1: with 10 slots and sp at 9 it would need slot 10, so it is refused.
  if (sp + 1 >= std::ptrdiff_t(stack.size())) throw internal_error("Internal error: calculator stack overflow");
}

Calculator::Calculator(nucla::PTDirectSmartPtr<CompiledFormula> formula)
    : formula_(std::move(formula)), engine_(*this) {
  // Reads formula_, as the argument has been moved from. The extra slot ensures that stack[0],
  // which stop() writes, exists even if both counts are 0.
  engine_.stack.resize(size_t(formula_->max_stack_depth()) + size_t(formula_->parameter_count()) + 1);
}

double Calculator::dereference(int32_t) {
  throw calc_error(calc_failed, "Cannot dereference");
}

void Calculator::set_parameter(int32_t i, double value) {
  engine_.stack.at(size_t(i)) = _calc_val_t{value, 0, nullptr, -1};
}

void Calculator::set_parameter_reference(int32_t i, int32_t fact) {
  engine_.stack.at(size_t(i)) = _calc_val_t{0, fact, nullptr, -1};
}

double Calculator::start() {
  engine_.clear_stop();
  engine_.ip = nullptr;
  engine_.fp = -1;
  // Parameters occupy the slots from 0 up. With two of them sp starts at 1, the frame record goes
  // to slot 2 and fp becomes 0. RET then writes the result over slot 0, so the parameters must be
  // set again before another start().
  engine_.sp = formula_->parameter_count() - 1;
  return start(engine_, *formula_);
}

double Calculator::evaluate(const std::vector<double>& values) {
  if (values.size() != size_t(formula_->parameter_count())) raise_olap_error(olap_code::formula_parameter_count);
  for (size_t i = 0; i < values.size(); ++i) set_parameter(int32_t(i), values[i]);
  return start();
}

double Calculator::start(CalcEngine& engine, const CompiledFormula& formula) {
  try {
    // The current ip becomes the return position. Both callers set it to null, so the outermost
    // RET ends run().
    enter_frame(engine, formula.parameter_count(), engine.ip);
    engine.ip = formula.code().data();
    return run(engine);
  } catch (...) {
    engine.ip = nullptr;
    engine.fp = -1;
    throw;
  }
}

double Calculator::run(CalcEngine& engine) {
  while (engine.ip) calc_opcode(engine.ip->opcode).handler(engine);
  return engine.pop();
}

double CompiledFormula::call(CalcEngine& engine) {
  // call_in_place() still reads ip after this call to find the next instruction, so it has to be
  // put back.
  const _calc_slot_t* saved_ip = engine.ip;
  std::ptrdiff_t saved_fp = engine.fp;
  engine.ip = nullptr;  // so that RET ends this run instead of continuing in the caller's code
  double result = Calculator::start(engine, *this);
  // After a stop ip must stay null, so that the calling run ends as well.
  if (!engine.stopped()) {
    engine.ip = saved_ip;
    engine.fp = saved_fp;
  }
  return result;
}

std::string CompiledFormula::disassemble() const {
  std::string out;
  for (size_t i = 0; i < code_.size();) {
    const _calc_slot_t& s = code_[i];
    const _calc_opcode_t& entry = calc_opcode(s.opcode);
    out += entry.mnemonic;
    if (s.opcode == OP_PUSHC && i + 1 < code_.size()) {
      char buf[32];
      auto r = std::to_chars(buf, buf + sizeof buf, code_[i + 1].as_double());
      out += ' ';
      out.append(buf, r.ptr);
    } else if (s.opcode == OP_BUILTIN && i + 1 < code_.size()) {
      // Prints the argument count and the name, such as "BUILTIN 2 max".
      out += ' ' + std::to_string(s.operand) + ' ' + code_[i + 1].as_pointer<const _calc_builtin_t>()->name;
    } else if (entry.operand_slots != 1 || s.opcode == OP_CALL || s.opcode == OP_EXTCALL) {
      if (s.opcode != OP_RET && s.opcode != OP_NEG && !(s.opcode >= OP_ADD && s.opcode <= OP_POW))
        out += ' ' + std::to_string(s.operand);
    }
    out += '\n';
    // Advances by at least one slot, so a length of zero or less cannot cause an endless loop.
    i += size_t(std::max<int64_t>(1, calc_instruction_length(s)));
  }
  return out;
}

}  // namespace VXOLAP
