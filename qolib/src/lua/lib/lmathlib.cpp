// Math library.
#include <algorithm>
#include <cmath>
#include <iterator>
#include <cstdlib>

#include "lua/lib/lauxlib.h"
#include "lua/lib/lualib.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
// About 0.01745; math_rad multiplies by it and math_deg divides, so 180 degrees and pi convert
// into each other.
constexpr double kRadiansPerDegree = kPi / 180.0;

// The generator's range on the platform the scripts were written for.
constexpr int kRandMax = 32767;

// Argument 1 as a number: a non-zero number needs only lua_tonumber; zero
// (which is also what a value that is no number reads as) takes the full
// check and its error.
inline lua_Number math_arg1(lua_State* L) {
  // A NaN compares unequal to zero, so it too is returned without the second check.
  lua_Number d = lua_tonumber(L, 1);
  return d != 0 ? d : luaL_checknumber(L, 1);
}

// Defines math_name as a script function that pushes fn of argument 1. The trigonometric ones work
// in radians, as the C++ functions do.
#define MATH_UNARY(name, fn)                 \
  int math_##name(lua_State* L) {            \
    lua_pushnumber(L, fn(math_arg1(L)));     \
    return 1;                                \
  }

MATH_UNARY(abs, std::fabs)
MATH_UNARY(sin, std::sin)
MATH_UNARY(cos, std::cos)
MATH_UNARY(tan, std::tan)
MATH_UNARY(asin, std::asin)
MATH_UNARY(acos, std::acos)
MATH_UNARY(atan, std::atan)
MATH_UNARY(ceil, std::ceil)
MATH_UNARY(floor, std::floor)
MATH_UNARY(sqrt, std::sqrt)
MATH_UNARY(log, std::log)
MATH_UNARY(log10, std::log10)
MATH_UNARY(exp, std::exp)

#undef MATH_UNARY

// floor and ceil in one instruction where the processor has one (SSE4.1);
// the portable expansion is a dozen dependent instructions on the path of
// every loop that rounds
#define MATH_ROUNDING(name, fn)                                     \
  [[gnu::target("sse4.1")]] int math_##name##_sse41(lua_State* L) { \
    lua_pushnumber(L, fn(math_arg1(L)));                            \
    return 1;                                                       \
  }

MATH_ROUNDING(floor, __builtin_floor)
MATH_ROUNDING(ceil, __builtin_ceil)

#undef MATH_ROUNDING

int math_atan2(lua_State* L) {
  lua_pushnumber(L, std::atan2(luaL_checknumber(L, 1), luaL_checknumber(L, 2)));
  return 1;
}

// fmod truncates, so the result takes the sign of the first argument: mod(-5, 3) is -2, not 1.
int math_mod(lua_State* L) {
  lua_pushnumber(L, std::fmod(luaL_checknumber(L, 1), luaL_checknumber(L, 2)));
  return 1;
}

int math_pow(lua_State* L) {
  lua_pushnumber(L, std::pow(luaL_checknumber(L, 1), luaL_checknumber(L, 2)));
  return 1;
}

// Two results, the fraction and then the power of two: 8 gives 0.5 and 4, since 0.5 * 2^4 = 8.
int math_frexp(lua_State* L) {
  int e;
  lua_pushnumber(L, std::frexp(luaL_checknumber(L, 1), &e));
  lua_pushnumber(L, e);
  return 2;
}

int math_ldexp(lua_State* L) {
  lua_pushnumber(L, std::ldexp(luaL_checknumber(L, 1), luaL_checkint(L, 2)));
  return 1;
}

int math_deg(lua_State* L) {
  lua_pushnumber(L, luaL_checknumber(L, 1) / kRadiansPerDegree);
  return 1;
}

int math_rad(lua_State* L) {
  lua_pushnumber(L, luaL_checknumber(L, 1) * kRadiansPerDegree);
  return 1;
}

// Argument 1 is checked outside the loop, so a call without arguments raises an error. Comparisons
// with NaN are false: a NaN in first place stays the result, a later one is passed over.
int math_min(lua_State* L) {
  int n = lua_gettop(L);
  lua_Number dmin = luaL_checknumber(L, 1);
  for (int i = 2; i <= n; i++) {
    lua_Number d = luaL_checknumber(L, i);
    if (d < dmin) dmin = d;
  }
  lua_pushnumber(L, dmin);
  return 1;
}

