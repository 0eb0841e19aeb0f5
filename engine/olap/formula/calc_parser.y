/* The formula grammar: LALR(1), default reductions without a lookahead (the action of function_unq must run
   before the token after its '(' is scanned), a fixed 200-entry stack and no error recovery. */
%code requires {
#include <string>
#include "olap/formula/calc_compiler_data.h"
using calc_data = VXOLAP::CalcCompiler::_data_t;
}

%code {
#include <cstring>
#include <new>

#define YYINITDEPTH 200
#define YYMAXDEPTH 200

static int calc_parse_lex(CALC_PARSE_STYPE* value, calc_data* d) {
  return d->next_token(&value->number, &value->name);
}

static void calc_parse_error(calc_data* d, const char* message) {
  // The generated parser reports a full stack as exhaustion.
  if (std::strcmp(message, "memory exhausted") == 0) d->syntax_error("parser stack overflow");
  else d->syntax_error(message);
}

#define ACT(call) do { if (!(call)) YYABORT; } while (0)
}

%define api.pure full
%define api.prefix {calc_parse_}
%define api.token.prefix {TOK_}
%define parse.error custom
%parse-param {calc_data* d}
%lex-param {calc_data* d}

%union {
  double number;
  const std::string* name;
  VXOLAP::_calc_expression_t expr;
  VXOLAP::_calc_qualname_t* qual;
  VXOLAP::_calc_fncall_t* call;
}

%token SCANERROR 257
%token FNDECL 258
%token <name> IDENTIFIER 259 NAMED_CONSTANT 260 PARAMETER 261 LAST_PARAMETER 262
%token <number> NUMBER 263
%token DIV 264 MOD 265 MULPERCENT 266 DIVPERCENT 267 ADDPERCENT 268 SUBPERCENT 269

%left '+' '-' ADDPERCENT SUBPERCENT
%left '*' '/' DIV MOD MULPERCENT DIVPERCENT
%left '^'
%precedence UMINUS UPLUS

%type <expr> expression
%type <name> ident
%type <qual> qualifier qualified_ident qualified_constant
%type <number> constant
%type <call> function_call function_unq function_q arg_list arguments parm_list parameters lambda_decl

%start program

%%

program: formula | lambda ;

lambda: lambda_decl expression  { d->emit_ret(); } ;

formula: expression  { d->emit_ret(); } ;

expression
  : expression '+' expression          { ACT(d->binary(VXOLAP::OP_ADD, $1, $3, &$$)); }
  | expression '-' expression          { ACT(d->binary(VXOLAP::OP_SUB, $1, $3, &$$)); }
  | expression ADDPERCENT expression   { ACT(d->binary(VXOLAP::OP_ADDP, $1, $3, &$$)); }
  | expression SUBPERCENT expression   { ACT(d->binary(VXOLAP::OP_SUBP, $1, $3, &$$)); }
  | expression '*' expression          { ACT(d->binary(VXOLAP::OP_MUL, $1, $3, &$$)); }
  | expression '/' expression          { ACT(d->binary(VXOLAP::OP_DIV, $1, $3, &$$)); }
  | expression DIV expression          { ACT(d->binary(VXOLAP::OP_DIVI, $1, $3, &$$)); }
  | expression MOD expression          { ACT(d->binary(VXOLAP::OP_MOD, $1, $3, &$$)); }
  | expression MULPERCENT expression   { ACT(d->binary(VXOLAP::OP_MULP, $1, $3, &$$)); }
  | expression DIVPERCENT expression   { ACT(d->binary(VXOLAP::OP_DIVP, $1, $3, &$$)); }
  | expression '^' expression          { ACT(d->binary(VXOLAP::OP_POW, $1, $3, &$$)); }
  | '-' expression %prec UMINUS        { d->negate($2, &$$); }
  | '+' expression %prec UPLUS         { $$ = $2; }
  | '(' expression ')'                 { $$ = $2; }
  | function_call                      { ACT(d->emit_call($1, &$$)); }
  | ident                              { ACT(d->parameter_reference($1, &$$)); }
  | constant                           { $$ = d->push_constant($1); }
  ;

ident: IDENTIFIER  { $$ = $1; } ;

qualifier
  : IDENTIFIER                 { $$ = d->new_qualname($1); }
  | qualifier '.' IDENTIFIER   { $$ = $1; if ($$->components.size() < VXOLAP::_calc_qualname_t::kMaxComponents) $$->components.push_back($3); }
  ;

qualified_ident: qualifier '.' IDENTIFIER  { $$ = $1; $$->final_name = $3; } ;

qualified_constant: qualifier '.' NAMED_CONSTANT  { $$ = $1; $$->final_name = $3; } ;

constant
  : NUMBER                { $$ = $1; }
  | NAMED_CONSTANT        { ACT(d->constant($1, nullptr, &$$)); }
  | qualified_constant    { ACT(d->constant(nullptr, $1, &$$)); }
  ;

lambda_decl
  : function_unq ')' '='     { $$ = $1; ACT(d->declare_lambda($1)); }
  | function_unq parameters  { $$ = $1; ACT(d->declare_lambda($1)); }
  ;

function_call
  : function_unq ')'         { $$ = $1; }
  | function_q ')'           { $$ = $1; }
  | function_unq arguments   { $$ = $1; }
  | function_q arguments     { $$ = $1; }
  ;

function_unq: ident '('  { d->function_unq_opened(); $$ = d->new_call($1, nullptr); } ;

function_q: qualified_ident '('  { $$ = d->new_call(nullptr, $1); } ;

arg_list
  : expression                { $$ = $<call>0; $$->args.push_back($1); }
  | arg_list ',' expression   { $$ = $1; $$->args.push_back($3); }
  | parm_list expression      { $$ = $1; $$->args.push_back($2); }
  ;

arguments: arg_list ')'  { $$ = $1; } ;

parm_list
  : PARAMETER              { $$ = $<call>0; d->header_name($$, $1); }
  | parm_list PARAMETER    { $$ = $1; d->header_name($$, $2); }
  ;

parameters
  : LAST_PARAMETER             { $$ = $<call>0; d->header_name($$, $1); }
  | parm_list LAST_PARAMETER   { $$ = $1; d->header_name($$, $2); }
  ;

%%

/* The classic wording: "parse error, unexpected X", and when fewer than 5 tokens are acceptable
   ", expecting A or B ...". "$" is the end of input. */
static const char* token_name(yysymbol_kind_t kind) {
  return kind == YYSYMBOL_YYEOF ? "$" : yysymbol_name(kind);
}

static int yyreport_syntax_error(const yypcontext_t* ctx, calc_data* d) {
  try {
    yysymbol_kind_t unexpected = yypcontext_token(ctx);
    if (unexpected == YYSYMBOL_YYEMPTY) {
      d->syntax_error("parse error");
      return 0;
    }
    std::string message = std::string("parse error, unexpected ") + token_name(unexpected);
    int count = yypcontext_expected_tokens(ctx, nullptr, 0);
    if (count > 0 && count < 5) {
      yysymbol_kind_t expected[4];
      yypcontext_expected_tokens(ctx, expected, 4);
      for (int i = 0; i < count; ++i) {
        message += i == 0 ? ", expecting " : " or ";
        message += token_name(expected[i]);
      }
    }
    d->syntax_error(message);
  } catch (const std::bad_alloc&) {
    d->syntax_error("parse error; also virtual memory exhausted");
  }
  return 0;
}

namespace VXOLAP {
bool calc_run_parser(CalcCompiler::_data_t* d) { return calc_parse_parse(d) == 0; }
}