int math_max(lua_State* L) {
  int n = lua_gettop(L);
  lua_Number dmax = luaL_checknumber(L, 1);
  for (int i = 2; i <= n; i++) {
    lua_Number d = luaL_checknumber(L, i);
    if (d > dmax) dmax = d;
  }
  lua_pushnumber(L, dmax);
  return 1;
}

int math_random(lua_State* L) {
  // The remainder is 0 to 32766, so r is at least 0 and stays below 1. The integer cases below
  // rely on that to keep their upper bound from being exceeded.
  lua_Number r = static_cast<lua_Number>(rand() % kRandMax) / static_cast<lua_Number>(kRandMax);
  switch (lua_gettop(L)) {
    case 0:
      lua_pushnumber(L, r);
      break;
    case 1: {
      int u = luaL_checkint(L, 1);
      luaL_argcheck(L, 1 <= u, 1, "interval is empty");
      // With u = 6 and a remainder of 16383, r * 6 is just under 3, so the floor is 2 and the
      // result 3. The range is 1 to u.
      lua_pushnumber(L, std::floor(r * u) + 1);
      break;
    }
    case 2: {
      int l = luaL_checkint(L, 1);
      int u = luaL_checkint(L, 2);
      luaL_argcheck(L, l <= u, 2, "interval is empty");
      // The span is computed in double because u - l + 1 can overflow an int. For -2 to 2 it is 5;
      // a remainder of 16383 gives floor 2, and 2 - 2 = 0.
      lua_pushnumber(L, std::floor(r * (static_cast<double>(u) - l + 1)) + l);
      break;
    }
    default:
      return luaL_error(L, "wrong number of arguments");
  }
  return 1;
}

// Seeds the C library's generator, which is shared by the whole process, not kept per state. A
// negative seed wraps to unsigned.
int math_randomseed(lua_State* L) {
  srand(static_cast<unsigned>(luaL_checkint(L, 1)));
  return 0;
}

// The null pair ends the list for luaL_openlib. std::size counts it, so the copy made in
// luaopen_math is terminated as well.
const luaL_reg kMathFuncs[] = {
    {"abs", math_abs},     {"sin", math_sin},     {"cos", math_cos},       {"tan", math_tan},
    {"asin", math_asin},   {"acos", math_acos},   {"atan", math_atan},     {"atan2", math_atan2},
    {"ceil", math_ceil},   {"floor", math_floor}, {"mod", math_mod},       {"frexp", math_frexp},
    {"ldexp", math_ldexp}, {"sqrt", math_sqrt},   {"min", math_min},       {"max", math_max},
    {"log", math_log},     {"log10", math_log10}, {"exp", math_exp},       {"deg", math_deg},
    {"pow", math_pow},     {"rad", math_rad},     {"random", math_random}, {"randomseed", math_randomseed},
    {nullptr, nullptr},
};

}  // namespace

int luaopen_math(lua_State* L) {
  // Runs once, on the first call; later states reuse the same table. It is static because funcs
  // keeps pointing at it after the lambda returns.
  static const luaL_reg* const funcs = [] {
    static luaL_reg chosen[std::size(kMathFuncs)];
    std::copy(std::begin(kMathFuncs), std::end(kMathFuncs), chosen);
    __builtin_cpu_init();  // a state may be opened before the constructors that do this ran
    // The sse41 versions may hold instructions that an older processor cannot execute, so they
    // replace the portable ones only after this test.
    if (__builtin_cpu_supports("sse4.1")) {
      for (luaL_reg& r : chosen) {
        if (r.func == math_floor) r.func = math_floor_sse41;
        if (r.func == math_ceil) r.func = math_ceil_sse41;
      }
    }
    return chosen;
  }();
  luaL_openlib(L, LUA_MATHLIBNAME, funcs, 0);
  lua_pushliteral(L, "pi");
  lua_pushnumber(L, kPi);
  // With key and value pushed, the library table sits at -3. It is left on top again as the
  // function's one result.
  lua_settable(L, -3);
  // math_pow also goes into the globals as __pow, outside the library table.
  lua_pushliteral(L, "__pow");
  lua_pushcfunction(L, math_pow);
  lua_settable(L, LUA_GLOBALSINDEX);
  return 1;
}
